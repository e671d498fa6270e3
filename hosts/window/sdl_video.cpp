/*
 * Fills the window host's table of SDL functions and puts SDL's errors into words.
 */
#include "hosts/window/sdl_video.hpp"

#include "l10n/l10n.hpp"

namespace pp::window {

namespace {

void fill(void* lib, SdlVideo& table, std::string& failure) {
  PP_SDL_VIDEO_FUNCTIONS(PP_SDL_LOOK_UP)
  PP_SDL_LOOK_UP(SDL_GetWindowWMInfo)
}

}  // namespace

const SdlVideo* sdlVideo(std::string& why) { return sdl::table<SdlVideo>(why, fill); }

std::string sdlError(const SdlVideo& sdl) {
  const char* e = sdl.SDL_GetError();
  // With no error set, SDL gives an empty string, not null.
  return e != nullptr && *e != '\0' ? e : _("no reason given");
}

}  // namespace pp::window
