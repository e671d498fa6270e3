// The speaker on the sound device, through SDL's dummy driver (which consumes samples in real
// time) and a driver that cannot open: tunes exact to the step, the sleep while nothing plays,
// entries scheduled while the device opens, and the program's signals left alone.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hosts/audio/device_speaker.hpp"
#include "tests/support/sound_measure.hpp"

namespace pp {
namespace {

using audio::DeviceSpeaker;
using std::chrono::milliseconds;
using testing::expectedSample;
using testing::measuredHz;
using testing::soundRuns;
using testing::toneAt;

std::vector<SpeakerEvent> firstTune(Steps start) {
  return {toneAt(start, 5423, 85, 12), toneAt(start + 97, 5423, 85, 12),
          toneAt(start + 194, 5423, 85, 12), toneAt(start + 291, 6779, 382, 54)};
}

// Collects what the device was given, and wakes the test at every buffer.
struct Tap {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::int16_t> samples;

  DeviceSpeaker::Tap fn() {
    return [this](const std::int16_t* s, std::size_t n) {
      const std::lock_guard<std::mutex> hold(m);
      samples.insert(samples.end(), s, s + n);
      cv.notify_all();
    };
  }
  std::size_t count() {
    const std::lock_guard<std::mutex> hold(m);
    return samples.size();
  }
  // Waits until at least n samples have come; false after 5 s.
  bool waitFor(std::size_t n) {
    std::unique_lock<std::mutex> hold(m);
    return cv.wait_for(hold, std::chrono::seconds(5), [&] { return samples.size() >= n; });
  }
  // Waits until no buffer has come for `quiet`: the device sleeps. False after 5 s of buffers.
  bool waitQuiet(milliseconds quiet) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::unique_lock<std::mutex> hold(m);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::size_t seen = samples.size();
      if (!cv.wait_for(hold, quiet, [&] { return samples.size() != seen; })) return true;
    }
    return false;
  }
};

// The SDL driver as the test wants it, put back afterwards.
class DeviceSpeakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* d = std::getenv("SDL_AUDIODRIVER")) savedDriver_ = d;
    useDriver("dummy");
  }
  void TearDown() override {
    if (savedDriver_) ::setenv("SDL_AUDIODRIVER", savedDriver_->c_str(), 1);
    else ::unsetenv("SDL_AUDIODRIVER");
  }
  static void useDriver(const char* name) { ::setenv("SDL_AUDIODRIVER", name, 1); }

  Steps now_ = 5000;  // the host clock, moved by hand
  std::function<Steps()> clock_ = [this] { return now_; };

 private:
  std::optional<std::string> savedDriver_;
};

// ---- Playing -------------------------------------------------------------------------------

TEST_F(DeviceSpeakerTest, TuneScheduledWhileTheDeviceOpensPlaysExactToTheStep) {
  Tap tap;
  DeviceSpeaker out(clock_, tap.fn());
  // At once, as the program does while the terminal is set up: nothing is lost.
  for (const auto& ev : firstTune(now_)) out.schedule(ev);
  ASSERT_TRUE(out.waitOpen()) << out.offReason();
  EXPECT_EQ(out.offReason(), "");
  const int rate = out.rate();
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(out.bufferSamples(), 256);
  ASSERT_TRUE(tap.waitFor(static_cast<std::size_t>(expectedSample(727, rate))));
  ASSERT_TRUE(tap.waitQuiet(milliseconds(100)));
  out.finish();

  const std::lock_guard<std::mutex> hold(tap.m);
  const auto runs = soundRuns(tap.samples);
  ASSERT_EQ(runs.size(), 4u);
  const Steps rel[] = {0, 97, 194, 291};
  const Steps len[] = {85, 85, 85, 382};
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(runs[k].begin - runs[0].begin, expectedSample(rel[k], rate));
    EXPECT_EQ(runs[k].length(),
              expectedSample(rel[k] + len[k], rate) - expectedSample(rel[k], rate));
    EXPECT_NEAR(measuredHz(tap.samples, runs[k].begin, runs[k].end, rate), k < 3 ? 220.02 : 176.01,
                0.01);
  }
  // Taken at the first buffer after it was handed over.
  EXPECT_LT(runs[0].begin, 2 * out.bufferSamples());
}

