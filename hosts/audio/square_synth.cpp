#include "hosts/audio/square_synth.hpp"

#include <algorithm>
#include <cmath>

namespace pp::audio {

// ---- The step rule -----------------------------------------------------------------------

std::int64_t stepToSample(Steps k, int rate) {
  // Worked out in whole numbers so that no session is long enough to lose a sample: the
  // nearest whole number to k * counts * rate / Hz. k is split by 2 Hz so that no product needs
  // more than 64 bits, which is all that 32-bit machines have.
  const std::uint64_t perStep = std::uint64_t{kPitCountsPerStep} * static_cast<std::uint64_t>(rate);
  const std::uint64_t twoHz = 2 * std::uint64_t{kPitHz};
  return static_cast<std::int64_t>((k / twoHz) * 2 * perStep +
                                   (2 * (k % twoHz) * perStep + kPitHz) / twoHz);
}

// ---- The synthesizer ---------------------------------------------------------------------

SquareSynth::SquareSynth(int rate) : rate_(rate), fade_(std::max(1, rate / 2000)) {}

std::int64_t SquareSynth::plannedEnd() const {
  std::int64_t end = std::max(pos_, cutAt_);
  if (!segs_.empty()) end = std::max(end, segs_.back().end);
  return end;
}

void SquareSynth::add(Segment s) {
  const std::int64_t earliest = plannedEnd();
  if (s.begin < earliest) {
    const std::int64_t shift = earliest - s.begin;
    s.begin += shift;
    s.soundEnd += shift;
    s.end += shift;
  }
  s.soundEnd = std::clamp(s.soundEnd, s.begin, std::max(s.begin, s.end));
  s.end = std::max(s.end, s.soundEnd);
  if (s.end > s.begin) segs_.push_back(s);
}

void SquareSynth::cut(std::int64_t at) {
  at = std::max(at, pos_);
  while (!segs_.empty() && segs_.back().begin >= at) segs_.pop_back();
  if (!segs_.empty()) {
    Segment& last = segs_.back();
    last.end = std::min(last.end, at);
    last.soundEnd = std::min(last.soundEnd, at);
  }
  cutAt_ = at;
}

bool SquareSynth::audible(std::uint32_t divisor) const {
  // At or above half the sample rate even the fundamental is out of band: a band-limited
  // square of such a pitch is silence.
  return divisor > kSilentDivisor &&
         static_cast<double>(kPitHz) / divisor < 0.5 * static_cast<double>(rate_);
}

std::int64_t SquareSynth::stretchEnd() const {
  // A stretch goes on into the next segment when that one starts where this one's sound ends,
  // with no silent tail between, and sounds.
  auto it = segs_.begin();
  std::int64_t end = it->soundEnd;
  for (auto next = it + 1; next != segs_.end(); ++it, ++next) {
    if (it->end != it->soundEnd || next->begin != it->end || !audible(next->divisor) ||
        next->soundEnd == next->begin)
      break;
    end = next->soundEnd;
  }
  return end;
}

namespace {

// The correction that rounds off a step of the naive square at phase 0, for phase t and phase
// increment dt (the polynomial band-limited step).
double polyBlep(double t, double dt) {
  if (t < dt) {
    const double x = t / dt;
    return x + x - x * x - 1.0;
  }
  if (t > 1.0 - dt) {
    const double x = (t - 1.0) / dt;
    return x * x + x + x + 1.0;
  }
  return 0.0;
}

}  // namespace

double SquareSynth::nextWave(double dt) {
  const double p = phase_;
  double v = p < 0.5 ? 1.0 : -1.0;
  v += polyBlep(p, dt);
  double q = p + 0.5;
  if (q >= 1.0) q -= 1.0;
  v -= polyBlep(q, dt);
  phase_ += dt;
  if (phase_ >= 1.0) phase_ -= 1.0;
  return v;
}

void SquareSynth::render(std::int16_t* out, std::size_t n) {
  const double amplitude = kLevel * 32767.0;
  const std::int64_t stop = pos_ + static_cast<std::int64_t>(n);
  while (pos_ < stop) {
    while (!segs_.empty() && segs_.front().end <= pos_) segs_.pop_front();
    std::int64_t until = stop;
    bool sound = false;
    if (!segs_.empty()) {
      const Segment& s = segs_.front();
      if (pos_ < s.begin) {
        until = std::min(stop, s.begin);
      } else if (pos_ < s.soundEnd && audible(s.divisor)) {
        until = std::min(stop, s.soundEnd);
        sound = true;
      } else {
        until = std::min(stop, s.end);
      }
    }
    if (!sound) {
      std::fill(out, out + (until - pos_), std::int16_t{0});
      out += until - pos_;
      pos_ = until;
      sounding_ = false;
      continue;
    }

    const Segment& s = segs_.front();
    if (!sounding_) {
      // Begin in the middle of the high half, away from an edge, so the first sample sounds.
      sounding_ = true;
      stretchStart_ = pos_;
      phase_ = 0.25;
    }
    const std::int64_t fadeEnd = stretchEnd();
    const double dt = static_cast<double>(kPitHz) / s.divisor / rate_;
    const double ramp = 1.0 / (fade_ + 1);
    for (; pos_ < until; ++pos_) {
      const bool high = phase_ < 0.5;
      const double gain = std::min({1.0, static_cast<double>(pos_ - stretchStart_ + 1) * ramp,
                                    static_cast<double>(fadeEnd - pos_) * ramp});
      long v = std::lround(amplitude * gain * nextWave(dt));
      if (v == 0) v = high ? 1 : -1;
      *out++ = static_cast<std::int16_t>(std::clamp(v, -32767L, 32767L));
    }
  }
}

// ---- Placing events ----------------------------------------------------------------------

std::int64_t Placer::sampleOf(Steps step, int rate) const {
  if (step <= anchorStep_) return anchorSample_;
  return anchorSample_ + stepToSample(step - anchorStep_, rate);
}

void Placer::place(const SpeakerEvent& ev, SquareSynth& synth) {
  const int rate = synth.rate();
  const bool anchored = mode_ == Mode::kAnchored;
  if (ev.kind == SpeakerEvent::kSilence) {
    std::int64_t at = sampleOf(ev.start, rate);
    if (anchored) at = std::max(at, synth.position() + rate / kCutLeadDivisor);
    synth.cut(at);
    if (anchored) {
      // A tone queued at the same step then follows on from the cut.
      anchorStep_ = ev.start;
      anchorSample_ = std::max(at, synth.plannedEnd());
    }
    lastEndStep_ = ev.start;
    running_ = true;
    return;
  }

  if (anchored) {
    const bool backToBack = running_ && ev.start == lastEndStep_;
    if (!backToBack || sampleOf(ev.start, rate) < synth.position()) {
      // A new run, or one whose next entry came too late for its place: it starts where the
      // device stands (or where what it still plays ends).
      anchorStep_ = ev.start;
      anchorSample_ = std::max(synth.position(), synth.plannedEnd());
    }
  }
  const Steps soundEnd = ev.start + ev.sound;
  const Steps end = soundEnd + ev.tail;
  synth.add({sampleOf(ev.start, rate), sampleOf(soundEnd, rate), sampleOf(end, rate), ev.divisor});
  lastEndStep_ = end;
  running_ = true;
}

}  // namespace pp::audio
