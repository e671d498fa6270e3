// What the window needs to know of a Wayland compositor that SDL does not tell: that the
// connection to it has broken. SDL then only asks to quit, as if the player had closed the
// window; the program must instead say that the display went away.
//
// libwayland-client is reached through the library SDL has already loaded (never linked), and
// only while the window is on Wayland; on any other window system these answer "no".
#pragma once

#include <string>

struct SDL_Window;

namespace pp::window {

struct SdlVideo;

// Whether `window` is on a Wayland compositor (SDL's Wayland video driver).
bool onWayland(const SdlVideo& sdl, SDL_Window* window);

// True when SDL is about to take a Wayland compositor (no X display, or SDL_VIDEODRIVER asks for
// Wayland) that offers no seat: no keyboard, nothing to play with, and SDL 2.26's Wayland driver
// crashes as it starts there. Asked before SDL's video starts; false when unsure.
bool waylandWithoutSeat();

// One line saying the connection to the compositor of `window` is broken, or empty while it
// holds (and off Wayland).
std::string waylandLost(const SdlVideo& sdl, SDL_Window* window);

}  // namespace pp::window
