// What a recording holds is the same on every machine, whatever its word size or byte order:
// the tones of the whole game kept in tests/traces/whole_game.txt (which the model's own test
// holds to the game), recorded as the program's --record-sound records them, against the
// bytes kept in tests/traces/whole_game_sound.txt: the WAV header in full, then the samples in
// blocks of a tenth of a second, each by its FNV-1a hash, a run of equal blocks on one line.
// The cross builds run this under qemu (tools/cross).
//
// PP_WRITE_TRACES=1 writes the kept file anew instead of comparing (then read the diff).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/audio/wav_recorder.hpp"
#include "tests/support/trace.hpp"

namespace pp {
namespace {

namespace fs = std::filesystem;
using audio::WavRecorder;

// The speaker's entries of a kept trace: "STEP speaker DIVISOR SOUND TAIL" or
// "STEP speaker silence".
std::vector<SpeakerEvent> speakerEntries(const std::string& trace) {
  std::vector<SpeakerEvent> out;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    Steps at = 0;
    std::string what, first;
    if (!(words >> at >> what >> first) || what != "speaker") continue;
    if (first == "silence") {
      out.push_back({SpeakerEvent::kSilence, at, 0, 0, 0});
      continue;
    }
    std::uint32_t sound = 0, tail = 0;
    words >> sound >> tail;
    out.push_back(
        {SpeakerEvent::kTone, at, static_cast<std::uint32_t>(std::stoul(first)), sound, tail});
  }
  return out;
}

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325;
  for (unsigned char b : bytes) h = (h ^ b) * 0x100000001b3;
  return h;
}

// The header's bytes in hex, then each run of equal blocks: its first byte's offset, the
// number of blocks, the hash.
std::string describe(const std::string& wav) {
  constexpr std::size_t kHeader = 44, kBlock = WavRecorder::kRate / 10 * 2;
  std::string out = "header";
  char buf[64];
  for (std::size_t i = 0; i < kHeader && i < wav.size(); ++i) {
    std::snprintf(buf, sizeof buf, " %02x", static_cast<unsigned char>(wav[i]));
    out += buf;
  }
  out += "\nbytes " + std::to_string(wav.size()) + "\n";
  std::uint64_t last = 0;
  std::size_t runStart = kHeader, runBlocks = 0;
  auto flush = [&] {
    if (runBlocks == 0) return;
    std::snprintf(buf, sizeof buf, "%zu x%zu %016llx\n", runStart, runBlocks,
                  static_cast<unsigned long long>(last));
    out += buf;
  };
  for (std::size_t at = kHeader; at < wav.size(); at += kBlock) {
    const std::uint64_t h = fnv1a(std::string_view(wav).substr(at, kBlock));
    if (runBlocks > 0 && h == last) {
      ++runBlocks;
      continue;
    }
    flush();
    last = h;
    runStart = at;
    runBlocks = 1;
  }
  flush();
  return out;
}

TEST(EveryMachine, RecordingOfTheWholeGame) {
  const std::string traces = std::string(PP_SOURCE_DIR) + "/tests/traces/";
  const std::vector<SpeakerEvent> events =
      speakerEntries(test::readTrace(traces + "whole_game.txt"));
  ASSERT_GE(events.size(), 2u) << "no tones in " << traces << "whole_game.txt";

  const fs::path file =
      fs::temp_directory_path() / ("pp-every-machine-" + std::to_string(::getpid()) + ".wav");
  Steps now = events.front().start;
  std::string error;
  auto recorder = WavRecorder::open(
      file.string(), [&] { return now; }, error);
  ASSERT_TRUE(recorder) << error;
  for (const SpeakerEvent& e : events) recorder->schedule(e);
  recorder->finish(events.back().start + 64);
  EXPECT_EQ(recorder->error(), "");
  const std::string wav = test::readTrace(file.string());
  fs::remove(file);

  test::expectKept(traces + "whole_game_sound.txt", describe(wav));
}

}  // namespace
}  // namespace pp
