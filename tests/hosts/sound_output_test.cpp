// The audio output: the recording of what the speaker played, and the device path on SDL's
// dummy driver (which consumes samples in real time) and on a driver that cannot open.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hosts/audio/audio_out.hpp"
#include "sound_measure.hpp"

namespace pp {
namespace {

namespace fs = std::filesystem;
using audio::AudioOptions;
using audio::AudioOut;
using testing::expectedSample;
using testing::measuredHz;
using testing::soundRuns;

// Times are in steps. The tone sounds for `sound` steps and then holds its place silently for
// `tail` more, so the next one in line starts at start + sound + tail.
SpeakerEvent toneAt(Steps start, std::uint32_t divisor, std::uint32_t sound, std::uint32_t tail) {
  return {SpeakerEvent::kTone, start, divisor, sound, tail};
}

// Each start is the previous start plus its sound and tail: 85 + 12 = 97, then 194 and 291. The
// last tone takes 382 + 54 = 436 steps, so the whole tune spans 291 + 436 = 727, the figure the
// tests below use for its end. A changed length must be carried into all of these.
std::vector<SpeakerEvent> firstTune(Steps start) {
  return {toneAt(start, 5423, 85, 12), toneAt(start + 97, 5423, 85, 12),
          toneAt(start + 194, 5423, 85, 12), toneAt(start + 291, 6779, 382, 54)};
}

AudioOptions options(bool mute, std::string recordPath,
                     std::function<void(const std::int16_t*, std::size_t)> tap = {}) {
  AudioOptions o;
  o.mute = mute;
  o.recordPath = std::move(recordPath);
  o.deviceTap = std::move(tap);
  return o;
}

// A scratch directory, and the SDL driver as the test wants it; both put back afterwards.
class AudioOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run side by side in separate processes
    // out of each other's directory.
    dir_ = fs::temp_directory_path() /
           ("pp-sound-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Copied into a string because a later setenv may invalidate the pointer getenv gave. The
    // optional stays empty when the variable was not set, so that TearDown removes it instead of
    // setting it to something.
    if (const char* d = std::getenv("SDL_AUDIODRIVER")) savedDriver_ = d;
  }
  void TearDown() override {
    fs::remove_all(dir_);
    if (savedDriver_) ::setenv("SDL_AUDIODRIVER", savedDriver_->c_str(), 1);
    else ::unsetenv("SDL_AUDIODRIVER");
  }
  // Has to be called before AudioOut::open, which is where the driver is chosen.
  static void useDriver(const char* name) { ::setenv("SDL_AUDIODRIVER", name, 1); }

  // Directory order is unspecified, so the result is only fit for comparing when at most one file
  // is expected.
  std::vector<fs::path> filesInDir() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path());
    return out;
  }

  fs::path dir_;
  Steps now_ = 5000;  // the host clock, moved by hand
  // Captures the fixture, so a test changes the time an open output sees by assigning to now_. The
  // outputs are locals of the test bodies and are gone before the fixture is.
  std::function<Steps()> clock_ = [this] { return now_; };

 private:
  std::optional<std::string> savedDriver_;
};

// ---- The recording -----------------------------------------------------------------------

struct Wav {
  std::uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  std::uint32_t rate = 0, byteRate = 0, riffSize = 0, dataSize = 0;
  std::vector<std::int16_t> samples;
  std::size_t fileSize = 0;
};

// Reads the 44-byte header a PCM WAV has, and its samples.
Wav readWav(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  Wav w;
  w.fileSize = b.size();
  // The size is tested first, so nothing is read past the end of a short or empty file. On a
  // mismatch only fileSize is filled in, and the zeros elsewhere make the caller's checks fail.
  if (b.size() < 44 || std::memcmp(&b[0], "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVEfmt ", 8) != 0 ||
      std::memcmp(&b[36], "data", 4) != 0)
    return w;
  // WAV numbers are little-endian: the rate 48000 is 0xBB80, stored as 80 BB 00 00, and comes back
  // as 0x80 | 0xBB << 8.
  const auto u16 = [&](std::size_t i) { return static_cast<std::uint16_t>(b[i] | b[i + 1] << 8); };
  const auto u32 = [&](std::size_t i) { return static_cast<std::uint32_t>(u16(i) | u16(i + 2) << 16); };
  w.riffSize = u32(4);
  w.format = u16(20);
  w.channels = u16(22);
  w.rate = u32(24);
  w.byteRate = u32(28);
  w.blockAlign = u16(32);
  w.bits = u16(34);
  w.dataSize = u32(40);
  // Reads to the end of the file rather than for dataSize bytes, so comparing the two shows
  // whether the header tells the truth about its contents.
  for (std::size_t i = 44; i + 1 < b.size(); i += 2) w.samples.push_back(static_cast<std::int16_t>(u16(i)));
  return w;
}

