/*
 * Fills a square with the background colour, then sets the pixels under one enlarged font glyph to
 * the foreground.
 */
#include "hosts/shared/icon.hpp"

#include <algorithm>

#include "hosts/shared/font.hpp"
#include "hosts/shared/raster.hpp"

namespace pp::icon {

namespace {
constexpr std::uint8_t kCode = 0x8F;              // Π in code page 737
constexpr int kForeground = 14, kBackground = 1;  // yellow on blue
}  // namespace

std::vector<std::uint32_t> draw(int size) {
  constexpr int kWidth = font::kGlyphWidth, kHeight = font::kGlyphHeight;
  // Height is the tighter limit: size 48 gives min(6, 3) = 3, a glyph of 24 x 48 pixels.
  const int scale = std::max(1, std::min(size / kWidth, size / kHeight));
  // An odd remainder leaves its extra pixel at the right or bottom: size 33 has 8 columns left, 9
  // right.
  const int left = (size - kWidth * scale) / 2, top = (size - kHeight * scale) / 2;
  const std::uint32_t ink = raster::colourPixel(kForeground);
  const std::uint32_t paper = raster::colourPixel(kBackground);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size),
                                    paper);
  for (int y = 0; y < kHeight * scale && top + y < size; ++y) {
    // Dividing by the scale repeats each glyph row: at scale 3, y 0 to 2 read row 0.
    const std::uint8_t bits = font::kGlyphs[kCode][static_cast<std::size_t>(y / scale)];
    for (int x = 0; x < kWidth * scale && left + x < size; ++x)
      if ((bits >> (7 - x / scale)) & 1)  // bit 7 is the leftmost pixel
        pixels[static_cast<std::size_t>(top + y) * static_cast<std::size_t>(size) +
               static_cast<std::size_t>(left + x)] = ink;
  }
  return pixels;
}

}  // namespace pp::icon
