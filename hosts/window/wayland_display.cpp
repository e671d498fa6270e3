#include "hosts/window/wayland_display.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstdlib>

#include "hosts/window/sdl_video.hpp"
#include "l10n/l10n.hpp"

namespace pp::window {

namespace {

#if defined(SDL_VIDEO_DRIVER_WAYLAND)

// The compositor's connection of `window`, or nullptr off Wayland.
wl_display* displayOf(const SdlVideo& sdl, SDL_Window* window) {
  if (sdl.SDL_GetWindowWMInfo == nullptr || window == nullptr) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (sdl.SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND)
    return nullptr;
  return info.info.wl.display;
}

#else

void* displayOf(const SdlVideo&, SDL_Window*) { return nullptr; }

#endif

}  // namespace

bool onWayland(const SdlVideo& sdl, SDL_Window* window) {
  return displayOf(sdl, window) != nullptr;
}

std::string waylandLost(const SdlVideo& sdl, SDL_Window* window) {
  auto* display = displayOf(sdl, window);
  if (display == nullptr) return {};
  // SDL has loaded the library already; this only finds it.
  void* lib = ::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (lib == nullptr) return {};
  using GetError = int (*)(void*);
  const auto getError = reinterpret_cast<GetError>(::dlsym(lib, "wl_display_get_error"));
  const int error = getError != nullptr ? getError(display) : 0;
  ::dlclose(lib);
  if (error == 0) return {};
  // The compositor's name as libwayland-client takes it: WAYLAND_DISPLAY, "wayland-0" without.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return l10n::fill(_("the connection to the display %s was lost"),
                    {name != nullptr && *name != '\0' ? name : "wayland-0"});
}

}  // namespace pp::window
