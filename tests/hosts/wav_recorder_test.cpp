// The recording of what the speaker played: a whole WAV file from open to finish, on every way
// out, or nothing at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/audio/wav_recorder.hpp"
#include "tests/support/sound_measure.hpp"

namespace pp {
namespace {

namespace fs = std::filesystem;
using audio::WavRecorder;
using testing::expectedSample;
using testing::measuredHz;
using testing::readWav;
using testing::soundRuns;
using testing::toneAt;
using testing::Wav;

// Each tone starts where the one before ends with its gap: 85 + 12 = 97 gives starts at 0, 97, 194
// and 291, and the whole tune takes 291 + 382 + 54 = 727 steps.
std::vector<SpeakerEvent> firstTune(Steps start) {
  return {toneAt(start, 5423, 85, 12), toneAt(start + 97, 5423, 85, 12),
          toneAt(start + 194, 5423, 85, 12), toneAt(start + 291, 6779, 382, 54)};
}

// A scratch directory, removed afterwards.
class WavRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // directory.
    dir_ = fs::temp_directory_path() /
           ("pp-sound-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same id may have left, since filesInDir would list
    // it too.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Looks at the top level only. The iteration order is unspecified, so comparing the whole list
  // suits results of at most one entry.
  std::vector<fs::path> filesInDir() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path());
    return out;
  }

  fs::path dir_;
  // clock_ reads this at each call, so a recorder that is already open sees every move of it.
  Steps now_ = 5000;  // the host clock, moved by hand
  std::function<Steps()> clock_ = [this] { return now_; };
};

// ---- The recording -----------------------------------------------------------------------

TEST_F(WavRecorderTest, RecordingHoldsEverythingPlayedFromOpenToFinish) {
  const fs::path file = dir_ / "farewell.wav";
  std::string error;
  auto out = WavRecorder::open(file.string(), clock_, error);
  ASSERT_TRUE(out) << error;
  // Counted from origin, the first tune starts at 20 and the second at 884, after 727 steps of
  // tune and 137 of silence; end is at 1641, 30 steps past the second tune.
  const Steps origin = now_, t1 = origin + 20, t2 = t1 + 27 * 32, end = t2 + 727 + 30;
  for (const auto& ev : firstTune(t1)) out->schedule(ev);
  // Until it is complete the file is not there under its name.
  EXPECT_FALSE(fs::exists(file));
  auto second = firstTune(t2);
  for (auto& ev : second) ev.divisor = ev.divisor == 5423 ? 6026 : 7231;
  for (const auto& ev : second) out->schedule(ev);
  // now_ still stands at 5000 here, so the length has to come from the end passed in, not from the
  // clock.
  out->finish(end);
  EXPECT_EQ(out->error(), "");

  const Wav w = readWav(file);
  EXPECT_EQ(w.format, 1);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 16);
  EXPECT_EQ(w.rate, 48000u);
  EXPECT_EQ(w.byteRate, 96000u);
  EXPECT_EQ(w.blockAlign, 2);
  const auto expected = static_cast<std::size_t>(expectedSample(end - origin, 48000));
  EXPECT_EQ(w.samples.size(), expected);
  EXPECT_EQ(w.dataSize, 2 * expected);
  // The RIFF size field leaves out the 8 bytes of the chunk's own id and size.
  EXPECT_EQ(w.riffSize, w.fileSize - 8);
  // Only the finished file is left: no temporary one beside it.
  EXPECT_EQ(filesInDir(), std::vector<fs::path>{file});

  const auto runs = soundRuns(w.samples);
  // Two tunes of four tones: the gaps keep even neighbours of equal pitch apart as separate runs.
  // The indexing below needs all eight.
  ASSERT_EQ(runs.size(), 8u);
  EXPECT_EQ(runs[0].begin, expectedSample(20, 48000));
  EXPECT_EQ(runs[3].end, expectedSample(20 + 291 + 382, 48000));
  EXPECT_EQ(runs[4].begin, expectedSample(t2 - origin, 48000));
  // The last tone has divisor 7231, and the PC timer's 1193182 Hz / 7231 is about 165.01 Hz.
  EXPECT_NEAR(measuredHz(w.samples, runs[7].begin, runs[7].end, 48000), 165.01, 0.01);

  // An independent reader agrees.
  if (std::system("command -v soxi >/dev/null 2>&1") != 0) GTEST_SKIP() << "soxi is not installed";
  const auto soxi = [&](const char* opt) {
    std::string cmd = std::string("soxi ") + opt + " '" + file.string() + "' 2>&1";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    std::string text;
    std::array<char, 256> buf;
    while (std::fgets(buf.data(), buf.size(), p) != nullptr) text += buf.data();
    // pclose waits for the command and returns its exit status; the text includes its error
    // output, which explains a failure.
    EXPECT_EQ(::pclose(p), 0) << text;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  };
  EXPECT_EQ(soxi("-s"), std::to_string(expected));
  EXPECT_EQ(soxi("-r"), "48000");
  EXPECT_EQ(soxi("-c"), "1");
  EXPECT_EQ(soxi("-b"), "16");
  EXPECT_EQ(soxi("-e"), "Signed Integer PCM");
}

TEST_F(WavRecorderTest, RecordingIsCompletedWhenTheRecorderGoesAwayWithoutFinish) {
  // The way out through unwinding (the break key, SIGTERM): only the destructor runs.
  const fs::path file = dir_ / "cut.wav";
  std::string error;
  {
    auto out = WavRecorder::open(file.string(), clock_, error);
    ASSERT_TRUE(out) << error;
    // The tone would last until step 1010, but the clock stops at 100, so the recording must cut
    // it there.
    out->schedule(toneAt(now_ + 10, 1193, 1000, 0));
    now_ += 100;
  }
  const Wav w = readWav(file);
  ASSERT_EQ(w.samples.size(), static_cast<std::size_t>(expectedSample(100, 48000)));
  EXPECT_EQ(w.dataSize, 2 * w.samples.size());
  const auto runs = soundRuns(w.samples);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].end, static_cast<std::int64_t>(w.samples.size()));
}

TEST_F(WavRecorderTest, RecordingReplacesAnExistingFile) {
  const fs::path file = dir_ / "old.wav";
  // The temporary stream closes at the end of this statement, so the old content is in the file
  // before open runs.
  std::ofstream(file) << "not a recording";
  std::string error;
  auto out = WavRecorder::open(file.string(), clock_, error);
  ASSERT_TRUE(out) << error;
  // Nothing was scheduled, yet 32 steps of silence still make a recording of full length.
  out->finish(now_ + 32);
  const Wav w = readWav(file);
  EXPECT_EQ(w.samples.size(), static_cast<std::size_t>(expectedSample(32, 48000)));
}

TEST_F(WavRecorderTest, UnwritableRecordingPathIsRefusedAtOpenAndLeavesNothing) {
  // One path has a parent directory that does not exist; the other names an existing directory.
  const fs::path cases[] = {dir_ / "no-such-dir" / "x.wav", dir_};
  for (const auto& path : cases) {
    SCOPED_TRACE(path);
    // Fresh for each path, so the first message cannot satisfy the check on the second.
    std::string error;
    auto out = WavRecorder::open(path.string(), clock_, error);
    EXPECT_FALSE(out);
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  }
  EXPECT_TRUE(filesInDir().empty());
}

}  // namespace
}  // namespace pp
