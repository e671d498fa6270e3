// The recording of what the speaker played, as a WAV file.
//
// It renders the speaker's events from their timeline alone, on a fixed clock from the step at
// open() to the step given to finish(), silences included: it is the same whatever device
// there is, or none. All on the owner's thread; nothing here waits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/host.hpp"
#include "hosts/audio/square_synth.hpp"
#include "hosts/audio/wav_file.hpp"

namespace pp::audio {

class WavRecorder final : public Speaker {
 public:
  static constexpr int kRate = 48000;

  // Starts a recording for `path` at the host's current step. A file that cannot be written
  // returns nullptr with `error` set (it names the path), and leaves nothing behind.
  static std::unique_ptr<WavRecorder> open(const std::string& path, std::function<Steps()> hostNow,
                                           std::string& error);

  WavRecorder(const WavRecorder&) = delete;
  WavRecorder& operator=(const WavRecorder&) = delete;
  // Finishes at the host's current step, unless finish() came first: the way out through
  // unwinding still leaves a whole file.
  ~WavRecorder() override;

  // Records one speaker event; events come in time order.
  void schedule(const SpeakerEvent& event) override;

  // Completes the recording up to `endStep` and puts it in place. Later calls do nothing.
  void finish(Steps endStep);

  // Why the recording could not be completed; empty when it was.
  std::string error() const { return error_; }

 private:
  explicit WavRecorder(std::function<Steps()> hostNow);
  void recordUpTo(Steps step);

  std::function<Steps()> hostNow_;
  bool finished_ = false;
  std::string error_;

  WavFile wav_;
  Steps origin_ = 0;
  SquareSynth synth_{kRate};
  std::optional<Placer> placer_;
  std::vector<std::int16_t> buffer_;
};

}  // namespace pp::audio
