// Measuring sound from its samples alone: where it sounds, and at what pitch.
#pragma once

#include <cmath>
#include <cstdint>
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

}  // namespace pp::testing
