// What the window needs to know of an X display that SDL does not tell: that the server has gone
// away, and whether a window manager is there to take a window full screen.
//
// Xlib is reached through the library SDL has already loaded (never linked), and only while the
// window is on X11; on any other window system these do nothing and answer "unknown".
#pragma once

#include <functional>
#include <string>

struct SDL_Window;

namespace pp::window {

struct SdlVideo;

// What to do when the X server is gone: given one line saying so, it must end the process and
// never return (Xlib cannot go on, nor can anything call it again). Called on the thread whose
// Xlib call found the connection broken, the program's own.
using DisplayLost = std::function<void(const std::string& why)>;

// From here on, a broken connection to the X server of `window`, or a request of the window's
// that the server refuses (the window destroyed by another program), calls `lost` instead of
// Xlib's default, which prints to a standard error the program keeps quiet and calls exit(),
// whose destructors then abort on the threads still running. Should `lost` return, the line
// goes to standard error and the process ends with status 2. Does nothing off X11.
void onDisplayLost(const SdlVideo& sdl, SDL_Window* window, DisplayLost lost);

// Maps `window` and waits up to `timeoutMs` for it to show; false when it never does. SDL's own
// showing waits for that without end: a window manager that drops the request (one still
// starting, say) would hold the program before its first frame for good, deaf to the break
// signals. Once this is true SDL's showing finds the window mapped and does not wait. True at
// once off X11.
bool mapWithin(const SdlVideo& sdl, SDL_Window* window, int timeoutMs);

// Whether a window manager runs on the display of `window` that takes windows full screen
// (EWMH's _NET_WM_STATE_FULLSCREEN). True off X11 and when unsure, where SDL's own full screen
// is the one to use.
bool managerTakesFullScreen(const SdlVideo& sdl, SDL_Window* window);

}  // namespace pp::window
