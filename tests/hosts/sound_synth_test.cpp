// The speaker's synthesis with no device: pitches and lengths measured from the samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hosts/audio/square_synth.hpp"
#include "tests/support/sound_measure.hpp"

namespace pp {
namespace {

using audio::Placer;
using audio::SquareSynth;
using testing::expectedSample;
using testing::measuredHz;
using testing::soundRuns;
using testing::toneAt;

// Renders a timeline on the fixed clock that starts at step `origin`, up to step `end`.
std::vector<std::int16_t> renderFixed(const std::vector<SpeakerEvent>& events, Steps origin,
                                      Steps end, int rate) {
  SquareSynth synth(rate);
  Placer placer(Placer::Mode::kFixed, origin);
  for (const auto& ev : events) placer.place(ev, synth);
  std::vector<std::int16_t> out(static_cast<std::size_t>(expectedSample(end - origin, rate)));
  // In uneven pieces, as a device asks for them.
  std::size_t at = 0, piece = 1;
  while (at < out.size()) {
    const std::size_t n = std::min(piece, out.size() - at);
    synth.render(out.data() + at, n);
    at += n;
    piece = piece * 3 + 1;
    if (piece > 5000) piece = 7;
  }
  return out;
}

// One farewell tune: three twelfth notes (85 sounding, 12 silent steps), then a dotted quarter
// (382 and 54), back to back.
std::vector<SpeakerEvent> tune(Steps start, std::uint32_t twelfth, std::uint32_t dotted) {
  return {toneAt(start, twelfth, 85, 12), toneAt(start + 97, twelfth, 85, 12),
          toneAt(start + 194, twelfth, 85, 12), toneAt(start + 291, dotted, 382, 54)};
}

// ---- The farewell's notes ----------------------------------------------------------------

class FarewellAtRate : public ::testing::TestWithParam<int> {};

TEST_P(FarewellAtRate, NotesSoundAtTheirPitchesAndLastExactlyTheirSteps) {
  const int rate = GetParam();
  const Steps origin = 1000, first = 1003, second = first + 27 * 32;
  std::vector<SpeakerEvent> events = tune(first, 5423, 6779);
  for (const auto& ev : tune(second, 6026, 7231)) events.push_back(ev);
  const auto samples = renderFixed(events, origin, second + 800, rate);

  const auto runs = soundRuns(samples);
  ASSERT_EQ(runs.size(), 8u);
  struct Note {
    double hz;
    Steps start, sound, tail;
  };
  const Note notes[] = {
      {220.02, first, 85, 12},        {220.02, first + 97, 85, 12},
      {220.02, first + 194, 85, 12},  {176.01, first + 291, 382, 54},
      {198.01, second, 85, 12},       {198.01, second + 97, 85, 12},
      {198.01, second + 194, 85, 12}, {165.01, second + 291, 382, 54},
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    const Note& n = notes[i];
    const Steps s = n.start - origin;
    EXPECT_EQ(runs[i].begin, expectedSample(s, rate));
    EXPECT_EQ(runs[i].end, expectedSample(s + n.sound, rate));
    EXPECT_NEAR(measuredHz(samples, runs[i].begin, runs[i].end, rate), n.hz, 0.01);
    // The silent tail: up to the next note, which follows at once.
    if (i % 4 != 3) {
      EXPECT_EQ(runs[i + 1].begin - runs[i].end,
                expectedSample(s + n.sound + n.tail, rate) - expectedSample(s + n.sound, rate));
    }
  }
  // The figures at 48 kHz, worked out by hand.
  if (rate == 48000) {
    const auto at3 = expectedSample(3, rate);
    EXPECT_EQ(at3, 247);
    EXPECT_EQ(runs[0].length(), 7003);
    EXPECT_EQ(runs[1].begin - runs[0].end, 989);
    EXPECT_EQ(runs[3].length(), 31472);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FarewellAtRate, ::testing::Values(48000, 44100, 22050));

// The step of the clock to a sample, exact in 64 bits on every machine (32-bit ones have no
// wider type): to the nearest sample, against sums worked out by hand (an exact half cannot
// occur: the counts are even, half a second's PIT counts odd), and far into a session, where
// the product of step, counts and rate no longer fits in 64 bits.
TEST(SoundSynth, StepToSampleIsExactToTheNearestSample) {
  using audio::stepToSample;
  struct Case {
    Steps k;
    int rate;
    std::int64_t sample;
  };
  const Case cases[] = {
      {0, 48000, 0},
      {1, 48000, 82},                             // 98304000 / 1193182 = 82.39
      {1193182, 48000, 2048 * 48000},             // one second's counts of steps: exact
      {1193182 + 1, 48000, 2048LL * 48000 + 82},  // and the remainder apart
      {596591, 1, 1024},                          // 596591 * 2048 / 1193182 = 1024 exactly
      {583, 1, 1},  // 583 * 2048 = 1193984: 1.0007, below the half of 2
      {291, 1, 0},  // 291 * 2048 = 595968: 0.4995, below a half
      {292, 1, 1},  // 292 * 2048 = 598016: 0.5012, above a half
      // A year of steps at 192 kHz: k * 2048 * rate is about 1.3e21, past 2^64.
      {10275897000ULL, 192000, 3386446589667LL},
      // The edges of whole multiples of 2 * 1193182 steps, and sessions of decades.
      {1, 44100, 76},
      {1193182, 8000, 16384000},
      {2386363, 48000, 196607918},
      {2386364, 44100, 180633600},
      {1000000000000ULL, 44100, 75694068465666LL},
      {1099511640121ULL, 192000, 362346707444312LL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stepToSample(c.k, c.rate), c.sample) << "step " << c.k << " at " << c.rate << " Hz";
}

TEST(SoundSynth, LevelIsModerateAndStartsAndStopsAreRamped) {
  const int rate = 48000;
  const auto samples = renderFixed({toneAt(0, 5423, 85, 12)}, 0, 200, rate);
  const auto runs = soundRuns(samples);
  ASSERT_EQ(runs.size(), 1u);
  const auto peak = *std::max_element(samples.begin(), samples.end());
  EXPECT_GT(peak, 32767 * 0.2);
  EXPECT_LT(peak, 32767 * 0.35);
  // No full-level jump out of silence or into it.
  EXPECT_LT(std::abs(samples[static_cast<std::size_t>(runs[0].begin)]), peak / 8);
  EXPECT_LT(std::abs(samples[static_cast<std::size_t>(runs[0].end - 1)]), peak / 8);
}

// ---- The invalid-key sweep ---------------------------------------------------------------

TEST(SoundSynth, SweepTonesFollowBackToBackAtTheirPitches) {
  const int rate = 48000;
  const Steps start = 5;
  std::vector<SpeakerEvent> events;
  std::vector<double> hz;
  for (int i = 0; i < 10; ++i) {
    const std::uint32_t divisor = 1193182 / static_cast<std::uint32_t>(500 * (i + 1));
    events.push_back(toneAt(start + 32 * static_cast<Steps>(i), divisor, 32, 0));
    hz.push_back(1193182.0 / divisor);
  }
  const auto samples = renderFixed(events, 0, start + 400, rate);

  // One stretch of sound, exactly 320 steps long: no gap and no overlap between the tones.
  const auto runs = soundRuns(samples);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].begin, expectedSample(start, rate));
  EXPECT_EQ(runs[0].end, expectedSample(start + 320, rate));

  // Each tone's pitch inside its 32 steps, and where the pitch changes: the last cycle at the
  // old pitch ends, and the first at the new pitch begins, at the step rule's boundary (give or
  // take the quarter cycle in which a cycle across the boundary can pass for either).
  const auto t = testing::risingCrossings(samples, runs[0].begin, runs[0].end);
  const auto like = [](double interval, double period) {
    return std::abs(interval - period) < 0.04 * period;
  };
  for (std::size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const auto b = expectedSample(start + 32 * i, rate);
    const auto e = expectedSample(start + 32 * (i + 1), rate);
    const double period = rate / hz[i];
    const auto margin = static_cast<std::int64_t>(period) + 2;
    EXPECT_NEAR(measuredHz(samples, b + margin, e - margin, rate), hz[i], hz[i] * 2e-4);
    if (i == 0) continue;
    const double before = rate / hz[i - 1];
    double lastOld = -1, firstNew = -1;
    for (std::size_t k = 0; k + 1 < t.size(); ++k) {
      if (t[k] < static_cast<double>(b) - 3 * before ||
          t[k + 1] > static_cast<double>(b) + 3 * period)
        continue;
      const double interval = t[k + 1] - t[k];
      if (like(interval, before)) lastOld = t[k + 1];
      if (like(interval, period) && firstNew < 0) firstNew = t[k];
    }
    ASSERT_GE(lastOld, 0);
    ASSERT_GE(firstNew, 0);
    EXPECT_LE(lastOld, static_cast<double>(b) + 0.25 * period + 1);
    EXPECT_GE(firstNew, static_cast<double>(b) - 0.25 * before - 1);
    EXPECT_LE(firstNew - lastOld, before + period + 2);
  }
}

// ---- Silence, cuts and pitches that do not sound -----------------------------------------

TEST(SoundSynth, SilenceEventCutsAtItsStepAndDropsWhatFollowed) {
  const int rate = 48000;
  const auto samples = renderFixed(
      {toneAt(10, 5423, 100, 0),
       toneAt(110, 6779, 100, 0),
       {SpeakerEvent::kSilence, 50, 0, 0, 0},
       toneAt(50, 7231, 20, 0)},  // queued in the same step as the silence: follows it at once
      0, 300, rate);
  const auto runs = soundRuns(samples);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].begin, expectedSample(10, rate));
  EXPECT_EQ(runs[0].end, expectedSample(70, rate));
  EXPECT_NEAR(measuredHz(samples, expectedSample(12, rate), expectedSample(48, rate), rate),
              1193182.0 / 5423, 0.05);
  EXPECT_NEAR(measuredHz(samples, expectedSample(52, rate), expectedSample(70, rate), rate),
              1193182.0 / 7231, 0.1);
}

