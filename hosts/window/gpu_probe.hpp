// Whether a window's display can give GL a GPU at all, asked before any GL driver is loaded.
#pragma once

struct SDL_Window;

namespace pp::window {

struct SdlVideo;

// True when `window` is on an X server that offers no way to a GPU: none of DRI2, DRI3 (Mesa's
// drivers) or NV-GLX (NVIDIA's). A virtual frame buffer and most remote desktops are such
// servers; GL there is a software rasteriser, which costs far more than SDL's software renderer
// for the same pixels, and some 65 MiB and a thread a core just to start. False when unsure
// (another window system, no answer): the accelerated renderer is tried then.
bool x11WithoutGpu(const SdlVideo& sdl, SDL_Window* window);

}  // namespace pp::window
