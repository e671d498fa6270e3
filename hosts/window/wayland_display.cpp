/*
 * Tells whether a compositor lacks a seat, whether a window is on Wayland and whether its
 * connection has broken. The seat is looked for before SDL's video starts, over a short connection
 * of its own that listens to what the compositor announces. The other two answers go through
 * displayOf, which takes the connection out of SDL's window info and gives null off Wayland; that
 * connection is SDL's, so it is only read here, not closed. Where the library, a symbol or a
 * connection cannot be had, the answer is "no" or an empty line.
 */
#include "hosts/window/wayland_display.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hosts/window/sdl_video.hpp"
#include "l10n/l10n.hpp"

namespace pp::window {

namespace {

#if defined(SDL_VIDEO_DRIVER_WAYLAND)

// The compositor's connection of `window`, or nullptr off Wayland.
wl_display* displayOf(const SdlVideo& sdl, SDL_Window* window) {
  if (sdl.SDL_GetWindowWMInfo == nullptr || window == nullptr) return nullptr;
  SDL_SysWMinfo info;
  // SDL goes by the version it finds in the struct, so this must be set before the call.
  SDL_VERSION(&info.version);
  if (sdl.SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND)
    return nullptr;
  return info.info.wl.display;
}

#else

// With no Wayland driver in SDL's build, the null makes onWayland false and waylandLost empty.
void* displayOf(const SdlVideo&, SDL_Window*) { return nullptr; }

#endif

}  // namespace

bool waylandWithoutSeat() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const char* x = std::getenv("DISPLAY");
  // A non-empty SDL_VIDEODRIVER decides alone, by its first seven characters: "wayland,x11" counts
  // as Wayland, "x11" does not, even with DISPLAY unset. Without it, an unset or empty DISPLAY
  // means Wayland.
  const bool wayland = asked != nullptr && *asked != '\0' ? std::strncmp(asked, "wayland", 7) == 0
                                                          : x == nullptr || *x == '\0';
  if (!wayland) return false;
  // The registry asked once, through the library SDL would load itself, its protocol calls made
  // by hand (the header's inline ones would need it linked).
  void* lib = ::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return false;
  struct Proxy;
  using Connect = Proxy* (*)(const char*);
  using Disconnect = void (*)(Proxy*);
  using Roundtrip = int (*)(Proxy*);
  using Marshal = Proxy* (*)(Proxy*, std::uint32_t, const void*, std::uint32_t, std::uint32_t, ...);
  using AddListener = int (*)(Proxy*, void (**)(void), void*);
  using Destroy = void (*)(Proxy*);
  using Version = std::uint32_t (*)(Proxy*);
  const auto connect = reinterpret_cast<Connect>(::dlsym(lib, "wl_display_connect"));
  const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(lib, "wl_display_disconnect"));
  const auto roundtrip = reinterpret_cast<Roundtrip>(::dlsym(lib, "wl_display_roundtrip"));
  const auto marshal = reinterpret_cast<Marshal>(::dlsym(lib, "wl_proxy_marshal_flags"));
  const auto addListener = reinterpret_cast<AddListener>(::dlsym(lib, "wl_proxy_add_listener"));
  const auto destroy = reinterpret_cast<Destroy>(::dlsym(lib, "wl_proxy_destroy"));
  const auto version = reinterpret_cast<Version>(::dlsym(lib, "wl_proxy_get_version"));
  const void* registryInterface = ::dlsym(lib, "wl_registry_interface");
  bool seatless = false;
  // One missing symbol is enough to leave this null, and the answer is then false.
  Proxy* display = connect != nullptr && disconnect != nullptr && roundtrip != nullptr &&
                           marshal != nullptr && addListener != nullptr && destroy != nullptr &&
                           version != nullptr && registryInterface != nullptr
                       ? connect(nullptr)
                       : nullptr;
  if (display != nullptr) {
    // wl_display.get_registry is request 1; the registry's events: global, global_remove.
    constexpr std::uint32_t kGetRegistry = 1;
    Proxy* registry =
        marshal(display, kGetRegistry, registryInterface, version(display), 0, nullptr);
    bool seat = false;
    using Global = void (*)(void*, Proxy*, std::uint32_t, const char*, std::uint32_t);
    using GlobalRemove = void (*)(void*, Proxy*, std::uint32_t);
    static const Global global = [](void* data, Proxy*, std::uint32_t, const char* name,
                                    std::uint32_t) {
      if (std::strcmp(name, "wl_seat") == 0) *static_cast<bool*>(data) = true;
    };
    static const GlobalRemove removed = [](void*, Proxy*, std::uint32_t) {};
    // libwayland picks the handler by event number, so global must stand before global_remove. It
    // keeps a pointer to this table, not a copy, hence the static.
    static void (*listener[2])(void) = {reinterpret_cast<void (*)(void)>(global),
                                        reinterpret_cast<void (*)(void)>(removed)};
    // The compositor announces its globals before it answers the round trip, so `seat` is settled
    // once that returns. A failure leaves `seatless` false.
    if (registry != nullptr && addListener(registry, listener, &seat) == 0 &&
        roundtrip(display) >= 0)
      seatless = !seat;
    // The registry goes before its connection, and both before dlclose, since these functions live
    // in the library.
    if (registry != nullptr) destroy(registry);
    disconnect(display);
  }
  ::dlclose(lib);
  return seatless;
}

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
  // Stays 0 while the connection holds; a missing symbol counts as no error.
  const int error = getError != nullptr ? getError(display) : 0;
  ::dlclose(lib);
  if (error == 0) return {};
  // The compositor's name as libwayland-client takes it: WAYLAND_DISPLAY, "wayland-0" without.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return l10n::fill(_("the connection to the display %s was lost"),
                    {name != nullptr && *name != '\0' ? name : "wayland-0"});
}

}  // namespace pp::window