TEST_F(AudioOutTest, RecordingHoldsEverythingPlayedFromOpenToFinish) {
  const fs::path file = dir_ / "farewell.wav";
  std::string error;
  auto out = AudioOut::open(options(true, file.string()), clock_, error);
  ASSERT_TRUE(out) << error;
  EXPECT_EQ(out->offReason(), "muted");
  // With origin 5000, t1 is 5020, t2 is 5020 + 864 = 5884 and end is 5884 + 727 + 30 = 6641. The
  // first tune is over at 5747, so there is silence between the tunes as well as before the first
  // and after the second.
  const Steps origin = now_, t1 = origin + 20, t2 = t1 + 27 * 32, end = t2 + 727 + 30;
  for (const auto& ev : firstTune(t1)) out->schedule(ev);
  // Until it is complete the file is not there under its name.
  EXPECT_FALSE(fs::exists(file));
  auto second = firstTune(t2);
  // The second tune keeps the rhythm and takes lower pitches: 1193182 / 6026 is 198.01 Hz and
  // 1193182 / 7231 is 165.01 Hz.
  for (auto& ev : second) ev.divisor = ev.divisor == 5423 ? 6026 : 7231;
  for (const auto& ev : second) out->schedule(ev);
  out->finish(end);
  EXPECT_EQ(out->recordingError(), "");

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
  // The RIFF size leaves out its own four bytes and the four of the tag before it.
  EXPECT_EQ(w.riffSize, w.fileSize - 8);
  // Only the finished file is left: no temporary one beside it.
  EXPECT_EQ(filesInDir(), std::vector<fs::path>{file});

  const auto runs = soundRuns(w.samples);
  // Four notes from each tune. Positions are counted from the step at which the output was opened,
  // not from the first note, so the leading 20 steps of silence must be in the file.
  ASSERT_EQ(runs.size(), 8u);
  EXPECT_EQ(runs[0].begin, expectedSample(20, 48000));
  EXPECT_EQ(runs[3].end, expectedSample(20 + 291 + 382, 48000));
  EXPECT_EQ(runs[4].begin, expectedSample(t2 - origin, 48000));
  EXPECT_NEAR(measuredHz(w.samples, runs[7].begin, runs[7].end, 48000), 165.01, 0.01);

  // An independent reader agrees.
  if (std::system("command -v soxi >/dev/null 2>&1") != 0) GTEST_SKIP() << "soxi is not installed";
  const auto soxi = [&](const char* opt) {
    std::string cmd = std::string("soxi ") + opt + " '" + file.string() + "' 2>&1";
    // Standard error is merged into the output so that a failing soxi shows its message in the
    // test's report.
    std::FILE* p = ::popen(cmd.c_str(), "r");
    std::string text;
    std::array<char, 256> buf;
    while (std::fgets(buf.data(), buf.size(), p) != nullptr) text += buf.data();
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

TEST_F(AudioOutTest, RecordingIsCompletedWhenTheOutputGoesAwayWithoutFinish) {
  // The way out through unwinding (the break key, SIGTERM): only the destructor runs.
  const fs::path file = dir_ / "cut.wav";
  std::string error;
  {
    auto out = AudioOut::open(options(true, file.string()), clock_, error);
    ASSERT_TRUE(out) << error;
    out->schedule(toneAt(now_ + 10, 1193, 1000, 0));
    // The tone would last 1000 steps, but the clock says only 100 have passed when the destructor
    // runs. The file must stop there, with the tone still sounding at its last sample.
    now_ += 100;
  }
  const Wav w = readWav(file);
  ASSERT_EQ(w.samples.size(), static_cast<std::size_t>(expectedSample(100, 48000)));
  EXPECT_EQ(w.dataSize, 2 * w.samples.size());
  const auto runs = soundRuns(w.samples);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].end, static_cast<std::int64_t>(w.samples.size()));
}

