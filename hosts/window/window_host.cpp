#include "hosts/window/window_host.hpp"

#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <thread>

#include "hosts/desktop/break_signals.hpp"
#include "hosts/shared/icon.hpp"
#include "hosts/window/sdl_video.hpp"
#include "hosts/window/session_bus.hpp"
#include "hosts/window/wayland_display.hpp"
#include "hosts/window/window_size.hpp"
#include "l10n/l10n.hpp"

namespace pp {

namespace {

// ---- The terminal signals -----------------------------------------------------------------------
//
// SIGINT, SIGTERM and SIGHUP act as the break key (hosts/desktop/break_signals.hpp). Their
// handler can only write to a pipe; a small thread waiting on that pipe turns each wake-up into
// an SDL event, which wakes the main thread wherever it waits in SDL (SDL_PushEvent is safe from
// any thread, not from a signal handler).

Uint32 gWakeEvent = 0;  // SDL's number for our wake-up event
std::thread gWatcher;
bool gLive = false;

// Runs on the watcher thread until the pipe's write end is closed.
void watch(const window::SdlVideo* sdl, int fd) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) continue;  // a signal: wait again
    if ((p.revents & POLLIN) != 0) {
      desktop::drainWakePipe();
      SDL_Event e{};
      e.type = gWakeEvent;
      sdl->SDL_PushEvent(&e);
    }
    // Only once everything written has been read: the write end is closed.
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (p.revents & POLLIN) == 0) return;
  }
}

// The icon's size as a window manager takes it.
constexpr int kIconSize = 32;

constexpr std::uint64_t kNsPerMs = 1000000;

// How long a window manager may take to show the new window: far longer than any takes, short
// enough that a start that cannot succeed says so.
constexpr int kShowWithinMs = 10000;

}  // namespace

// ---- Opening and closing ------------------------------------------------------------------------

WindowHost::WindowHost(const StepClock& clock) : DesktopHost(clock) {}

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
  sdl_ = window::sdlVideo(why);
  if (sdl_ == nullptr) {
    error = l10n::fill(_("cannot open a window: %s"), {why});
    return false;
  }
  // The program handles the terminal signals itself; SDL must not take them over.
  sdl_->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Nearest-pixel scaling: the glyphs stay sharp at every size.
  sdl_->SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // A window, not a game: the desktop's compositor stays on, and a full screen window stays
  // when the player switches to another one.
  sdl_->SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  sdl_->SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // SDL's software renderer hands its picture to the desktop through a window surface, which
  // SDL would by default show through a GL texture of its own: on a machine with no GPU driver
  // that is a second software rasteriser, many threads and several times the cost. The plain
  // X11 or Wayland surface is what it needs; no other renderer uses one. (The environment's
  // SDL_FRAMEBUFFER_ACCELERATION still decides, over this.)
  sdl_->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SDL 2.26's X11 keyboard reads a byte past a string of its own for keys outside Latin-1 (the
  // Greek layout's) when the character type is UTF-8; AddressSanitizer stops the program there.
  // Under "C", the character type the program had before it took its messages' language from the
  // environment, those keys come whole, Greek included. The window runs under it; the reader's
  // comes back when the window closes.
  keptCharacterType_ = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C");
  window::keepFromStartingASessionBus();
  if (window::waylandWithoutSeat()) {
    error = _("cannot open a window: the Wayland compositor offers no keyboard (no seat)");
    return false;
  }
  if (sdl_->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = l10n::fill(_("cannot open a window: %s"), {window::sdlError(*sdl_)});
    return false;
  }
  open_ = true;
  gLive = true;
  // With no display to reach, SDL settles on a driver that shows nothing (offscreen, dummy):
  // the program would run on unseen. Only someone who asked for one by SDL_VIDEODRIVER (to
  // measure, say) gets it.
  const char* current = sdl_->SDL_GetCurrentVideoDriver();
  const std::string driver = current != nullptr ? current : "";
  const char* asked = sdl_->SDL_getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || *asked == '\0')) {
    error = _("cannot open a window: no display answered (DISPLAY or WAYLAND_DISPLAY)");
    return false;
  }
  // On Wayland the window draws through GL whatever draws it (below). The GL library is loaded
  // once more for the process: closing the window then does not unload it, and what the GL
  // driver keeps until exit stays its own, as the X11 library's does, rather than become leaks
  // of no module in a sanitized run. (SDL's video itself stays up until the process ends.)
  if (driver == "wayland") sdl_->SDL_GL_LoadLibrary(nullptr);
  gWakeEvent = sdl_->SDL_RegisterEvents(1);
  if (gWakeEvent == static_cast<Uint32>(-1)) {
    error = _("cannot open a window: no SDL event number is left for the wake-up");
    return false;
  }
  if (!desktop::installBreakSignals()) {
    error = l10n::fill(_("cannot make the wake-up pipe: %s"), {std::strerror(errno)});
    return false;
  }
  gWatcher = std::thread(watch, sdl_, desktop::wakeFd());

  int scale = options.scale;
  if (scale <= 0) {
    SDL_Rect usable{};
    const bool known = sdl_->SDL_GetDisplayUsableBounds(0, &usable) == 0;
    scale = window::startScale(known ? usable.w : 0, known ? usable.h : 0);
  }
  // Sizes are in the desktop's units; on a HiDPI screen the renderer's output has more pixels,
  // and the logical size set with the renderer scales to those. The window stays hidden until
  // it can draw: making a GL renderer may destroy it and make it anew, and nobody should see a
  // window come and go, or one with nothing in it.
  window_ =
      sdl_->SDL_CreateWindow("Προπαιδεία", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             window::kBaseWidth * scale, window::kBaseHeight * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) {
    error = l10n::fill(_("cannot open a window: %s"), {window::sdlError(*sdl_)});
    return false;
  }
  window::onDisplayLost(*sdl_, window_, options.lost);
  lost_ = options.lost;
  std::vector<std::uint32_t> icon = icon::draw(kIconSize);
  if (SDL_Surface* s = sdl_->SDL_CreateRGBSurfaceWithFormatFrom(
          icon.data(), kIconSize, kIconSize, 32, kIconSize * 4, SDL_PIXELFORMAT_RGBA32)) {
    sdl_->SDL_SetWindowIcon(window_, s);
    sdl_->SDL_FreeSurface(s);
  }

  // The accelerated renderer is asked for only where the player names one (SDL_RENDER_DRIVER),
  // or on Wayland, where SDL's software renderer has no surface of its own and shows its picture
  // through GL anyway. A text screen of 720 x 400 changes a few cells a second, which the
  // software renderer draws in microseconds and a whole new screen in under a millisecond;
  // asking for GL costs tens of MiB for its driver, a thread a core and tens of milliseconds of
  // every start, for nothing the player can see.
  std::string accelerated = _("the accelerated renderer is asked for only by SDL_RENDER_DRIVER");
  const bool ready = (rendererChosenByUser() || window::onWayland(*sdl_, window_)) &&
                     makeRenderer(false, accelerated);
  if (!ready) {
    dropRenderer();
    std::string software;
    if (!makeRenderer(true, software)) {
      error = l10n::fill(_("cannot draw in the window: %s; the software renderer: %s"),
                         {accelerated, software});
      return false;
    }
  }
  // Only now: a GL renderer may have made the window anew, and SDL does not carry the minimum
  // size over to the new one (the title and the icon it does).
  sdl_->SDL_SetWindowMinimumSize(window_, window::kBaseWidth, window::kBaseHeight);
  if (!window::mapWithin(*sdl_, window_, kShowWithinMs)) {
    error = _("cannot open a window: the window manager never showed it");
    return false;
  }
  sdl_->SDL_ShowWindow(window_);
  hidden_ = (sdl_->SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
  sdl_->SDL_StartTextInput();
  return true;
}

