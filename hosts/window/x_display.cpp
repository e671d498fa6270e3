// Apart from the rest of the window host, as gpu_probe.cpp: SDL's window-system header brings in
// Xlib, whose macros (KeyPress, None, Window...) must not meet the program's own names.
#include "hosts/window/x_display.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "hosts/window/sdl_video.hpp"
#include "l10n/l10n.hpp"

namespace pp::window {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// ---- Xlib, as SDL loaded it ---------------------------------------------------------------------

struct Xlib {
  decltype(&::XSetIOErrorHandler) setIOErrorHandler = nullptr;
  decltype(&::XSetErrorHandler) setErrorHandler = nullptr;
  decltype(&::XInternAtom) internAtom = nullptr;
  decltype(&::XGetWindowProperty) getWindowProperty = nullptr;
  decltype(&::XFree) free = nullptr;
  decltype(&::XSync) sync = nullptr;
  decltype(&::XDisplayString) displayString = nullptr;
  decltype(&::XGetErrorText) getErrorText = nullptr;
  decltype(&::XMapRaised) mapRaised = nullptr;
  decltype(&::XGetWindowAttributes) getWindowAttributes = nullptr;
};

// The functions, once SDL has loaded the library (it stays loaded until the process ends);
// nullptr when one is missing.
const Xlib* xlib() {
  static const Xlib* const loaded = []() -> const Xlib* {
    void* lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (lib == nullptr) return nullptr;
    static Xlib x;
    const auto find = [lib](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
      return fn != nullptr;
    };
    const bool all = find(x.setIOErrorHandler, "XSetIOErrorHandler") &&
                     find(x.setErrorHandler, "XSetErrorHandler") &&
                     find(x.internAtom, "XInternAtom") &&
                     find(x.getWindowProperty, "XGetWindowProperty") && find(x.free, "XFree") &&
                     find(x.sync, "XSync") && find(x.displayString, "XDisplayString") &&
                     find(x.getErrorText, "XGetErrorText") && find(x.mapRaised, "XMapRaised") &&
                     find(x.getWindowAttributes, "XGetWindowAttributes");
    return all ? &x : nullptr;
  }();
  return loaded;
}

// The X display of `window`, or nullptr when it is not on X11; and its X window in `xWindow`.
Display* displayOf(const SdlVideo& sdl, SDL_Window* window, ::Window* xWindow = nullptr) {
  if (sdl.SDL_GetWindowWMInfo == nullptr) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (sdl.SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  if (xWindow != nullptr) *xWindow = info.info.x11.window;
  return info.info.x11.display;
}

// ---- The server gone ----------------------------------------------------------------------------

// Xlib's handlers are the process's, for every connection: only the window's display is the
// host's to end on; what happens on any other (a harness's, a benchmark's) goes to the handler
// that was there before.
Display* gDisplay = nullptr;
XIOErrorHandler gOtherIO = nullptr;
XErrorHandler gOther = nullptr;
DisplayLost gLost;
std::string gLostLine;  // made while the connection still answers

int displayGone(Display* d) {
  if (d != gDisplay && gOtherIO != nullptr) return gOtherIO(d);
  if (gLost) gLost(gLostLine);
  // `lost` came back, or there was none: the line, and the end. _exit, not exit: the
  // destructors of the program's statics would meet threads still running.
  const std::string line = "propaideia: " + gLostLine + "\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(2);
}

// A request the server refused: the window destroyed by another program, say. Xlib's default
// (which SDL's own handler hands every error on to) would print to the quiet standard error and
// call exit(), as for a lost server; the program ends the same way, with what the server said.
int requestRefused(Display* d, XErrorEvent* e) {
  if (d != gDisplay) return gOther != nullptr ? gOther(d, e) : 0;
  char text[256] = "";
  xlib()->getErrorText(d, e->error_code, text, sizeof text);
  gLostLine = l10n::fill(_("the display refused the window's request: %s"), {text});
  return displayGone(d);
}

// ---- Properties of the root window --------------------------------------------------------------

// Set while a property is read of a window that may be gone: the error it raises is expected, and
// must not reach SDL's handler, which ends the program for it.
bool gFailed = false;
int noteError(Display*, XErrorEvent*) {
  gFailed = true;
  return 0;
}

// The 32-bit items of property `name` of `w` (window ids, atoms); empty when it is not there or
// cannot be read.
std::vector<unsigned long> property(const Xlib& x, Display* d, ::Window w, const char* name) {
  std::vector<unsigned long> items;
  const Atom atom = x.internAtom(d, name, True);
  if (atom == None) return items;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gFailed = false;
  const auto before = x.setErrorHandler(noteError);
  const int rc = x.getWindowProperty(d, w, atom, 0, 4096, False, AnyPropertyType, &type, &format,
                                     &count, &after, &data);
  x.sync(d, False);  // any error of the request arrives before the handler is given back
  x.setErrorHandler(before);
  if (rc == Success && !gFailed && data != nullptr && format == 32) {
    // Xlib hands 32-bit items over as longs.
    const auto* p = reinterpret_cast<const unsigned long*>(data);
    items.assign(p, p + count);
  }
  if (data != nullptr) x.free(data);
  return items;
}

}  // namespace

void onDisplayLost(const SdlVideo& sdl, SDL_Window* window, DisplayLost lost) {
  Display* d = displayOf(sdl, window);
  const Xlib* x = xlib();
  if (d == nullptr || x == nullptr) return;
  const char* name = x->displayString(d);
  gLostLine =
      l10n::fill(_("the connection to the display %s was lost"), {name != nullptr ? name : ""});
  gLost = std::move(lost);
  gDisplay = d;
  // Installed once for the process, as a second window host of the same process finds them.
  if (const XIOErrorHandler before = x->setIOErrorHandler(displayGone); before != displayGone)
    gOtherIO = before;
  if (const XErrorHandler before = x->setErrorHandler(requestRefused); before != requestRefused)
    gOther = before;
}

bool mapWithin(const SdlVideo& sdl, SDL_Window* window, int timeoutMs) {
  ::Window w = 0;
  Display* d = displayOf(sdl, window, &w);
  const Xlib* x = xlib();
  if (d == nullptr || x == nullptr) return true;
  x->mapRaised(d, w);
  // Asked again every few milliseconds: a round trip each, and no event taken from SDL's queue.
  for (int waited = 0;; waited += 5) {
    XWindowAttributes a{};
    if (x->getWindowAttributes(d, w, &a) != 0 && a.map_state != IsUnmapped) return true;
    if (waited >= timeoutMs) return false;
    ::usleep(5000);
  }
}

bool managerTakesFullScreen(const SdlVideo& sdl, SDL_Window* window) {
  Display* d = displayOf(sdl, window);
  const Xlib* x = xlib();
  if (d == nullptr || x == nullptr) return true;
  const ::Window root = DefaultRootWindow(d);
  // A running manager names a window of its own on the root window, and the same window on
  // itself; the first alone may be left over from a manager that has gone.
  const std::vector<unsigned long> check = property(*x, d, root, "_NET_SUPPORTING_WM_CHECK");
  if (check.size() != 1) return false;
  const std::vector<unsigned long> self = property(*x, d, check[0], "_NET_SUPPORTING_WM_CHECK");
  if (self.size() != 1 || self[0] != check[0]) return false;
  const Atom full = x->internAtom(d, "_NET_WM_STATE_FULLSCREEN", True);
  if (full == None) return false;
  for (const unsigned long a : property(*x, d, root, "_NET_SUPPORTED"))
    if (a == full) return true;
  return false;
}

#else

void onDisplayLost(const SdlVideo&, SDL_Window*, DisplayLost) {}
bool mapWithin(const SdlVideo&, SDL_Window*, int) { return true; }
bool managerTakesFullScreen(const SdlVideo&, SDL_Window*) { return true; }

#endif

}  // namespace pp::window
