#include "hosts/window/icon.hpp"

#include "hosts/shared/font.hpp"
#include "hosts/shared/raster.hpp"

namespace pp::window {

std::vector<std::uint32_t> iconPixels() {
  constexpr int kCode = 143;  // Π in code page 737
  constexpr int kZoom = 2;    // a glyph of 8 x 16 fills 16 x 32
  constexpr int kLeft = (kIconSize - font::kGlyphWidth * kZoom) / 2;
  const std::uint32_t ink = raster::colourPixel(14), paper = raster::colourPixel(1);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kIconSize * kIconSize), paper);
  const auto& glyph = font::kGlyphs[kCode];
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < font::kGlyphWidth * kZoom; ++x) {
      const std::uint8_t bits = glyph[static_cast<std::size_t>(y / kZoom)];
      if ((bits & (0x80 >> (x / kZoom))) != 0)
        pixels[static_cast<std::size_t>(y * kIconSize + kLeft + x)] = ink;
    }
  return pixels;
}

}  // namespace pp::window
