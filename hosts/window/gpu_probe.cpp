// Apart from the rest of the window host: SDL's window-system header brings in Xlib, whose
// macros (KeyPress, None, Window...) must not meet the program's own names.
#include "hosts/window/gpu_probe.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "hosts/window/sdl_video.hpp"

namespace pp::window {

bool x11WithoutGpu(const SdlVideo& sdl, SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (sdl.SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return false;
  // SDL has loaded Xlib already; this only finds it.
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (xlib == nullptr) return false;
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  const auto query = reinterpret_cast<QueryExtension>(::dlsym(xlib, "XQueryExtension"));
  bool gpu = query == nullptr;  // unsure: as if there were one
  for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (!gpu && query(info.info.x11.display, name, &opcode, &event, &error) != 0) gpu = true;
  }
  ::dlclose(xlib);
  return !gpu;
#else
  (void)sdl;
  (void)window;
  return false;
#endif
}

}  // namespace pp::window
