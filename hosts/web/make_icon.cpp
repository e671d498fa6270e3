// Draws the page's icons from the glyph table: "3x4" over "=12" in the menu's colours, two rows
// of three cells, centred on a square and scaled by whole pixels.
//
//   make_icon SIZE OUT.png     (SIZE a multiple of 32: 192, 512)
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/screen.hpp"
#include "hosts/shared/png.hpp"
#include "hosts/shared/raster.hpp"

namespace {

constexpr int kBlue = 1, kYellow = 14, kWhite = 15;
constexpr int kSide = 32;  // the square, in screen pixels: 3 cells of 9 and 2 rows of 16

void put(pp::Screen& s, int row, std::string_view text, int fg) {
  int col = 1;
  for (char c : text)
    s.at(row, col++) = pp::Cell{static_cast<std::uint8_t>(c),
                                static_cast<std::uint8_t>(fg | kBlue << 4)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[1]) <= 0 || std::atoi(argv[1]) % kSide != 0) {
    std::fprintf(stderr, "usage: make_icon SIZE OUT.png  (SIZE a multiple of %d)\n", kSide);
    return 2;
  }
  const int size = std::atoi(argv[1]), scale = size / kSide;

  pp::Screen screen;
  put(screen, 1, "3x4", kYellow);
  put(screen, 2, "=12", kWhite);
  const std::vector<std::uint32_t> frame = pp::raster::render(screen, {});

  // The 27 x 32 pixels of the cells, with the blue around them to make a square.
  const int cellsWidth = 3 * pp::raster::kCellWidth, margin = (kSide - cellsWidth) / 2;
  const std::uint32_t blue = pp::raster::colourPixel(kBlue);
  std::vector<std::uint32_t> icon(static_cast<std::size_t>(size) * size, blue);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int sx = x / scale - margin, sy = y / scale;
      if (sx >= 0 && sx < cellsWidth)
        icon[static_cast<std::size_t>(y) * size + x] =
            frame[static_cast<std::size_t>(sy) * pp::raster::kWidth + sx];
    }

  const std::vector<std::uint8_t> file = pp::png::encode(icon, size, size);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
