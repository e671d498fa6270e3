#include "hosts/audio/device_speaker.hpp"

#include <SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <system_error>
#include <type_traits>

namespace pp::audio {

namespace {

// ---- The library, loaded at run time ------------------------------------------------------
//
// Linked in the ordinary way, SDL2 and the fifty libraries it needs (window systems, sound
// servers, codecs) are loaded before main runs, some 4 ms of every start. Loaded here instead,
// on the opening thread, they cost the start nothing; the program runs on without sound where
// the library is missing.

// The run-time name every SDL2 release keeps on Linux.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// The SDL2 functions the speaker calls.
struct SdlAudio {
  decltype(&SDL_SetHint) setHint = nullptr;
  decltype(&SDL_LogSetOutputFunction) logSetOutputFunction = nullptr;
  decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) quitSubSystem = nullptr;
  decltype(&SDL_OpenAudioDevice) openAudioDevice = nullptr;
  decltype(&SDL_PauseAudioDevice) pauseAudioDevice = nullptr;
  decltype(&SDL_CloseAudioDevice) closeAudioDevice = nullptr;
  decltype(&SDL_GetError) getError = nullptr;
  decltype(&SDL_TLSCleanup) tlsCleanup = nullptr;  // since 2.0.16; may be missing
};

// Loads the library and looks the functions up, once for the process (the library then stays
// loaded). Returns nullptr with `why` set when the library or a function is missing.
const SdlAudio* sdlAudio(std::string& why) {
  static std::string failure;
  static const SdlAudio* const api = []() -> const SdlAudio* {
    // Every symbol now, on this thread, rather than one by one later on the audio thread.
    void* lib = ::dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      const char* e = ::dlerror();
      failure = e != nullptr ? e : "the SDL2 library could not be loaded";
      return nullptr;
    }
    static SdlAudio found;
    const auto get = [&](auto& fn, const char* name) {
      void* p = ::dlsym(lib, name);
      if (p == nullptr && failure.empty()) failure = std::string("SDL2 lacks ") + name;
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(p);
    };
    get(found.setHint, "SDL_SetHint");
    get(found.logSetOutputFunction, "SDL_LogSetOutputFunction");
    get(found.initSubSystem, "SDL_InitSubSystem");
    get(found.quitSubSystem, "SDL_QuitSubSystem");
    get(found.openAudioDevice, "SDL_OpenAudioDevice");
    get(found.pauseAudioDevice, "SDL_PauseAudioDevice");
    get(found.closeAudioDevice, "SDL_CloseAudioDevice");
    get(found.getError, "SDL_GetError");
    found.tlsCleanup = reinterpret_cast<decltype(&SDL_TLSCleanup)>(::dlsym(lib, "SDL_TLSCleanup"));
    return failure.empty() ? &found : nullptr;
  }();
  if (api == nullptr) why = failure;
  return api;
}

void dropLogMessage(void*, int, SDL_LogPriority, const char*) {}

std::string sdlReason(const SdlAudio& sdl, const char* fallback) {
  const char* e = sdl.getError();
  return (e != nullptr && *e != '\0') ? std::string(e) : std::string(fallback);
}

}  // namespace

// ---- Opening -------------------------------------------------------------------------------

DeviceSpeaker::DeviceSpeaker(std::function<Steps()> hostNow, Tap tap)
    : hostNow_(std::move(hostNow)), tap_(std::move(tap)) {
  handOver_.reserve(128);
  taken_.reserve(128);
  try {
    opener_ = std::thread([this] { openDevice(); });
  } catch (const std::system_error& e) {
    offReason_ = std::string("the sound could not be started: ") + e.what();
    off_ = true;
  }
}

