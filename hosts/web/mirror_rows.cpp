/*
 * Compares the screen's characters with a kept copy, row by row; differs only looks, while take
 * also updates the copy, so taking an unchanged screen again gives 0.
 */
#include "hosts/web/mirror_rows.hpp"

namespace pp::web {

bool MirrorRows::rowDiffers(const Screen& screen, int index) const {
  const Cell* cells = screen.cells.data() + index * kCols;
  const std::uint8_t* taken = chars_.data() + index * kCols;
  for (int c = 0; c < kCols; ++c)
    if (cells[c].ch != taken[c]) return true;
  return false;
}

bool MirrorRows::differs(const Screen& screen) const {
  if (!valid_) return true;
  for (int r = 0; r < kMirrorRows; ++r)
    if (rowDiffers(screen, r)) return true;
  return false;
}

std::uint32_t MirrorRows::take(const Screen& screen) {
  std::uint32_t rows = 0;
  for (int r = 0; r < kMirrorRows; ++r) {
    if (valid_ && !rowDiffers(screen, r)) continue;
    // Index 0 is row 1, so changes in rows 1 and 3 alone give 1 | 4 = 5.
    rows |= 1u << r;
    const Cell* cells = screen.cells.data() + r * kCols;
    std::uint8_t* taken = chars_.data() + r * kCols;
    for (int c = 0; c < kCols; ++c) taken[c] = cells[c].ch;
  }
  valid_ = true;
  return rows;
}

}  // namespace pp::web