TEST_F(AudioOutTest, RecordingReplacesAnExistingFile) {
  const fs::path file = dir_ / "old.wav";
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // the output opens.
  std::ofstream(file) << "not a recording";
  std::string error;
  auto out = AudioOut::open(options(true, file.string()), clock_, error);
  ASSERT_TRUE(out) << error;
  out->finish(now_ + 32);
  const Wav w = readWav(file);
  EXPECT_EQ(w.samples.size(), static_cast<std::size_t>(expectedSample(32, 48000)));
}

TEST_F(AudioOutTest, UnwritableRecordingPathIsRefusedAtOpenAndLeavesNothing) {
  // One path lies in a directory that does not exist, the other is itself a directory.
  const fs::path cases[] = {dir_ / "no-such-dir" / "x.wav", dir_};
  for (const auto& path : cases) {
    SCOPED_TRACE(path);
    std::string error;
    auto out = AudioOut::open(options(true, path.string()), clock_, error);
    EXPECT_FALSE(out);
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  }
  EXPECT_TRUE(filesInDir().empty());
}

// ---- The device --------------------------------------------------------------------------

// Collects what the device was given, and wakes the test when enough has come.
struct Tap {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::int16_t> samples;
  std::size_t wanted = 0;

  std::function<void(const std::int16_t*, std::size_t)> fn() {
    return [this](const std::int16_t* s, std::size_t n) {
      const std::lock_guard<std::mutex> hold(m);
      samples.insert(samples.end(), s, s + n);
      if (samples.size() >= wanted) cv.notify_all();
    };
  }
  bool waitFor(std::size_t n) {
    std::unique_lock<std::mutex> hold(m);
    // `wanted` only decides when the callback bothers to notify; the predicate decides the result.
    // If enough samples are already there it returns at once, and a stalled device gives false
    // after five seconds instead of a hang.
    wanted = n;
    return cv.wait_for(hold, std::chrono::seconds(5), [&] { return samples.size() >= n; });
  }
};

TEST_F(AudioOutTest, DummyDevicePlaysTheTuneExactToTheStep) {
  useDriver("dummy");
  Tap tap;
  std::string error;
  auto out = AudioOut::open(options(false, "", tap.fn()), clock_, error);
  ASSERT_TRUE(out) << error;
  ASSERT_EQ(out->offReason(), "");
  const int rate = out->deviceRate();
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(out->deviceBufferSamples(), 256);

  for (const auto& ev : firstTune(now_)) out->schedule(ev);
  // The 4096 samples beyond the tune are 16 buffers of 256. They leave room for the late start and
  // put silence after the last note, so that its end can be seen.
  ASSERT_TRUE(tap.waitFor(static_cast<std::size_t>(expectedSample(727, rate)) + 4096));
  out->finish(now_ + 727);
  EXPECT_EQ(out->offReason(), "");

  const std::lock_guard<std::mutex> hold(tap.m);
  const auto runs = soundRuns(tap.samples);
  ASSERT_EQ(runs.size(), 4u);
  const Steps rel[] = {0, 97, 194, 291};
  const Steps len[] = {85, 85, 85, 382};
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    // Measured from the first note, because the tune starts wherever the device's next buffer
    // happens to fall.
    EXPECT_EQ(runs[k].begin - runs[0].begin, expectedSample(rel[k], rate));
    // The difference of two positions, not the position of len[k] alone: each edge is rounded from
    // the tune's start, so rounding does not add up from note to note.
    EXPECT_EQ(runs[k].length(), expectedSample(rel[k] + len[k], rate) - expectedSample(rel[k], rate));
    EXPECT_NEAR(measuredHz(tap.samples, runs[k].begin, runs[k].end, rate), k < 3 ? 220.02 : 176.01,
                0.01);
  }
  // Taken at the first buffer after it was handed over.
  EXPECT_LT(runs[0].begin, 2 * out->deviceBufferSamples());
}

