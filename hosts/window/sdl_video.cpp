#include "hosts/window/sdl_video.hpp"

#include <dlfcn.h>

#include <type_traits>

namespace pp::window {

namespace {

// The run-time name every SDL2 release keeps on Linux.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

}  // namespace

const SdlVideo* sdlVideo(std::string& why) {
  static std::string failure;
  static const SdlVideo* const api = []() -> const SdlVideo* {
    void* lib = ::dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      const char* e = ::dlerror();
      failure = e != nullptr ? e : "the SDL2 library could not be loaded";
      return nullptr;
    }
    static SdlVideo found;
    const auto get = [&](auto& fn, const char* name) {
      void* p = ::dlsym(lib, name);
      if (p == nullptr && failure.empty()) failure = std::string("SDL2 lacks ") + name;
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(p);
    };
#define PP_SDL_LOOK_UP(name) get(found.name, #name);
    PP_SDL_VIDEO_FUNCTIONS(PP_SDL_LOOK_UP)
    PP_SDL_LOOK_UP(SDL_GetWindowWMInfo)
#undef PP_SDL_LOOK_UP
    return failure.empty() ? &found : nullptr;
  }();
  if (api == nullptr) why = failure;
  return api;
}

}  // namespace pp::window
