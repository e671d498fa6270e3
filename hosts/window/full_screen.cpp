// The window host's full screen: F11 and Alt+Enter.
//
// Where a window manager takes windows full screen, SDL asks it to. Where none does (a kiosk, a
// bare X session), SDL's full screen would still take the window's size to be the display's
// while the window itself stays as it was, and the picture would be laid out for a size it does
// not have: offset, and cut at the window's edges. There the host covers the display itself,
// moving and sizing the window, which an X server without a manager does at once, and puts it
// back where it was on the next toggle.
#include <SDL.h>

#include "hosts/window/sdl_video.hpp"
#include "hosts/window/window_host.hpp"
#include "hosts/window/x_display.hpp"

namespace pp {

void WindowHost::toggleFullScreen() {
  stale_ = true;
  if (coversDisplay_) {
    coversDisplay_ = false;
    sdl_->SDL_SetWindowSize(window_, windowedW_, windowedH_);
    sdl_->SDL_SetWindowPosition(window_, windowedX_, windowedY_);
    return;
  }
  if ((sdl_->SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    sdl_->SDL_SetWindowFullscreen(window_, 0);
    return;
  }
  if (window::managerTakesFullScreen(*sdl_, window_)) {
    sdl_->SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  // No display to cover known: the window stays as it is, its picture whole.
  const int display = sdl_->SDL_GetWindowDisplayIndex(window_);
  SDL_Rect bounds{};
  if (display < 0 || sdl_->SDL_GetDisplayBounds(display, &bounds) != 0) return;
  sdl_->SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
  sdl_->SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
  sdl_->SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  sdl_->SDL_SetWindowSize(window_, bounds.w, bounds.h);
  coversDisplay_ = true;
}

}  // namespace pp