TEST_F(AudioOutTest, DummyDeviceStopsAtASilenceEvent) {
  useDriver("dummy");
  Tap tap;
  std::string error;
  auto out = AudioOut::open(options(false, "", tap.fn()), clock_, error);
  ASSERT_TRUE(out) << error;
  ASSERT_EQ(out->offReason(), "");
  out->schedule(toneAt(now_, 1193, 5000, 0));  // more than 8 s
  // Queued behind the first tone so that the silence has something to drop; if it sounded after
  // the cut, there would be a second run.
  out->schedule(toneAt(now_ + 5000, 2386, 5000, 0));
  ASSERT_TRUE(tap.waitFor(9600));  // 0.2 s
  // 100 steps are 8239 samples at 48 kHz, and the device has already delivered at least 9600. The
  // step is past, so the cut can only come where the device now stands.
  out->schedule({SpeakerEvent::kSilence, now_ + 100, 0, 0, 0});
  // The lock is held just for this read. Keeping it would block waitFor below, which takes the
  // same mutex.
  const std::size_t later = [&] {
    const std::lock_guard<std::mutex> hold(tap.m);
    return tap.samples.size();
  }();
  ASSERT_TRUE(tap.waitFor(later + 9600));
  out->finish(now_ + 200);

  const std::lock_guard<std::mutex> hold(tap.m);
  const auto runs = soundRuns(tap.samples);
  ASSERT_EQ(runs.size(), 1u);
  // Cut within a buffer and a fade of where the device stood when the silence came.
  EXPECT_LE(runs[0].end, static_cast<std::int64_t>(later) + 256 + 256 + 48);
  // Guards against a run that ended early, such as at the silence's own step instead of where the
  // device stood.
  EXPECT_GE(runs[0].end, static_cast<std::int64_t>(later) - 256);
}

TEST_F(AudioOutTest, UnusableDriverTurnsSoundOffAndChangesNothingElse) {
  useDriver("nonexistent");
  const fs::path file = dir_ / "silent-device.wav";
  std::string error;
  auto out = AudioOut::open(options(false, file.string()), clock_, error);
  ASSERT_TRUE(out) << error;
  EXPECT_NE(out->offReason(), "");
  EXPECT_NE(out->offReason(), "muted");
  EXPECT_EQ(out->deviceRate(), 0);
  // The tune ends at step 1 + 727 = 728, inside the 800 recorded, so all four notes must be whole
  // in the file although no device plays them.
  for (const auto& ev : firstTune(now_ + 1)) out->schedule(ev);
  out->finish(now_ + 800);
  EXPECT_EQ(readWav(file).samples.size(), static_cast<std::size_t>(expectedSample(800, 48000)));
  EXPECT_EQ(soundRuns(readWav(file).samples).size(), 4u);
}

TEST_F(AudioOutTest, DeviceLeavesTheProgramsSignalHandlingAlone) {
  // The break key and SIGTERM must still reach the program, not an SDL quit event.
  useDriver("dummy");
  struct sigaction before[2]{}, after[2]{};
  const int signals[] = {SIGINT, SIGTERM};
  // A null new action only reads the current one. It must be read before the output opens to be a
  // fair comparison.
  for (int i = 0; i < 2; ++i) ::sigaction(signals[i], nullptr, &before[i]);
  std::string error;
  auto out = AudioOut::open({}, clock_, error);
  ASSERT_TRUE(out) << error;
  ASSERT_EQ(out->offReason(), "");
  // Compared while the device is still open, so handlers swapped in and put back on closing would
  // be noticed.
  for (int i = 0; i < 2; ++i) {
    ::sigaction(signals[i], nullptr, &after[i]);
    EXPECT_EQ(after[i].sa_handler, before[i].sa_handler) << signals[i];
  }
  out->finish(now_);
}

TEST_F(AudioOutTest, NothingTheAudioLibrariesSayReachesStderr) {
  // ALSA's library writes straight to fd 2 when there is no card; with a card, the device
  // simply opens. Either way fd 2 stays clean.
  const fs::path caught = dir_ / "stderr.txt";
  // Flushed before the switch so that text buffered earlier does not land in the file, and again
  // before switching back so that text from the test does.
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int fd = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Checked before fd 2 is redirected: an assertion that returned after that point would leave the
  // process's stderr pointing at the file.
  ASSERT_GE(fd, 0);
  ::dup2(fd, STDERR_FILENO);
  ::close(fd);
  for (const char* driver : {"alsa", "nonexistent"}) {
    useDriver(driver);
    std::string error;
    auto out = AudioOut::open({}, clock_, error);
    // Whether the driver opened does not matter here; both outcomes have to be quiet.
    if (out) out->finish(now_);
  }
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  EXPECT_EQ(fs::file_size(caught), 0u);
}

}  // namespace
}  // namespace pp
