// SDL2's video, loaded when the window opens rather than linked (hosts/desktop/sdl_library.hpp):
// the window host calls SDL only through this table.
#pragma once

#include <SDL.h>

#include <string>

#include "hosts/desktop/sdl_library.hpp"

// Declared by SDL_syswm.h, which brings Xlib's macros along; only gpu_probe.cpp includes it.
struct SDL_SysWMinfo;

namespace pp::window {

// Every SDL function the window host calls.
// A list of X-macro calls, laid out by hand: clang-format cannot lay one out the same way twice.
// clang-format off
#define PP_SDL_VIDEO_FUNCTIONS(X)                                                               \
  X(SDL_ConvertPixels) X(SDL_CreateRGBSurfaceWithFormatFrom) X(SDL_CreateRenderer)              \
  X(SDL_CreateTexture) X(SDL_CreateWindow) X(SDL_DestroyRenderer) X(SDL_DestroyTexture)         \
  X(SDL_DestroyWindow) X(SDL_FreeSurface) X(SDL_GL_LoadLibrary)                               \
  X(SDL_GetCurrentVideoDriver)                                                                  \
  X(SDL_GetDisplayBounds) X(SDL_GetDisplayUsableBounds) X(SDL_GetError) X(SDL_GetHint)          \
  X(SDL_GetRendererInfo) X(SDL_GetWindowDisplayIndex) X(SDL_GetWindowFlags)                     \
  X(SDL_GetWindowPixelFormat) X(SDL_GetWindowPosition) X(SDL_GetWindowSize)                     \
  X(SDL_LockTexture)                                                                            \
  X(SDL_InitSubSystem) X(SDL_PollEvent) X(SDL_PushEvent) X(SDL_RegisterEvents)                  \
  X(SDL_RenderClear) X(SDL_RenderCopy) X(SDL_RenderPresent) X(SDL_RenderSetIntegerScale)        \
  X(SDL_RenderSetLogicalSize) X(SDL_SetHint) X(SDL_SetRenderDrawColor)                          \
  X(SDL_SetTextureBlendMode) X(SDL_SetWindowFullscreen) X(SDL_SetWindowIcon)                    \
  X(SDL_SetWindowMinimumSize) X(SDL_SetWindowPosition) X(SDL_SetWindowSize) X(SDL_ShowWindow)   \
  X(SDL_StartTextInput) X(SDL_StopTextInput) X(SDL_UnlockTexture) X(SDL_WaitEventTimeout)       \
  X(SDL_getenv)
// clang-format on

struct SdlVideo {
  PP_SDL_VIDEO_FUNCTIONS(PP_SDL_MEMBER)
  SDL_bool (*SDL_GetWindowWMInfo)(SDL_Window*, SDL_SysWMinfo*) = nullptr;
};

// The functions, looked up once for the process; nullptr with `why` set when the library or a
// function is missing.
const SdlVideo* sdlVideo(std::string& why);

// SDL's last error, or words for none.
std::string sdlError(const SdlVideo& sdl);

}  // namespace pp::window
