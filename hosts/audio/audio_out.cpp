#include "hosts/audio/audio_out.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

namespace pp::audio {

namespace {

// Keeps whatever the audio libraries write to stderr off the terminal while it lives: ALSA's
// library prints a dozen lines on a machine without a sound card, straight to fd 2.
class StderrSilenced {
 public:
  StderrSilenced() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~StderrSilenced() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  StderrSilenced(const StderrSilenced&) = delete;
  StderrSilenced& operator=(const StderrSilenced&) = delete;

 private:
  int saved_ = -1;
};

void dropLogMessage(void*, int, SDL_LogPriority, const char*) {}

std::string sdlReason(const char* fallback) {
  const char* e = SDL_GetError();
  return (e != nullptr && *e != '\0') ? std::string(e) : std::string(fallback);
}

}  // namespace

// ---- Opening -----------------------------------------------------------------------------

AudioOut::AudioOut(std::function<Steps()> hostNow) : hostNow_(std::move(hostNow)) {
  handOver_.reserve(128);
  taken_.reserve(128);
}

std::unique_ptr<AudioOut> AudioOut::open(const AudioOptions& options,
                                         std::function<Steps()> hostNow, std::string& error) {
  std::unique_ptr<AudioOut> out(new AudioOut(std::move(hostNow)));
  out->recordOrigin_ = out->hostNow_();
  if (!options.recordPath.empty()) {
    out->wav_.emplace();
    if (!out->wav_->create(options.recordPath, kRecordRate, error)) {
      out->wav_.reset();
      out->finished_ = true;
      return nullptr;
    }
    out->recordSynth_.emplace(kRecordRate);
    out->recordBuffer_.resize(1 << 16);
    out->recordPlacer_.emplace(Placer::Mode::kFixed, out->recordOrigin_);
  }
  out->tap_ = options.deviceTap;
  out->offReason_ = options.mute ? "muted" : out->openDevice();
  return out;
}

std::string AudioOut::openDevice() {
  // The program handles SIGINT and SIGTERM itself; SDL must not take them over.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "propaideia");
  SDL_LogSetOutputFunction(dropLogMessage, nullptr);
  StderrSilenced quiet;

  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return sdlReason("the audio system did not start");
  SDL_AudioSpec want{};
  want.freq = kDeviceRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kDeviceBufferSamples;
  want.callback = &AudioOut::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // Rate and buffer size may be what the device likes; the format stays ours (SDL converts).
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (id == 0) {
    std::string reason = sdlReason("no audio device could be opened");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return reason;
  }
  device_ = id;
  deviceRate_ = have.freq;
  deviceBuffer_ = have.samples;
  deviceSynth_.emplace(have.freq);
  SDL_PauseAudioDevice(id, 0);
  return {};
}

// ---- Playing -----------------------------------------------------------------------------

void AudioOut::schedule(const SpeakerEvent& event) {
  if (finished_) return;
  if (device_ != 0) {
    const std::lock_guard<std::mutex> hold(handOverLock_);
    handOver_.push_back(event);
  }
  if (wav_) {
    // Every later event starts at or after this one, so what lies before it is final.
    recordUpTo(event.start);
    recordPlacer_->place(event, *recordSynth_);
  }
}

void AudioOut::callback(void* self, std::uint8_t* stream, int bytes) {
  static_cast<AudioOut*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                     static_cast<std::size_t>(bytes) / sizeof(std::int16_t));
}

void AudioOut::fill(std::int16_t* out, std::size_t n) {
  // Never wait for the main thread here: if it holds the lock this moment, the events are
  // taken at the next buffer.
  if (handOverLock_.try_lock()) {
    taken_.swap(handOver_);
    handOverLock_.unlock();
  }
  for (const SpeakerEvent& ev : taken_) devicePlacer_.place(ev, *deviceSynth_);
  taken_.clear();
  deviceSynth_->render(out, n);
  deviceBacklog_.store(deviceSynth_->plannedEnd() - deviceSynth_->position(),
                       std::memory_order_relaxed);
  if (tap_) tap_(out, n);
}

// ---- The end -----------------------------------------------------------------------------

void AudioOut::closeDevice() {
  if (device_ == 0) return;
  // The host clock has waited for the queue already; the device trails it by its latency.
  // Give it that long (bounded) to play out, in one sleep.
  bool waiting;
  {
    const std::lock_guard<std::mutex> hold(handOverLock_);
    waiting = !handOver_.empty();
  }
  std::int64_t backlog = deviceBacklog_.load(std::memory_order_relaxed);
  if (waiting) backlog = std::max<std::int64_t>(backlog, 2 * deviceBuffer_);
  if (backlog > 0) {
    const auto wait = std::chrono::microseconds(
        std::min<std::int64_t>(100000, (backlog + deviceBuffer_) * 1000000 / deviceRate_));
    std::this_thread::sleep_for(wait);
  }
  StderrSilenced quiet;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
}

void AudioOut::recordUpTo(Steps step) {
  const std::int64_t target = step > recordOrigin_ ? stepToSample(step - recordOrigin_, kRecordRate) : 0;
  while (recordSynth_->position() < target) {
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(recordBuffer_.size()),
                               target - recordSynth_->position()));
    recordSynth_->render(recordBuffer_.data(), n);
    wav_->write(recordBuffer_.data(), n);
  }
}

void AudioOut::finish(Steps endStep) {
  if (finished_) return;
  finished_ = true;
  closeDevice();
  if (wav_) {
    recordUpTo(endStep);
    std::string error;
    if (!wav_->commit(error)) recordingError_ = error;
    wav_.reset();
  }
}

AudioOut::~AudioOut() {
  if (!finished_) finish(hostNow_());
}

}  // namespace pp::audio
