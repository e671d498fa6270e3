// The speaker's sound as samples: a band-limited square wave for each tone-queue entry, placed
// on a sample clock exactly to the step.
//
// No device and no I/O here. The audio output feeds it from the device's callback; the
// recording feeds it from the event timeline alone, so a recording is the same whatever device
// there is (or none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "console/host.hpp"

namespace pp::audio {

// The timer's input clock, and its counts in one step.
inline constexpr std::uint32_t kPitHz = 1193182;
inline constexpr std::uint32_t kPitCountsPerStep = 2048;
// A divisor at or below this sounds nothing.
inline constexpr std::uint32_t kSilentDivisor = 36;

// The sample at which step k (counted from the clock's origin) begins at `rate` samples a
// second: round(k * 2048 * rate / 1193182), halves up.
std::int64_t stepToSample(Steps k, int rate);

// One entry on the sample clock: the square sounds in [begin, soundEnd) and the speaker is
// silent in [soundEnd, end).
struct Segment {
  std::int64_t begin = 0;
  std::int64_t soundEnd = 0;
  std::int64_t end = 0;
  std::uint32_t divisor = 0;
};

// Renders segments, in order, into 16-bit mono samples. Every sample of a sounding stretch is
// non-zero and every sample of silence is zero, so a recording tells sound from silence sample
// by sample. A stretch fades in and out over a fraction of a millisecond inside its own length,
// so starts and stops do not click and lengths stay exact; back-to-back tones keep the wave's
// phase and do not fade between them.
class SquareSynth {
 public:
  static constexpr double kLevel = 0.25;  // of full scale: kind to children's ears

  explicit SquareSynth(int rate);

  int rate() const { return rate_; }
  // The next sample render() writes.
  std::int64_t position() const { return pos_; }
  // Where the last segment ends (or the last cut); at least position().
  std::int64_t plannedEnd() const;

  // Adds a segment after those already there. One that begins before the planned end or the
  // position is moved later as a whole, so that its lengths stay what they are.
  void add(Segment s);
  // Ends all sound at sample `at` (not before the position): what plays is cut there, what
  // was planned after it is dropped.
  void cut(std::int64_t at);
  // Writes the next n samples.
  void render(std::int16_t* out, std::size_t n);

 private:
  bool audible(std::uint32_t divisor) const;
  std::int64_t stretchEnd() const;  // where the sounding stretch of the front segment ends
  double nextWave(double dt);

  int rate_;
  int fade_;
  std::int64_t pos_ = 0;
  std::int64_t cutAt_ = 0;  // the last cut, so plannedEnd() never goes back
  std::deque<Segment> segs_;
  bool sounding_ = false;
  std::int64_t stretchStart_ = 0;
  double phase_ = 0;
};

// Places speaker events on a synthesizer's sample clock.
//
// Fixed: step `origin` is sample 0 for good; what the recording uses.
// Anchored: each run of back-to-back entries is anchored where the device stands when its
// first entry arrives, and its entries are placed by the step rule from that anchor. A run is
// exact to the step, and since every new run anchors afresh, the device's sample clock and the
// host's clock cannot drift apart over a long session.
class Placer {
 public:
  enum class Mode { kFixed, kAnchored };

  Placer(Mode mode, Steps origin) : mode_(mode), anchorStep_(origin), lastEndStep_(origin) {}

  // Hands one event to `synth`; events come in time order.
  void place(const SpeakerEvent& ev, SquareSynth& synth);

  // Anchored mode keeps a cut this many samples ahead of the position at least, so that the
  // sound can fade out instead of clicking.
  static constexpr int kCutLeadDivisor = 2000;  // rate / this = half a millisecond

 private:
  std::int64_t sampleOf(Steps step, int rate) const;

  Mode mode_;
  Steps anchorStep_;
  std::int64_t anchorSample_ = 0;
  Steps lastEndStep_;
  bool running_ = false;  // an entry has been placed since the last anchor
};

}  // namespace pp::audio
