// The speaker on the sound device (SDL2 audio, nothing else of SDL).
//
// The console hands each tone-queue entry over as it is queued (schedule); the device's callback
// takes them from a small locked hand-over and renders them on the device's own sample clock,
// each run of back-to-back entries anchored where the device stands when the run arrives. The
// console keeps all timing on the host clock, so nothing here wakes it or holds it up.
//
// The device opens on a thread of its own, beside whatever the program does meanwhile: the
// library is loaded and the device opened there, and entries scheduled before it is ready wait
// in the hand-over. A speaker made with kLater starts opening only when told (startOpening or
// waitOpen): the program starts it once its first frame is out, since loading the library and
// its fifty dependencies, and a sound server's answer, held the first frame up. What the
// library prints while it opens is the program's to keep off the screen. With no usable device, or
// once the device is lost during the game, the speaker is silent and offReason() says why.
//
// While it has nothing to play the speaker sleeps: the audio thread waits inside the callback,
// so it does not wake every buffer, until the next entry or the end.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/host.hpp"
#include "hosts/audio/square_synth.hpp"

namespace pp::audio {

struct SdlAudio;  // the SDL functions the speaker calls (device_speaker.cpp)

class DeviceSpeaker final : public Speaker {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kBufferSamples = 256;  // about 5.3 ms at the rate above

  // Sees every buffer handed to the device, on the audio thread, right after it is rendered.
  // For tests and benchmarks; it must be quick.
  using Tap = std::function<void(const std::int16_t* samples, std::size_t n)>;

  // Starts opening the device and returns at once. `hostNow` is read once, when the device is
  // ready: entries that have ended on the host clock by then are dropped, not played late.
  explicit DeviceSpeaker(std::function<Steps()> hostNow, Tap tap = {});
  // Opens only at startOpening() or a question about the device; what is scheduled before
  // waits for it.
  enum Later { kLater };
  DeviceSpeaker(std::function<Steps()> hostNow, Later, Tap tap = {});
  DeviceSpeaker(const DeviceSpeaker&) = delete;
  DeviceSpeaker& operator=(const DeviceSpeaker&) = delete;
  // Finishes, unless finish() came first.
  ~DeviceSpeaker() override;

  // Hands one speaker event over, from the owner's thread; events come in time order. Never
  // waits on the device.
  void schedule(const SpeakerEvent& event) override;

  // Starts opening the device, unless that has begun already or the speaker has finished;
  // returns at once.
  void startOpening();
  // Waits until the opening has ended, either way (starting it if need be); at once after
  // that. True when sound is on; false, with no reason, for a speaker finished unopened.
  bool waitOpen();
  // Why the speaker is silent (what the audio library said); empty when sound is on. Waits
  // for the opening.
  std::string offReason();
  // What the device was opened with; 0 when sound is off. Wait for the opening.
  int rate();
  int bufferSamples();

  // The end of the program: the device plays out what it still has (briefly: the host clock
  // has already waited for the queue, and at most 0.1 s is given) and closes. Later calls do
  // nothing.
  void finish();

 private:
  void openDevice();  // on the opening thread
  static void callback(void* self, std::uint8_t* stream, int bytes);
  void fill(std::int16_t* out, std::size_t n);  // on the audio thread

  std::function<Steps()> hostNow_;
  Tap tap_;
  std::thread opener_;
  bool started_ = false;  // the opening has begun (the owner's thread only)
  bool finished_ = false;

  // Set by the opening thread; read by the owner after waitOpen().
  std::uint32_t device_ = 0;
  int rate_ = 0;
  int buffer_ = 0;
  std::string offReason_;

  // The synthesizer and its placer belong to the audio thread once the device runs.
  std::optional<SquareSynth> synth_;
  Placer placer_{Placer::Mode::kAnchored, 0};

  // The hand-over, and the sleep. The owner appends events; the callback swaps the lot out
  // when it can take the lock without waiting, and sleeps on `wake_` when it has nothing.
  std::mutex lock_;
  std::condition_variable wake_;   // an event came, or the end
  std::condition_variable slept_;  // the callback has gone to sleep
  std::vector<SpeakerEvent> handOver_;
  std::vector<SpeakerEvent> taken_;  // the audio thread's side of the swap
  bool off_ = false;                 // no device: events are dropped (until then they wait)
  bool lost_ = false;                // the device went away after it opened: it calls back no more
  // SDL, once the device plays; the owner then asks it whether the device is still there.
  const SdlAudio* open_ = nullptr;
  bool asleep_ = false;  // the callback waits on wake_
  bool closing_ = false;
};

}  // namespace pp::audio
