#include "hosts/window/window_host.hpp"

#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "hosts/window/gpu_probe.hpp"
#include "hosts/window/icon.hpp"
#include "hosts/window/sdl_video.hpp"
#include "hosts/window/window_size.hpp"
#include "l10n/l10n.hpp"

namespace pp {

namespace {

// SDL, once the window opens (see sdl_video.hpp).
const window::SdlVideo* gSdl = nullptr;

// ---- The terminal signals -----------------------------------------------------------------------
//
// SIGINT, SIGTERM and SIGHUP act as the break key. A handler may only set a flag and write to
// a pipe; a small thread blocked on that pipe turns the byte into an SDL event, which wakes the
// main thread wherever it waits in SDL (SDL_PushEvent is safe from any thread, not from a
// signal handler).

volatile sig_atomic_t gBreakSignal = 0;
int gWakeRead = -1, gWakeWrite = -1;
constexpr int kBreakSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction gOldBreak[3];
Uint32 gWakeEvent = 0;  // SDL's number for our wake-up event
std::thread gWatcher;
bool gLive = false;

void onBreakSignal(int) {
  const int saved = errno;
  gBreakSignal = 1;
  const char b = 1;
  // A full pipe already holds a wake-up; nothing is lost by failing.
  [[maybe_unused]] const ssize_t n = write(gWakeWrite, &b, 1);
  errno = saved;
}

// Runs on the watcher thread until the pipe's write end is closed.
void watch(int fd) {
  char buffer[16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    SDL_Event e{};
    e.type = gWakeEvent;
    gSdl->SDL_PushEvent(&e);
  }
}

bool installSignals(std::string& error) {
  int fds[2];
  // The read end blocks (the watcher waits on it); the write end never does.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = l10n::fill(_("cannot make the wake-up pipe: %s"), {std::strerror(errno)});
    return false;
  }
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  gWakeRead = fds[0];
  gWakeWrite = fds[1];
  gBreakSignal = 0;
  gWatcher = std::thread(watch, gWakeRead);
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = onBreakSignal;
  for (int i = 0; i < 3; ++i) sigaction(kBreakSignals[i], &sa, &gOldBreak[i]);
  return true;
}

void uninstallSignals() {
  for (int i = 0; i < 3; ++i) sigaction(kBreakSignals[i], &gOldBreak[i], nullptr);
  close(gWakeWrite);  // ends the watcher
  gWakeWrite = -1;
  if (gWatcher.joinable()) gWatcher.join();
  close(gWakeRead);
  gWakeRead = -1;
}

// ---- Time ---------------------------------------------------------------------------------------

constexpr std::uint64_t kPumpEveryNs = 2000000;      // event reads when only the break matters
constexpr std::uint64_t kPresentEveryNs = 10000000;  // longest a change may wait to be shown
constexpr std::uint64_t kNsPerMs = 1000000;


std::string sdlError() {
  const char* e = gSdl->SDL_GetError();
  return e != nullptr && *e != '\0' ? e : _("no reason given");
}

}  // namespace

// ---- Opening and closing ------------------------------------------------------------------------

WindowHost::WindowHost(const StepClock& clock)
    : frame_(raster::kPixels, raster::colourPixel(0)), clock_(clock) {}

std::unique_ptr<WindowHost> WindowHost::open(std::string& error, const StepClock& clock,
                                             const WindowOptions& options) {
  if (gLive) {
    error = _("the window is already open in this program");
    return nullptr;
  }
  std::unique_ptr<WindowHost> host(new WindowHost(clock));
  if (!host->start(options, error)) return nullptr;  // the destructor gives back what was taken
  return host;
}