TEST(SoundSynth, DivisorsThatSoundNothingKeepTheirPlace) {
  const int rate = 48000;
  // 36 is silence by rule; 37 (32 kHz) lies above what the rate can carry, so its band-limited
  // square is silence too. Both still take their steps: the next tone comes after them.
  const auto samples = renderFixed(
      {toneAt(0, 36, 40, 0), toneAt(40, 37, 40, 0), toneAt(80, 1193, 40, 0)}, 0, 200, rate);
  const auto runs = soundRuns(samples);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].begin, expectedSample(80, rate));
  EXPECT_EQ(runs[0].end, expectedSample(120, rate));
}

// ---- The device's clock ------------------------------------------------------------------

// A device whose sample clock runs fast of the host's by `drift`, asking for buffers of 256
// samples. Each event is handed over at its queueing step and taken at the device's next buffer.
struct DriftingDevice {
  static constexpr int kRate = 48000;
  double drift;
  SquareSynth synth{kRate};
  Placer placer{Placer::Mode::kAnchored, 0};

  struct Queued {
    Steps queuedAt;
    SpeakerEvent ev;
  };
  struct Window {
    std::int64_t from;  // the device sample at which the window's first event was taken
    std::vector<std::int16_t> samples;
  };

  // Plays until the host reaches step `until`. Keeps `keep` samples from each buffer that took
  // the first event of a tune (one event in four).
  std::vector<Window> play(const std::vector<Queued>& events, Steps until, std::size_t keep) {
    std::vector<Window> windows;
    std::size_t next = 0;
    std::int16_t buf[256];
    for (;;) {
      const double seconds = static_cast<double>(synth.position()) / (kRate * (1 + drift));
      const auto hostNow = static_cast<Steps>(seconds * kStepsPerSecond);
      if (hostNow >= until) break;
      for (; next < events.size() && events[next].queuedAt <= hostNow; ++next) {
        if (next % 4 == 0) windows.push_back({synth.position(), {}});
        placer.place(events[next].ev, synth);
      }
      synth.render(buf, 256);
      if (!windows.empty() && windows.back().samples.size() < keep)
        windows.back().samples.insert(windows.back().samples.end(), buf, buf + 256);
    }
    return windows;
  }
};

