// Measuring sound from its samples alone: where it sounds, and at what pitch; and the samples
// read back from a recording.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "console/host.hpp"

namespace pp::testing {

// A stretch of sound: samples [begin, end) all non-zero, with silence (zeros) around it.
struct SoundRun {
  std::int64_t begin, end;
  std::int64_t length() const { return end - begin; }
};

inline std::vector<SoundRun> soundRuns(const std::vector<std::int16_t>& s) {
  std::vector<SoundRun> runs;
  std::int64_t i = 0;
  const auto n = static_cast<std::int64_t>(s.size());
  while (i < n) {
    while (i < n && s[static_cast<std::size_t>(i)] == 0) ++i;
    if (i == n) break;
    const std::int64_t b = i;
    while (i < n && s[static_cast<std::size_t>(i)] != 0) ++i;
    runs.push_back({b, i});
  }
  return runs;
}

// The times (in samples, interpolated) at which the wave rises through zero in [from, to).
inline std::vector<double> risingCrossings(const std::vector<std::int16_t>& s, std::int64_t from,
                                           std::int64_t to) {
  std::vector<double> t;
  for (std::int64_t i = from + 1; i < to; ++i) {
    const double a = s[static_cast<std::size_t>(i - 1)], b = s[static_cast<std::size_t>(i)];
    if (a < 0 && b > 0) t.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  return t;
}

// The pitch in [from, to): the cycle length is the least-squares slope of the rising zero
// crossings' times against their count, which evens out where each edge falls between samples.
inline double measuredHz(const std::vector<std::int16_t>& s, std::int64_t from, std::int64_t to,
                         int rate) {
  const auto t = risingCrossings(s, from, to);
  const auto n = static_cast<double>(t.size());
  if (t.size() < 3) return 0;
  double sumK = 0, sumT = 0, sumKK = 0, sumKT = 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    const auto kk = static_cast<double>(k);
    sumK += kk;
    sumT += t[k];
    sumKK += kk * kk;
    sumKT += kk * t[k];
  }
  const double period = (n * sumKT - sumK * sumT) / (n * sumKK - sumK * sumK);
  return rate / period;
}

// Where step k begins, worked out independently in floating point: round(k * 2048 * rate /
// 1193182).
inline std::int64_t expectedSample(Steps k, int rate) {
  return std::llround(static_cast<double>(k) * 2048.0 * rate / 1193182.0);
}

// A tone entry of the speaker's timeline.
inline SpeakerEvent toneAt(Steps start, std::uint32_t divisor, std::uint32_t sound,
                           std::uint32_t tail) {
  return {SpeakerEvent::kTone, start, divisor, sound, tail};
}

// ---- Reading a recording back -------------------------------------------------------------------

// A WAV file as read back: its header's fields, its samples and its size.
struct Wav {
  std::uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  std::uint32_t rate = 0, byteRate = 0, riffSize = 0, dataSize = 0;
  std::vector<std::int16_t> samples;
  std::size_t fileSize = 0;
};

// Reads the 44-byte header a PCM WAV has, and its samples; none when the header is not one.
inline Wav readWav(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  Wav w;
  w.fileSize = b.size();
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(&b[8], "WAVEfmt ", 8) != 0 || std::memcmp(&b[36], "data", 4) != 0)
    return w;
  const auto u16 = [&](std::size_t i) { return static_cast<std::uint16_t>(b[i] | b[i + 1] << 8); };
  const auto u32 = [&](std::size_t i) {
    return static_cast<std::uint32_t>(u16(i) | u16(i + 2) << 16);
  };
  w.riffSize = u32(4);
  w.format = u16(20);
  w.channels = u16(22);
  w.rate = u32(24);
  w.byteRate = u32(28);
  w.blockAlign = u16(32);
  w.bits = u16(34);
  w.dataSize = u32(40);
  for (std::size_t i = 44; i + 1 < b.size(); i += 2)
    w.samples.push_back(static_cast<std::int16_t>(u16(i)));
  return w;
}

}  // namespace pp::testing
