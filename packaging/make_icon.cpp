// make_icon: the program's icon at one size, drawn at build time from the text screen's own
// glyphs and palette, as a PNG file.
//
//   make_icon SIZE OUT.png
//
// The icon is a piece of the colour text screen: cells of 8 x 16 pixels (the ninth column left
// out, so that the cells tile a square), each a glyph in a foreground colour on a background
// colour. Below 32 pixels it is one cell, the "Π" of the title; from 32 up, a sum in two rows of
// three cells, "3x4" over "=12". The picture is scaled by the largest whole factor that fits,
// pixel for pixel, and centred on a square of the background colour.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "hosts/shared/font.hpp"
#include "hosts/shared/palette.hpp"
#include "hosts/shared/png.hpp"

namespace {

// ---- The picture ----------------------------------------------------------------------------

struct IconCell {
  std::uint8_t code;  // code page 737
  int fg;             // colour numbers 0 to 15
};

constexpr int kBackground = 1;  // blue, the background of the program's quiz heading
constexpr int kWhite = 15, kYellow = 14, kGreen = 10;

// A design: rows of cells, all rows of one length.
struct Design {
  std::vector<std::vector<IconCell>> rows;
  int width() const { return static_cast<int>(rows.front().size()) * pp::font::kGlyphWidth; }
  int height() const { return static_cast<int>(rows.size()) * pp::font::kGlyphHeight; }
};

// The design for an icon of `size` pixels: the largest that fits at least once.
Design designFor(int size) {
  if (size < 32) return {{{{0x8F, kYellow}}}};  // Π
  return {{{{'3', kWhite}, {'x', kYellow}, {'4', kWhite}},
           {{'=', kYellow}, {'1', kGreen}, {'2', kGreen}}}};
}

// One pixel in the PNG writer's layout: bytes R, G, B, A in memory.
std::uint32_t pixelOf(int colour) {
  const pp::Rgb c = pp::kPalette[static_cast<std::size_t>(colour)];
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                 static_cast<std::uint8_t>(c.b), 255};
  std::uint32_t p;
  std::memcpy(&p, bytes, sizeof p);
  return p;
}

// The icon's pixels, `size` x `size`, row by row from the top.
std::vector<std::uint32_t> drawIcon(int size) {
  const Design d = designFor(size);
  const int scale = std::min(size / d.width(), size / d.height());
  const int left = (size - d.width() * scale) / 2, top = (size - d.height() * scale) / 2;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size, pixelOf(kBackground));
  for (int y = 0; y < d.height() * scale; ++y) {
    const int row = y / scale / pp::font::kGlyphHeight, line = y / scale % pp::font::kGlyphHeight;
    for (int x = 0; x < d.width() * scale; ++x) {
      const IconCell& cell = d.rows[row][x / scale / pp::font::kGlyphWidth];
      const int bit = x / scale % pp::font::kGlyphWidth;
      const std::uint8_t bits = pp::font::kGlyphs[cell.code][static_cast<std::size_t>(line)];
      if ((bits >> (7 - bit)) & 1)
        pixels[static_cast<std::size_t>(top + y) * size + left + x] = pixelOf(cell.fg);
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