// Told to open later, the speaker keeps what is scheduled before it opens and plays it once it
// is told to; one never started has nothing to close.
TEST_F(DeviceSpeakerTest, OpenedLaterItPlaysWhatWasScheduledBefore) {
  Tap tap;
  DeviceSpeaker later(clock_, DeviceSpeaker::kLater, tap.fn());
  later.schedule(toneAt(now_, 5423, 85, 12));
  EXPECT_EQ(tap.count(), 0u);
  later.startOpening();
  ASSERT_TRUE(later.waitOpen()) << later.offReason();
  ASSERT_TRUE(tap.waitFor(static_cast<std::size_t>(expectedSample(85, 48000))));
  ASSERT_TRUE(tap.waitQuiet(milliseconds(100)));
  later.finish();
  {
    const std::lock_guard<std::mutex> hold(tap.m);
    EXPECT_EQ(soundRuns(tap.samples).size(), 1u);
  }

  // Asked about afterwards, as the program's end asks why sound was off, it still does not
  // open: there is no device to close, and no reason to tell.
  Tap unused;
  DeviceSpeaker never(clock_, DeviceSpeaker::kLater, unused.fn());
  never.finish();
  EXPECT_FALSE(never.waitOpen());
  EXPECT_EQ(never.offReason(), "");
  EXPECT_EQ(unused.count(), 0u);
}

TEST_F(DeviceSpeakerTest, SilenceEventStopsTheSound) {
  Tap tap;
  DeviceSpeaker out(clock_, tap.fn());
  ASSERT_TRUE(out.waitOpen()) << out.offReason();
  out.schedule(toneAt(now_, 1193, 5000, 0));  // more than 8 s
  out.schedule(toneAt(now_ + 5000, 2386, 5000, 0));
  ASSERT_TRUE(tap.waitFor(9600));  // 0.2 s
  out.schedule({SpeakerEvent::kSilence, now_ + 100, 0, 0, 0});
  const std::size_t later = tap.count();
  ASSERT_TRUE(tap.waitQuiet(milliseconds(100)));
  out.finish();

  const std::lock_guard<std::mutex> hold(tap.m);
  const auto runs = soundRuns(tap.samples);
  ASSERT_EQ(runs.size(), 1u);
  // Cut within a buffer and a fade of where the device stood when the silence came.
  EXPECT_LE(runs[0].end, static_cast<std::int64_t>(later) + 256 + 256 + 48);
  EXPECT_GE(runs[0].end, static_cast<std::int64_t>(later) - 256);
}

// ---- Sleeping ------------------------------------------------------------------------------

TEST_F(DeviceSpeakerTest, DeviceSleepsWhileNothingIsQueuedAndWakesForTheNextTone) {
  Tap tap;
  DeviceSpeaker out(clock_, tap.fn());
  ASSERT_TRUE(out.waitOpen()) << out.offReason();
  const int rate = out.rate();
  // Nothing yet: the device sleeps from its first buffer on, before rendering it.
  ASSERT_TRUE(tap.waitQuiet(milliseconds(200)));
  EXPECT_EQ(tap.count(), 0u);

  // A tone, then the sleep again once it has played.
  const std::size_t before = tap.count();
  out.schedule(toneAt(now_, 1193, 30, 0));
  ASSERT_TRUE(tap.waitFor(before + static_cast<std::size_t>(expectedSample(30, rate))));
  ASSERT_TRUE(tap.waitQuiet(milliseconds(200)));

  // Long after, a tone that follows the first one back to back on the host clock, as the
  // console would have queued it: it begins the moment the device wakes, with the buffer the
  // device wakes for, lengths exact; the tail after it is silence.
  now_ += 1000;
  const std::size_t woken = tap.count();
  out.schedule(toneAt(5030, 2386, 40, 10));
  out.schedule(toneAt(5080, 1193, 20, 0));
  ASSERT_TRUE(tap.waitFor(woken + static_cast<std::size_t>(expectedSample(70, rate))));
  ASSERT_TRUE(tap.waitQuiet(milliseconds(100)));
  out.finish();

  const std::lock_guard<std::mutex> hold(tap.m);
  const auto runs = soundRuns(tap.samples);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].begin, static_cast<std::int64_t>(before));
  EXPECT_EQ(runs[0].length(), expectedSample(30, rate));
  EXPECT_EQ(runs[1].begin, static_cast<std::int64_t>(woken));
  EXPECT_EQ(runs[1].length(), expectedSample(40, rate));
  EXPECT_EQ(runs[2].begin - runs[1].begin, expectedSample(50, rate));
  EXPECT_EQ(runs[2].length(), expectedSample(70, rate) - expectedSample(50, rate));
  EXPECT_NEAR(measuredHz(tap.samples, runs[1].begin, runs[1].end, rate), 500.08, 0.05);
}

