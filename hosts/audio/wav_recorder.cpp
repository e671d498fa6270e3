/*
 * Turns speaker events into samples by rendering up to each event's start before placing the
 * event. schedule() and finish() both go through recordUpTo(), which moves the synthesizer forward
 * and passes its output to the WAV file.
 */
#include "hosts/audio/wav_recorder.hpp"

#include <algorithm>

namespace pp::audio {

// ---- Opening -------------------------------------------------------------------------------

WavRecorder::WavRecorder(std::function<Steps()> hostNow) : hostNow_(std::move(hostNow)) {}

std::unique_ptr<WavRecorder> WavRecorder::open(const std::string& path,
                                               std::function<Steps()> hostNow, std::string& error) {
  std::unique_ptr<WavRecorder> rec(new WavRecorder(std::move(hostNow)));
  if (!rec->wav_.create(path, kRate, error)) {
    // Keeps the destructor from finishing a recording that has no placer and no open file.
    rec->finished_ = true;
    return nullptr;
  }
  rec->origin_ = rec->hostNow_();
  rec->placer_.emplace(Placer::Mode::kFixed, rec->origin_);
  rec->buffer_.resize(1 << 16);
  return rec;
}

// ---- Recording -----------------------------------------------------------------------------

void WavRecorder::schedule(const SpeakerEvent& event) {
  if (finished_) return;
  // Every later event starts at or after this one, so what lies before it is final.
  recordUpTo(event.start);
  placer_->place(event, synth_);
}

void WavRecorder::recordUpTo(Steps step) {
  // Counting from the origin each time keeps rounding from adding up: one step is 82 samples, yet
  // 100 steps are 8239, not 8200. A step at or before the origin gives 0 and renders nothing.
  const std::int64_t target = step > origin_ ? stepToSample(step - origin_, kRate) : 0;
  while (synth_.position() < target) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(buffer_.size()), target - synth_.position()));
    synth_.render(buffer_.data(), n);
    wav_.write(buffer_.data(), n);
  }
}

// ---- The end -------------------------------------------------------------------------------

void WavRecorder::finish(Steps endStep) {
  if (finished_) return;
  finished_ = true;
  // A tone that would last beyond endStep stops there, as nothing later is rendered.
  recordUpTo(endStep);
  std::string why;
  if (!wav_.commit(why)) error_ = why;
}

WavRecorder::~WavRecorder() {
  if (!finished_) finish(hostNow_());
}

}  // namespace pp::audio