void DeviceSpeaker::openDevice() {
  std::string why;
  SDL_AudioDeviceID id = 0;
  SDL_AudioSpec have{};
  const SdlAudio* sdl = sdlAudio(why);
  if (sdl != nullptr) {
    // The program handles SIGINT and SIGTERM itself; SDL must not take them over.
    sdl->setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl->setHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "propaideia");
    // SDL's own messages would go to stderr, which is the player's screen.
    sdl->logSetOutputFunction(dropLogMessage, nullptr);
    if (sdl->initSubSystem(SDL_INIT_AUDIO) != 0) {
      why = sdlReason(*sdl, "the audio system did not start");
    } else {
      SDL_AudioSpec want{};
      want.freq = kRate;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = kBufferSamples;
      want.callback = &DeviceSpeaker::callback;
      want.userdata = this;
      // Rate and buffer size may be what the device likes; the format stays ours (SDL
      // converts).
      id = sdl->openAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
      if (id == 0) {
        why = sdlReason(*sdl, "no audio device could be opened");
        sdl->quitSubSystem(SDL_INIT_AUDIO);
      }
    }
  }

  if (id != 0) {
    device_ = id;
    rate_ = have.freq;
    buffer_ = have.samples;
    synth_.emplace(have.freq);
  } else {
    offReason_ = why;
  }
  const Steps now = id != 0 ? hostNow_() : 0;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (id == 0) {
      off_ = true;
      handOver_.clear();
    } else {
      // A tone that ended on the host clock while the device opened is not played late: the
      // sound would no longer go with the screen.
      std::erase_if(handOver_, [now](const SpeakerEvent& ev) {
        return ev.kind == SpeakerEvent::kTone && ev.start + ev.sound + ev.tail <= now;
      });
    }
  }
  // The device opens paused; from here the callback runs.
  if (id != 0) sdl->pauseAudioDevice(id, 0);
  // SDL keeps its error text for each thread it has seen, and frees it only for threads of its
  // own: this one ends here.
  if (sdl != nullptr && sdl->tlsCleanup != nullptr) sdl->tlsCleanup();
}

bool DeviceSpeaker::waitOpen() {
  if (opener_.joinable()) opener_.join();
  return device_ != 0;
}

std::string DeviceSpeaker::offReason() {
  waitOpen();
  return offReason_;
}

int DeviceSpeaker::rate() {
  waitOpen();
  return rate_;
}

int DeviceSpeaker::bufferSamples() {
  waitOpen();
  return buffer_;
}

// ---- Playing -------------------------------------------------------------------------------

void DeviceSpeaker::schedule(const SpeakerEvent& event) {
  if (finished_) return;
  bool wake = false;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (off_) return;
    handOver_.push_back(event);
    wake = asleep_;
  }
  if (wake) wake_.notify_one();
}

void DeviceSpeaker::callback(void* self, std::uint8_t* stream, int bytes) {
  static_cast<DeviceSpeaker*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                          static_cast<std::size_t>(bytes) / sizeof(std::int16_t));
}

void DeviceSpeaker::fill(std::int16_t* out, std::size_t n) {
  // While there is sound to render, never wait for the owner: if it holds the lock this
  // moment, the events are taken at the next buffer.
  if (lock_.try_lock()) {
    taken_.swap(handOver_);
    lock_.unlock();
  }
  if (taken_.empty() && synth_->plannedEnd() <= synth_->position()) {
    // Everything planned is with the device already. Sleep here until the next event or the
    // end: a paused device's thread would still wake for every buffer, this one does not. The
    // sample clock stands still meanwhile, so the next event finds the synthesizer's position,
    // the start of this buffer, beyond everything placed before; the placer anchors a new run
    // there, and the tone begins at once with its lengths exact.
    std::unique_lock<std::mutex> hold(lock_);
    if (handOver_.empty() && !closing_) {
      asleep_ = true;
      slept_.notify_all();
      wake_.wait(hold, [this] { return !handOver_.empty() || closing_; });
      asleep_ = false;
    }
    taken_.swap(handOver_);
  }
  for (const SpeakerEvent& ev : taken_) placer_.place(ev, *synth_);
  taken_.clear();
  synth_->render(out, n);
  if (tap_) tap_(out, n);
}

// ---- The end -------------------------------------------------------------------------------

void DeviceSpeaker::finish() {
  if (finished_) return;
  finished_ = true;
  if (!waitOpen()) return;
  {
    // The host clock has waited for the queue already; the device trails it by its latency.
    // Give it that long (bounded) to play out and fall asleep.
    std::unique_lock<std::mutex> hold(lock_);
    slept_.wait_for(hold, std::chrono::milliseconds(100),
                    [this] { return asleep_ && handOver_.empty(); });
    closing_ = true;
  }
  // A sleeping callback holds the device's lock, which closing takes: wake it first.
  wake_.notify_one();
  std::string why;
  const SdlAudio* sdl = sdlAudio(why);
  sdl->closeAudioDevice(device_);
  sdl->quitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
}

DeviceSpeaker::~DeviceSpeaker() {
  finish();
  if (opener_.joinable()) opener_.join();
}

}  // namespace pp::audio