WindowHost::~WindowHost() { restore(); }

void WindowHost::restore() {
  if (!keptCharacterType_.empty()) std::setlocale(LC_CTYPE, keptCharacterType_.c_str());
  keptCharacterType_.clear();
  if (!open_) return;
  open_ = false;
  sdl_->SDL_StopTextInput();
  dropRenderer();
  if (window_ != nullptr) sdl_->SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (gWatcher.joinable()) {
    desktop::uninstallBreakSignals();  // ends the watcher
    gWatcher.join();
    desktop::closeWakePipe();
  }
  // SDL's video system itself stays up until the process ends, the window being gone: quitting
  // it unloads the X11 library, and what that library keeps until exit would then show in a
  // sanitized run as leaks of no module, which no suppression can name.
  gLive = false;
}

void WindowHost::attach(const Screen& screen) {
  screen_ = &screen;
  painter_.invalidate();
}

// ---- Events -------------------------------------------------------------------------------------

void WindowHost::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // SDL asks to quit, too, when the Wayland compositor has gone: that is no closed window
      // but a lost display, and it ends the program as a lost X server does.
      if (const std::string why = window::waylandLost(*sdl_, window_); !why.empty())
        displayLost(why);
      pending().requestBreak();  // the last window closed: the break key, as in the terminal
      return;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: pending().requestBreak(); break;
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
    case SDL_RENDER_TARGETS_RESET: stale_ = true; return;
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
      for (const KeyEvent& k : mapped_)
        if (!take(k) && k.kind == KeyEvent::kFullScreen) toggleFullScreen();
      return;
    default: return;  // the wake-up event, the mouse...: only the wait's end matters
  }
}

void WindowHost::displayLost(const std::string& why) {
  if (lost_) lost_(why);
  // `lost` came back, or there was none: the line, and the end, as for a lost X server.
  const std::string line = "propaideia: " + why + "\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(2);
}

void WindowHost::read() {
  SDL_Event event;
  while (sdl_->SDL_PollEvent(&event) != 0) handle(event);
}

// The next moment the picture changes by itself: the cursor's next edge while it shows, else
// the characters' next blink edge while any blinking ink shows; 0 for none.
std::uint64_t WindowHost::nextEdge(std::uint64_t mono) const {
  if (screen_ == nullptr || !visible()) return 0;
  return static_cast<std::uint64_t>(raster::nextChange(*screen_, static_cast<std::int64_t>(mono)));
}

void WindowHost::sleepUntil(Steps deadline, bool wakeOnInput) {
  if (!open_) return;
  readNow();
  presentNow();
  firstFrameShown();
  const std::uint64_t monoDeadline = clock().monoDeadline(deadline);
  const bool timed = monoDeadline != 0;
  for (;;) {
    if (wakeOnInput && inputWaiting()) return;
    const std::uint64_t mono = clock().monoNs();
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
    if (sdl_->SDL_WaitEventTimeout(&event, timeoutMs) != 0) {
      handle(event);
      readNow();
    }
    presentNow();
  }
}

}  // namespace pp
