// The window host's drawing: SDL's renderer, accelerated where a GPU draws, else its software
// one, and the frames presented, only the region that changed.
#include <SDL.h>

#include <cstdint>
#include <string>

#include "hosts/window/sdl_video.hpp"
#include "hosts/window/window_host.hpp"
#include "l10n/l10n.hpp"

namespace pp {

// ---- The renderer -------------------------------------------------------------------------------

bool WindowHost::makeRenderer(bool software, std::string& error) {
  // No vertical sync: a present must never hold the program up, and frames come only when
  // something changed.
  renderer_ = sdl_->SDL_CreateRenderer(window_, -1,
                                       software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED);
  if (renderer_ == nullptr) {
    error = window::sdlError(*sdl_);
    return false;
  }
  software_ = rendererName() == "software";
  if (sdl_->SDL_RenderSetLogicalSize(renderer_, raster::kWidth, raster::kHeight) != 0 ||
      sdl_->SDL_RenderSetIntegerScale(renderer_, SDL_TRUE) != 0) {
    error = window::sdlError(*sdl_);
    return false;
  }
  // The texture in the window's own format where the renderer takes it, so that presenting is
  // a plain scaled copy. The painter draws into it in that format.
  Uint32 textureFormat = 0;
  const Uint32 formats[] = {sdl_->SDL_GetWindowPixelFormat(window_), SDL_PIXELFORMAT_ARGB8888,
                            SDL_PIXELFORMAT_RGBA32};
  for (const Uint32 format : formats) {
    if (SDL_BYTESPERPIXEL(format) != 4 || SDL_ISPIXELFORMAT_INDEXED(format)) continue;
    texture_ = sdl_->SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING,
                                       raster::kWidth, raster::kHeight);
    if (texture_ != nullptr) {
      textureFormat = format;
      break;
    }
  }
  if (texture_ == nullptr) {
    error = l10n::fill(_("no texture: %s"), {window::sdlError(*sdl_)});
    return false;
  }
  // The 16 colours' values in the texture's format, worked out once by SDL's own conversion.
  const raster::Colours standard = raster::standardColours();
  raster::Colours colours{};
  if (sdl_->SDL_ConvertPixels(16, 1, SDL_PIXELFORMAT_RGBA32, standard.data(), 16 * 4, textureFormat,
                              colours.data(), 16 * 4) != 0) {
    error = l10n::fill(_("no texture: %s"), {window::sdlError(*sdl_)});
    return false;
  }
  painter_.setColours(colours);
  // A format with alpha would be blended by default; the frame is opaque, and copied as it is.
  sdl_->SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  painter_.invalidate();
  stale_ = true;
  return true;
}

bool WindowHost::rendererChosenByUser() const {
  const char* hint = sdl_->SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  return hint != nullptr && *hint != '\0';
}

void WindowHost::dropRenderer() {
  if (texture_ != nullptr) sdl_->SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) sdl_->SDL_DestroyRenderer(renderer_);
  texture_ = nullptr;
  renderer_ = nullptr;
}

std::string WindowHost::rendererName() const {
  SDL_RendererInfo info{};
  if (renderer_ == nullptr || sdl_->SDL_GetRendererInfo(renderer_, &info) != 0) return "none";
  return info.name;
}

// ---- The display --------------------------------------------------------------------------------

void WindowHost::present() {
  if (screen_ == nullptr || hidden_ || renderer_ == nullptr) return;
  const auto phase = raster::phaseAt(static_cast<std::int64_t>(clock().monoNs()));
  const raster::Rect r = painter_.plan(*screen_, phase);
  if (!r.empty()) {
    // The changed region's pixels, to write. The software renderer's texture is a surface of
    // its own, which keeps what was drawn into it: only the changed cells are drawn. A GPU
    // renderer's locked pixels are a buffer to upload, which holds nothing certain: every cell
    // of the region is drawn, from the looks the painter keeps.
    const SDL_Rect rect{r.x, r.y, r.w, r.h};
    void* pixels = nullptr;
    int pitch = 0;
    if (sdl_->SDL_LockTexture(texture_, &rect, &pixels, &pitch) == 0) {
      painter_.draw({static_cast<std::uint32_t*>(pixels), pitch / 4, r}, !software_);
      sdl_->SDL_UnlockTexture(texture_);
      changed_ = raster::unite(changed_, r);
    } else {
      painter_.invalidate();  // the cells planned were not drawn: all of them, next time
    }
  }
  if (!stale_ && changed_.empty()) return;
  if (stale_ || !software_) {
    // A GPU's back buffer holds nothing certain after a present: the whole window is drawn.
    sdl_->SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl_->SDL_RenderClear(renderer_);
    sdl_->SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  } else {
    // The software renderer draws into the window's one surface, which keeps what it shows
    // until the window is resized or exposed (both make the frame stale): only the changed
    // region is copied again. That keeps a blinking word from costing a whole frame.
    const SDL_Rect rect{changed_.x, changed_.y, changed_.w, changed_.h};
    sdl_->SDL_RenderCopy(renderer_, texture_, &rect, &rect);
  }
  sdl_->SDL_RenderPresent(renderer_);
  stale_ = false;
  changed_ = {};
}

bool WindowHost::visible() const { return !hidden_ && renderer_ != nullptr; }

}  // namespace pp