TEST(SoundSynth, DeviceClockAnchorsEachRunAndNeverDriftsFromTheHost) {
  for (const double drift : {0.01, -0.01}) {
    SCOPED_TRACE(drift);
    DriftingDevice dev{.drift = drift};
    // The two tunes, the second an hour after the first; a tune's notes are queued together.
    const Steps t1 = 100, t2 = t1 + static_cast<Steps>(3600 * kStepsPerSecond);
    std::vector<DriftingDevice::Queued> events;
    for (const auto& ev : tune(t1, 5423, 6779)) events.push_back({t1, ev});
    for (const auto& ev : tune(t2, 6026, 7231)) events.push_back({t2, ev});
    const auto windows = dev.play(events, t2 + 1000, 80000);
    ASSERT_EQ(windows.size(), 2u);

    for (const auto& w : windows) {
      // Each tune starts on the very buffer that took it, an hour into the session as at its
      // start, and its notes keep their lengths to the sample.
      const auto runs = soundRuns(w.samples);
      ASSERT_EQ(runs.size(), 4u);
      const Steps rel[] = {0, 97, 194, 291};
      const Steps len[] = {85, 85, 85, 382};
      for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(runs[k].begin, expectedSample(rel[k], DriftingDevice::kRate));
        EXPECT_EQ(runs[k].end, expectedSample(rel[k] + len[k], DriftingDevice::kRate));
      }
    }
    // Where the second tune fell on the device: where the device stood when the host reached
    // its step, not an hour's drift (36 s) away from it.
    const double hostSeconds = static_cast<double>(t2) / kStepsPerSecond;
    const double deviceSeconds = static_cast<double>(windows[1].from) / (48000 * (1 + drift));
    EXPECT_NEAR(deviceSeconds, hostSeconds, 256.0 / 48000 + 0.002);
  }
}

TEST(SoundSynth, BackToBackEntryThatComesLateStartsAtOnceAndKeepsItsLength) {
  SquareSynth synth(48000);
  Placer placer(Placer::Mode::kAnchored, 0);
  std::vector<std::int16_t> out(48000);
  placer.place(toneAt(0, 5423, 10, 0), synth);
  synth.render(out.data(), 4000);  // well past the first tone's end (858 samples)
  placer.place(toneAt(10, 6779, 50, 0), synth);
  synth.render(out.data() + 4000, 44000);
  const auto runs = soundRuns(out);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].length(), expectedSample(10, 48000));
  EXPECT_EQ(runs[1].begin, 4000);
  EXPECT_EQ(runs[1].length(), expectedSample(50, 48000));
}

}  // namespace
}  // namespace pp