bool WindowHost::start(const WindowOptions& options, std::string& error) {
  // What the display libraries print while they start (libwayland and Mesa write to standard
  // error on their own) is kept off by the program, which holds standard error quiet from before
  // the host opens (main's QuietStderr) until it reports anything itself.
  std::string why;
  gSdl = window::sdlVideo(why);
  if (gSdl == nullptr) {
    error = l10n::fill(_("cannot open a window: %s"), {why});
    return false;
  }
  // The program handles the terminal signals itself; SDL must not take them over.
  gSdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Nearest-pixel scaling: the glyphs stay sharp at every size.
  gSdl->SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // A window, not a game: the desktop's compositor stays on, and a full screen window stays
  // when the player switches to another one.
  gSdl->SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  gSdl->SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // SDL's software renderer hands its picture to the desktop through a window surface, which
  // SDL would by default show through a GL texture of its own: on a machine with no GPU driver
  // that is a second software rasteriser, many threads and several times the cost. The plain
  // X11 or Wayland surface is what it needs; no other renderer uses one. (The environment's
  // SDL_FRAMEBUFFER_ACCELERATION still decides, over this.)
  gSdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (gSdl->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = l10n::fill(_("cannot open a window: %s"), {sdlError()});
    return false;
  }
  open_ = true;
  gLive = true;
  // With no display to reach, SDL settles on a driver that shows nothing (offscreen, dummy):
  // the program would run on unseen. Only someone who asked for one by SDL_VIDEODRIVER (to
  // measure, say) gets it.
  const std::string driver = gSdl->SDL_GetCurrentVideoDriver() ? gSdl->SDL_GetCurrentVideoDriver() : "";
  const char* asked = gSdl->SDL_getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || *asked == '\0')) {
    error = _("cannot open a window: no display answered (DISPLAY or WAYLAND_DISPLAY)");
    return false;
  }
  gWakeEvent = gSdl->SDL_RegisterEvents(1);
  if (gWakeEvent == static_cast<Uint32>(-1)) {
    error = _("cannot open a window: no SDL event number is left for the wake-up");
    return false;
  }
  if (!installSignals(error)) return false;

  int scale = options.scale;
  if (scale <= 0) {
    SDL_Rect usable{};
    const bool known = gSdl->SDL_GetDisplayUsableBounds(0, &usable) == 0;
    scale = window::startScale(known ? usable.w : 0, known ? usable.h : 0);
  }
  // Sizes are in the desktop's units; on a HiDPI screen the renderer's output has more pixels,
  // and the logical size set with the renderer scales to those. The window stays hidden until
  // it can draw: making a GL renderer may destroy it and make it anew, and nobody should see a
  // window come and go, or one with nothing in it.
  window_ = gSdl->SDL_CreateWindow("Προπαιδεία", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             window::kBaseWidth * scale, window::kBaseHeight * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) {
    error = l10n::fill(_("cannot open a window: %s"), {sdlError()});
    return false;
  }
  std::vector<std::uint32_t> icon = window::iconPixels();
  if (SDL_Surface* s = gSdl->SDL_CreateRGBSurfaceWithFormatFrom(
          icon.data(), window::kIconSize, window::kIconSize, 32, window::kIconSize * 4,
          SDL_PIXELFORMAT_RGBA32)) {
    gSdl->SDL_SetWindowIcon(window_, s);
    gSdl->SDL_FreeSurface(s);
  }

  // The accelerated renderer is not even tried where GL could only be a software one; where it
  // turns out to be one after all, it is given up for SDL's software renderer too. Unless the
  // player chose a renderer (SDL_RENDER_DRIVER).
  std::string accelerated = _("there is no GPU to reach on this display");
  const bool chosen = rendererChosenByUser();
  const bool tryGpu = chosen || !window::x11WithoutGpu(*gSdl, window_);
  const bool ready = tryGpu && makeRenderer(false, accelerated);
  if (!ready || (rendererOnSoftwareGl() && !chosen)) {
    dropRenderer();
    std::string software;
    if (!makeRenderer(true, software)) {
      if (ready) accelerated = _("it draws through a software GL");
      error = l10n::fill(_("cannot draw in the window: %s; the software renderer: %s"),
                         {accelerated, software});
      return false;
    }
  }
  // Only now: a GL renderer may have made the window anew, and SDL does not carry the minimum
  // size over to the new one (the title and the icon it does).
  gSdl->SDL_SetWindowMinimumSize(window_, window::kBaseWidth, window::kBaseHeight);
  gSdl->SDL_ShowWindow(window_);
  hidden_ = (gSdl->SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
  gSdl->SDL_StartTextInput();
  lastPresent_ = lastPump_ = clock_.monoNs();
  return true;
}

