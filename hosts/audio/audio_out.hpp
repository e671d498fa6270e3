// The speaker on a real audio device (SDL2, audio only), and the recording of what it played.
//
// The host hands each tone-queue entry over as it is queued (schedule); the device's callback
// takes them from a small locked hand-over and renders them on the device's own sample clock,
// each run of back-to-back entries anchored where the device stands when the run arrives. The
// console model keeps all timing on the host clock, so nothing here wakes it or holds it up.
// With no usable device the speaker is simply silent and offReason() says why.
//
// The recording renders the same entries from the event timeline alone, on a fixed clock from
// the step at open() to the step given to finish(), silences included: it is the same whatever
// device there is, or none.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/host.hpp"
#include "hosts/audio/square_synth.hpp"
#include "hosts/audio/wav_file.hpp"

namespace pp::audio {

struct AudioOptions {
  bool mute = false;       // no device, on purpose
  std::string recordPath;  // a WAV file of everything the speaker played; empty for none
  // Sees every buffer handed to the device, on the audio thread, right after it is rendered.
  // For tests and benchmarks; it must be quick.
  std::function<void(const std::int16_t* samples, std::size_t n)> deviceTap;
};

class AudioOut : public Speaker {
 public:
  static constexpr int kDeviceRate = 48000;
  static constexpr int kDeviceBufferSamples = 256;  // about 5.3 ms at the rate above
  static constexpr int kRecordRate = 48000;

  // Opens the recording, then the device. Must run before the terminal is taken over: what
  // the audio libraries print while the device opens is kept off the screen. A device that
  // cannot be opened only turns the sound off; a recording that cannot be written returns
  // nullptr with `error` set, and leaves nothing behind.
  static std::unique_ptr<AudioOut> open(const AudioOptions& options,
                                        std::function<Steps()> hostNow, std::string& error);

  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;
  // Finishes at the host's current step, unless finish() came first.
  ~AudioOut() override;

  // Hands one speaker event over, from the main thread; events come in time order. Never waits
  // on the device.
  void schedule(const SpeakerEvent& event) override;

  // The end of the program: the device plays out what it still has (briefly: the host clock
  // has already waited for the queue) and closes; the recording is completed up to `endStep`.
  // Later calls do nothing.
  void finish(Steps endStep);

  // Why the speaker was silent ("muted", or what the audio library said); empty when sound
  // was on.
  std::string offReason() const { return offReason_; }
  // Why the recording could not be completed; empty when it was, or when there was none.
  std::string recordingError() const { return recordingError_; }

  // What the device was opened with; 0 when sound is off.
  int deviceRate() const { return deviceRate_; }
  int deviceBufferSamples() const { return deviceBuffer_; }

 private:
  explicit AudioOut(std::function<Steps()> hostNow);

  std::string openDevice();
  void closeDevice();
  static void callback(void* self, std::uint8_t* stream, int bytes);
  void fill(std::int16_t* out, std::size_t n);  // on the audio thread
  void recordUpTo(Steps step);

  std::function<Steps()> hostNow_;
  bool finished_ = false;
  std::string offReason_;
  std::string recordingError_;

  // The device; the synthesizer and its placer belong to the audio thread once it runs.
  std::uint32_t device_ = 0;
  int deviceRate_ = 0;
  int deviceBuffer_ = 0;
  std::optional<SquareSynth> deviceSynth_;
  Placer devicePlacer_{Placer::Mode::kAnchored, 0};
  std::function<void(const std::int16_t*, std::size_t)> tap_;
  std::atomic<std::int64_t> deviceBacklog_{0};  // samples the device still has to play

  // The hand-over: the main thread appends, the callback swaps the lot out when it can take
  // the lock without waiting.
  std::mutex handOverLock_;
  std::vector<SpeakerEvent> handOver_;
  std::vector<SpeakerEvent> taken_;  // the audio thread's side of the swap

  // The recording, on the main thread.
  std::optional<WavFile> wav_;
  Steps recordOrigin_ = 0;
  std::optional<SquareSynth> recordSynth_;
  std::optional<Placer> recordPlacer_;
  std::vector<std::int16_t> recordBuffer_;
};

}  // namespace pp::audio
