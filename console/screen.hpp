// The text screen as the console model holds it: 25 rows of 80 cells, a cursor and its shape.
// Hosts read it to show it; only the console's own operations write it.
#pragma once

#include <array>
#include <cstdint>

namespace pp {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

// One cell: a code page 737 character and an IBM PC text attribute (bits 0-3 foreground,
// bits 4-6 background, bit 7 blink).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Screen {
  std::array<Cell, kRows * kCols> cells{};
  int row = 1;  // cursor, 1-based
  int col = 1;
  bool cursorVisible = false;  // hidden from start-up on
  int cursorFirst = 6;         // the scan lines the cursor covers in its cell (0 is the top)
  int cursorLast = 7;

  friend bool operator==(const Screen&, const Screen&) = default;

  Cell& at(int r, int c) { return cells[static_cast<std::size_t>((r - 1) * kCols + (c - 1))]; }
  const Cell& at(int r, int c) const {
    return cells[static_cast<std::size_t>((r - 1) * kCols + (c - 1))];
  }
};

inline int foregroundOf(std::uint8_t attr) { return attr & 0x0F; }
inline int backgroundOf(std::uint8_t attr) { return (attr >> 4) & 0x07; }
inline bool blinks(std::uint8_t attr) { return (attr & 0x80) != 0; }

}  // namespace pp