bool WindowHost::makeRenderer(bool software, std::string& error) {
  // No vertical sync: a present must never hold the program up, and frames come only when
  // something changed.
  renderer_ = gSdl->SDL_CreateRenderer(window_, -1,
                                 software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED);
  if (renderer_ == nullptr) {
    error = sdlError();
    return false;
  }
  software_ = rendererName() == "software";
  if (gSdl->SDL_RenderSetLogicalSize(renderer_, raster::kWidth, raster::kHeight) != 0 ||
      gSdl->SDL_RenderSetIntegerScale(renderer_, SDL_TRUE) != 0) {
    error = sdlError();
    return false;
  }
  // The texture in the window's own format where the renderer takes it, so that presenting is
  // a plain scaled copy; the changed region is converted once, as it is uploaded.
  const Uint32 formats[] = {gSdl->SDL_GetWindowPixelFormat(window_), SDL_PIXELFORMAT_ARGB8888,
                            SDL_PIXELFORMAT_RGBA32};
  for (const Uint32 format : formats) {
    if (SDL_BYTESPERPIXEL(format) != 4 || SDL_ISPIXELFORMAT_INDEXED(format)) continue;
    texture_ = gSdl->SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, raster::kWidth,
                                 raster::kHeight);
    if (texture_ != nullptr) {
      textureFormat_ = format;
      break;
    }
  }
  if (texture_ == nullptr) {
    error = l10n::fill(_("no texture: %s"), {sdlError()});
    return false;
  }
  // A format with alpha would be blended by default; the frame is opaque, and copied as it is.
  gSdl->SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  painter_.invalidate();
  stale_ = true;
  return true;
}

bool WindowHost::rendererOnSoftwareGl() const {
  const std::string name = rendererName();
  if (name.rfind("opengl", 0) != 0) return false;
  // The renderer's context is current: GL_RENDERER names what draws.
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto getString = reinterpret_cast<GetString>(gSdl->SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  const unsigned char* drawer = getString(kGlRenderer);
  if (drawer == nullptr) return false;
  const std::string what = reinterpret_cast<const char*>(drawer);
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (what.find(soft) != std::string::npos) return true;
  return false;
}

bool WindowHost::rendererChosenByUser() {
  const char* hint = gSdl->SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  return hint != nullptr && *hint != '\0';
}

void WindowHost::dropRenderer() {
  if (texture_ != nullptr) gSdl->SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) gSdl->SDL_DestroyRenderer(renderer_);
  texture_ = nullptr;
  renderer_ = nullptr;
}

WindowHost::~WindowHost() { restore(); }

void WindowHost::restore() {
  if (!open_) return;
  open_ = false;
  gSdl->SDL_StopTextInput();
  dropRenderer();
  if (window_ != nullptr) gSdl->SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (gWakeWrite >= 0) uninstallSignals();
  // SDL's video system itself stays up until the process ends, the window being gone: quitting
  // it unloads the X11 library, and what that library keeps until exit would then show in a
  // sanitized run as leaks of no module, which no suppression can name.
  gLive = false;
}

std::string WindowHost::rendererName() const {
  SDL_RendererInfo info{};
  if (renderer_ == nullptr || gSdl->SDL_GetRendererInfo(renderer_, &info) != 0) return "none";
  return info.name;
}

void WindowHost::attach(const Screen& screen) {
  screen_ = &screen;
  painter_.invalidate();
}

// ---- The clock ----------------------------------------------------------------------------------

Steps WindowHost::now() { return clock_.now(); }

// ---- The display --------------------------------------------------------------------------------

void WindowHost::present() {
  lastPresent_ = clock_.monoNs();
  if (screen_ == nullptr || hidden_ || renderer_ == nullptr) return;
  const auto phase = raster::phaseAt(static_cast<std::int64_t>(lastPresent_));
  const raster::Rect r = painter_.update(*screen_, phase, frame_);
  if (!r.empty()) {
    const SDL_Rect rect{r.x, r.y, r.w, r.h};
    const std::uint32_t* from =
        frame_.data() + static_cast<std::size_t>(r.y) * raster::kWidth + r.x;
    constexpr int kFramePitch = raster::kWidth * 4;
    if (textureFormat_ == SDL_PIXELFORMAT_RGBA32) {
      gSdl->SDL_UpdateTexture(texture_, &rect, from, kFramePitch);
    } else {
      staging_.resize(static_cast<std::size_t>(r.w) * r.h);
      gSdl->SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGBA32, from, kFramePitch, textureFormat_,
                        staging_.data(), r.w * 4);
      gSdl->SDL_UpdateTexture(texture_, &rect, staging_.data(), r.w * 4);
    }
    changed_ = raster::unite(changed_, r);
  }
  if (!stale_ && changed_.empty()) return;
  if (stale_ || !software_) {
    // A GPU's back buffer holds nothing certain after a present: the whole window is drawn.
    gSdl->SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    gSdl->SDL_RenderClear(renderer_);
    gSdl->SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  } else {
    // The software renderer draws into the window's one surface, which keeps what it shows
    // until the window is resized or exposed (both make the frame stale): only the changed
    // region is copied again. That keeps a blinking word from costing a whole frame.
    const SDL_Rect rect{changed_.x, changed_.y, changed_.w, changed_.h};
    gSdl->SDL_RenderCopy(renderer_, texture_, &rect, &rect);
  }
  gSdl->SDL_RenderPresent(renderer_);
  stale_ = false;
  changed_ = {};
}