TEST_F(DeviceSpeakerTest, TonesThatEndedWhileTheDeviceOpenedAreNotPlayedLate) {
  // The clock is read when the device is ready; it holds the opening until the test has
  // scheduled, so both tones wait in the hand-over.
  std::mutex m;
  std::condition_variable cv;
  bool scheduled = false;
  const auto clock = [&] {
    std::unique_lock<std::mutex> hold(m);
    cv.wait(hold, [&] { return scheduled; });
    return Steps{6000};
  };
  Tap tap;
  DeviceSpeaker out(clock, tap.fn());
  out.schedule(toneAt(5000, 1193, 85, 12));  // over at step 5097
  out.schedule(toneAt(5990, 2386, 100, 0));  // still sounding at 6000
  {
    const std::lock_guard<std::mutex> hold(m);
    scheduled = true;
  }
  cv.notify_all();
  ASSERT_TRUE(out.waitOpen()) << out.offReason();
  const int rate = out.rate();
  ASSERT_TRUE(tap.waitFor(static_cast<std::size_t>(expectedSample(100, rate))));
  ASSERT_TRUE(tap.waitQuiet(milliseconds(100)));
  out.finish();

  const std::lock_guard<std::mutex> hold(tap.m);
  const auto runs = soundRuns(tap.samples);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].length(), expectedSample(100, rate));
  EXPECT_NEAR(measuredHz(tap.samples, runs[0].begin, runs[0].end, rate), 500.08, 0.05);
}

// ---- No device, and the program's own signals ---------------------------------------------

TEST_F(DeviceSpeakerTest, UnusableDriverTurnsSoundOffAndSaysWhy) {
  useDriver("nonexistent");
  Tap tap;
  DeviceSpeaker out(clock_, tap.fn());
  for (const auto& ev : firstTune(now_ + 1)) out.schedule(ev);
  EXPECT_FALSE(out.waitOpen());
  EXPECT_NE(out.offReason(), "");
  EXPECT_EQ(out.rate(), 0);
  for (const auto& ev : firstTune(now_ + 800)) out.schedule(ev);
  out.finish();
  EXPECT_EQ(tap.count(), 0u);
}

TEST_F(DeviceSpeakerTest, DeviceLeavesTheProgramsSignalHandlingAlone) {
  // The break key and SIGTERM must still reach the program, not an SDL quit event.
  struct sigaction before[2]{}, after[2]{};
  const int signals[] = {SIGINT, SIGTERM};
  for (int i = 0; i < 2; ++i) ::sigaction(signals[i], nullptr, &before[i]);
  DeviceSpeaker out(clock_);
  ASSERT_TRUE(out.waitOpen()) << out.offReason();
  for (int i = 0; i < 2; ++i) {
    ::sigaction(signals[i], nullptr, &after[i]);
    EXPECT_EQ(after[i].sa_handler, before[i].sa_handler) << signals[i];
  }
  out.finish();
}

}  // namespace
}  // namespace pp
