// make_icon: the program's icon at one size, drawn at build time from the text screen's own
// glyphs and palette, as a PNG file.
//
//   make_icon SIZE OUT.png
//
// The icon is one cell of the colour text screen: the capital Π of the title (for Προπαιδεία)
// in yellow on blue, as the window's own icon shows it. The 8 x 16 glyph is scaled by the
// largest whole factor that fits, pixel for pixel, and centred on a square of the background
// colour.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "hosts/shared/font.hpp"
#include "hosts/shared/png.hpp"
#include "hosts/shared/raster.hpp"

namespace {

// ---- The picture ----------------------------------------------------------------------------

constexpr std::uint8_t kCode = 0x8F;  // Π in code page 737
constexpr int kForeground = 14, kBackground = 1;  // yellow on blue

// The icon's pixels, `size` x `size`, row by row from the top.
std::vector<std::uint32_t> drawIcon(int size) {
  constexpr int kWidth = pp::font::kGlyphWidth, kHeight = pp::font::kGlyphHeight;
  const int scale = std::min(size / kWidth, size / kHeight);
  const int left = (size - kWidth * scale) / 2, top = (size - kHeight * scale) / 2;
  const std::uint32_t ink = pp::raster::colourPixel(kForeground);
  const std::uint32_t paper = pp::raster::colourPixel(kBackground);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size, paper);
  for (int y = 0; y < kHeight * scale; ++y) {
    const std::uint8_t bits = pp::font::kGlyphs[kCode][static_cast<std::size_t>(y / scale)];
    for (int x = 0; x < kWidth * scale; ++x) {
      if ((bits >> (7 - x / scale)) & 1)  // bit 7 is the leftmost pixel
        pixels[static_cast<std::size_t>(top + y) * size + left + x] = ink;
    }
  }
  return pixels;
}

}  // namespace

// Writes the icon of the size given to the file given; status 2 on a usage or write error.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icon SIZE OUT.png\n");
    return 2;
  }
  int size = 0;
  try {
    size = std::stoi(argv[1]);
  } catch (const std::exception&) {
  }
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "make_icon: the size must be 16 to 1024 pixels, not '%s'\n", argv[1]);
    return 2;
  }
  const std::vector<std::uint8_t> file = pp::png::encode(drawIcon(size), size, size);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 2;
  }
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0 || !written) {
    std::perror(argv[2]);
    std::remove(argv[2]);
    return 2;
  }
  return 0;
}
