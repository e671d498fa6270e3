// What a host last showed, cell by cell, so that only the cells that changed are sent again.
#pragma once

#include <array>
#include <cstddef>

#include "console/screen.hpp"

namespace pp {

class FrontBuffer {
 public:
  // Forgets what the terminal shows: the next update sends every cell.
  void invalidate() { valid_ = false; }

  // Calls draw(row, col, cell) (1-based) for each cell of `screen` that differs from what was
  // last sent, row by row from the top-left, and records it as sent. Returns the count drawn.
  template <class Draw>
  std::size_t update(const Screen& screen, Draw&& draw) {
    std::size_t drawn = 0;
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) {
        const auto i = static_cast<std::size_t>((r - 1) * kCols + (c - 1));
        const Cell& cell = screen.cells[i];
        if (valid_ && shown_[i] == cell) continue;
        draw(r, c, cell);
        shown_[i] = cell;
        ++drawn;
      }
    valid_ = true;
    return drawn;
  }

  // Whether `screen` differs from what was last sent.
  bool differs(const Screen& screen) const { return !valid_ || shown_ != screen.cells; }

 private:
  std::array<Cell, kRows * kCols> shown_{};
  bool valid_ = false;
};

}  // namespace pp