void WindowHost::toggleFullScreen() {
  const bool full = (gSdl->SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  gSdl->SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  stale_ = true;
}

bool WindowHost::visible() const { return !hidden_ && renderer_ != nullptr; }

// The next moment the picture changes by itself: the cursor's next edge while it shows, else
// the characters' next blink edge while any blinking ink shows; 0 for none.
std::uint64_t WindowHost::nextEdge(std::uint64_t mono) const {
  if (screen_ == nullptr || !visible()) return 0;
  return static_cast<std::uint64_t>(raster::nextChange(*screen_, static_cast<std::int64_t>(mono)));
}

// ---- Events -------------------------------------------------------------------------------------

void WindowHost::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      breakKey_ = true;  // the last window closed: the break key, as in the terminal
      return;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: breakKey_ = true; break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED: hidden_ = true; break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_EXPOSED:
          hidden_ = false;
          stale_ = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: stale_ = true; break;
        default: break;
      }
      return;
    case SDL_RENDER_TARGETS_RESET:
      stale_ = true;
      return;
    case SDL_RENDER_DEVICE_RESET: {
      // The renderer lost its textures: start it again, as it was chosen.
      const bool software = rendererName() == "software";
      dropRenderer();
      std::string ignored;
      if (!makeRenderer(software, ignored)) dropRenderer();
      return;
    }
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_KEYUP:
      mapped_.clear();
      keyMap_.feed(event, mapped_);
      for (const window::WindowKey& k : mapped_) {
        switch (k.kind) {
          case window::WindowKey::kKey:
            if (pending_.size() < Input::kCapacity) pending_.push_back(k.key);
            break;
          case window::WindowKey::kBreak: breakKey_ = true; break;
          case window::WindowKey::kFullScreen: toggleFullScreen(); break;
          case window::WindowKey::kResize:
          case window::WindowKey::kNone: break;
        }
      }
      return;
    default:
      return;  // the wake-up event, the mouse...: only the wait's end matters
  }
}

void WindowHost::pump() {
  lastPump_ = clock_.monoNs();
  SDL_Event event;
  while (gSdl->SDL_PollEvent(&event) != 0) handle(event);
}

void WindowHost::collect(Input& in, bool keysWanted) {
  if (!open_) return;
  const std::uint64_t mono = clock_.monoNs();
  if (keysWanted || mono - lastPump_ >= kPumpEveryNs) pump();
  if (gBreakSignal || breakKey_) in.requestBreak();
  breakKey_ = false;
  while (!pending_.empty()) {
    in.press(pending_.front());
    pending_.pop_front();
  }
  if (mono - lastPresent_ >= kPresentEveryNs) present();
}

void WindowHost::sleepUntil(Steps deadline, bool wakeOnInput) {
  if (!open_) return;
  pump();
  present();
  const std::uint64_t monoDeadline = clock_.monoDeadline(deadline);
  const bool timed = monoDeadline != 0;
  for (;;) {
    if (wakeOnInput && (!pending_.empty() || breakKey_ || gBreakSignal)) return;
    const std::uint64_t mono = clock_.monoNs();
    if (timed && mono >= monoDeadline) return;
    std::uint64_t until = timed ? monoDeadline : 0;
    const std::uint64_t edge = nextEdge(mono);
    if (edge != 0 && (until == 0 || edge < until)) until = edge;
    // Whole milliseconds, rounded up: SDL's wait cannot be finer, and waking early only
    // means waiting again.
    int timeoutMs = -1;
    if (until != 0)
      timeoutMs = static_cast<int>(std::min<std::uint64_t>(
          (until - std::min(until, mono) + kNsPerMs - 1) / kNsPerMs, 1u << 30));
    SDL_Event event;
    if (gSdl->SDL_WaitEventTimeout(&event, timeoutMs) != 0) {
      handle(event);
      pump();
    }
    present();
  }
}

}  // namespace pp
