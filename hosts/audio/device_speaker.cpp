#include "hosts/audio/device_speaker.hpp"

#include <SDL.h>

#include <chrono>
#include <system_error>

#include "hosts/desktop/sdl_library.hpp"
#include "l10n/l10n.hpp"

namespace pp::audio {

// ---- The library, loaded at run time (hosts/desktop/sdl_library.hpp) -----------------------

// The SDL2 functions the speaker calls.
// A list of X-macro calls, laid out by hand: clang-format cannot lay one out the same way twice.
// clang-format off
#define PP_SDL_AUDIO_FUNCTIONS(X)                                                           \
  X(SDL_SetHint) X(SDL_LogSetOutputFunction) X(SDL_InitSubSystem) X(SDL_QuitSubSystem)     \
  X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice) X(SDL_CloseAudioDevice) X(SDL_GetError) \
  X(SDL_GetAudioDeviceStatus)
// clang-format on

struct SdlAudio {
  PP_SDL_AUDIO_FUNCTIONS(PP_SDL_MEMBER)
  decltype(&::SDL_TLSCleanup) SDL_TLSCleanup = nullptr;  // since 2.0.16; may be missing
};

namespace {

void fill(void* lib, SdlAudio& table, std::string& failure) {
  PP_SDL_AUDIO_FUNCTIONS(PP_SDL_LOOK_UP)
  sdl::lookUp(lib, table.SDL_TLSCleanup, "SDL_TLSCleanup", failure, false);
}

// The functions, looked up once for the process; nullptr with `why` set when the library or a
// function is missing.
const SdlAudio* sdlAudio(std::string& why) { return sdl::table<SdlAudio>(why, fill); }

void dropLogMessage(void*, int, SDL_LogPriority, const char*) {}

std::string sdlReason(const SdlAudio& sdl, const char* fallback) {
  const char* e = sdl.SDL_GetError();
  return (e != nullptr && *e != '\0') ? std::string(e) : std::string(fallback);
}

}  // namespace

// ---- Opening -------------------------------------------------------------------------------

DeviceSpeaker::DeviceSpeaker(std::function<Steps()> hostNow, Tap tap)
    : DeviceSpeaker(std::move(hostNow), kLater, std::move(tap)) {
  startOpening();
}

DeviceSpeaker::DeviceSpeaker(std::function<Steps()> hostNow, Later, Tap tap)
    : hostNow_(std::move(hostNow)), tap_(std::move(tap)) {
  handOver_.reserve(128);
  taken_.reserve(128);
}

void DeviceSpeaker::startOpening() {
  // Finished before it began (the program ended before its first frame): it never opens.
  if (started_ || finished_) return;
  started_ = true;
  try {
    opener_ = std::thread([this] { openDevice(); });
  } catch (const std::system_error& e) {
    offReason_ = l10n::fill(_("the sound could not be started: %s"), {e.what()});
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
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl->SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "propaideia");
    // SDL's own messages would go to stderr, which is the player's screen.
    sdl->SDL_LogSetOutputFunction(dropLogMessage, nullptr);
    if (sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why = sdlReason(*sdl, _("the audio system did not start"));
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
      id = sdl->SDL_OpenAudioDevice(
          nullptr, 0, &want, &have,
          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
      if (id == 0) {
        why = sdlReason(*sdl, _("no audio device could be opened"));
        sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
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
      open_ = sdl;
      // A tone that ended on the host clock while the device opened is not played late: the
      // sound would no longer go with the screen.
      std::erase_if(handOver_, [now](const SpeakerEvent& ev) {
        return ev.kind == SpeakerEvent::kTone && ev.start + ev.sound + ev.tail <= now;
      });
    }
  }
  // The device opens paused; from here the callback runs.
  if (id != 0) sdl->SDL_PauseAudioDevice(id, 0);
  // SDL keeps its error text for each thread it has seen, and frees it only for threads of its
  // own: this one ends here.
  if (sdl != nullptr && sdl->SDL_TLSCleanup != nullptr) sdl->SDL_TLSCleanup();
}

bool DeviceSpeaker::waitOpen() {
  startOpening();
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
    // A device that went away (unplugged, its sound server gone) no longer calls back: nothing
    // would ever take the events again. SDL tells it as a stopped device; the game goes on
    // silent from here, the queue let go.
    if (open_ != nullptr && open_->SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
      off_ = true;
      lost_ = true;
      handOver_.clear();
      offReason_ = _("the sound device was lost during the game");
      return;
    }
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
  // Never opened (a program that ended before its first frame): nothing to close.
  if (!started_) return;
  if (!waitOpen()) return;
  {
    // The host clock has waited for the queue already; the device trails it by its latency.
    // Give it that long (bounded) to play out and fall asleep; a lost device plays nothing.
    std::unique_lock<std::mutex> hold(lock_);
    if (!lost_)
      slept_.wait_for(hold, std::chrono::milliseconds(100),
                      [this] { return asleep_ && handOver_.empty(); });
    closing_ = true;
  }
  // A sleeping callback holds the device's lock, which closing takes: wake it first. (It may
  // be asleep still where the device was lost meanwhile: SDL then calls it back no more.)
  wake_.notify_one();
  open_->SDL_CloseAudioDevice(device_);
  open_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
}

DeviceSpeaker::~DeviceSpeaker() {
  finish();
  if (opener_.joinable()) opener_.join();
}

}  // namespace pp::audio
