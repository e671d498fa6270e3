// Draws a sample screen through the rasteriser and writes it as a PNG, to look at:
//
//   build/tools/raster_demo OUT.png [off]
//
// Greek text, line graphics, the sixteen colours on the eight backgrounds, a blinking word and
// the block cursor; "off" draws the blink's and the cursor's "off" phase.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "console/cp737.hpp"
#include "hosts/shared/raster.hpp"
#include "tools/png.hpp"

using namespace pp;

namespace {

// Writes a code page 737 text into the screen's cells from (r, c) on, in one attribute.
void put(Screen& s, int r, int c, std::string_view text, int attr) {
  for (const char ch : text)
    if (c <= kCols) s.at(r, c++) = {static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(attr)};
}

Screen sample() {
  Screen s;
  for (auto& cell : s.cells) cell = {' ', 0x17};  // grey on blue
  // A double frame with a title, and a single-line box inside it.
  put(s, 2, 10, "\xC9" + std::string(60, '\xCD') + "\xBB", 0x1E);
  for (int r = 3; r <= 21; ++r) {
    put(s, r, 10, "\xBA", 0x1E);
    put(s, r, 71, "\xBA", 0x1E);
  }
  put(s, 22, 10, "\xC8" + std::string(60, '\xCD') + "\xBC", 0x1E);
  put(s, 3, 33, "Π Ρ Ο Π Α Ι Δ Ε Ι Α"_cp, 0x1F);
  put(s, 5, 14, "1. Ο πίνακας του πολλαπλασιασμού"_cp, 0x1B);
  put(s, 6, 14, std::string("2. Η σκάλα: "_cp) + "\x18 \x19 \x1B \x1A", 0x1B);
  put(s, 7, 14, "3. Ερωτήσεις, ώρα για σκέψη ±≥≤÷≈°√²"_cp, 0x1B);
  put(s, 8, 14, "4. Λογαριασμοί: 12 x 12 = 144"_cp, 0x1B);
  put(s, 10, 14, "┌────┬────┐"_cp, 0x1A);
  put(s, 11, 14, "│ 7  │ 56 │"_cp, 0x1A);
  put(s, 12, 14, "├────┼────┤"_cp, 0x1A);
  put(s, 13, 14, "│ ░▒▓│█▄▌▐│"_cp, 0x1A);
  put(s, 14, 14, "└────┴────┘"_cp, 0x1A);
  // The glyphs of codes 1 to 31 and 127, which no text reaches as characters.
  for (int code = 1; code < 32; ++code) put(s, 11, 29 + code, std::string(1, char(code)), 0x1F);
  put(s, 11, 61, "\x7F", 0x1F);
  // The sixteen foregrounds on each of the eight backgrounds, as half blocks.
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg)
      put(s, 15 + bg % 4, 30 + (bg / 4) * 20 + fg, "\xDC", fg | bg << 4);  // ▄
  put(s, 20, 14, "Διάλεξε:"_cp, 0x8E);                                     // blinking yellow
  put(s, 20, 23, "_", 0x1F);
  s.row = 20;
  s.col = 24;
  s.cursorVisible = true;
  s.cursorFirst = 0;
  s.cursorLast = 7;
  put(s, 24, 1, "αβγδεζηθικλμνξοπρσςτυφχψω άέήίϊόύϋώ ΆΈΉΊΌΎΏ"_cp, 0x07);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: raster_demo OUT.png [off]\n");
    return 2;
  }
  const bool off = argc > 2 && std::string_view(argv[2]) == "off";
  const auto frame = raster::render(sample(), {.blinkOn = !off, .cursorOn = !off});
  const auto png = png::encode(frame, raster::kWidth, raster::kHeight);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  out.close();  // what is still buffered fails here, if anywhere
  return out ? 0 : 1;
}
