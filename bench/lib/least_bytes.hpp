// The least bytes a terminal needs for a change of cells: the yardstick the ladder's moves are
// measured against.
//
// For each run of changed cells: the shortest cursor move to it (an absolute place, a column
// move, a line feed, or the unchanged cells between written again), an SGR wherever the looks
// change from the cell written before (the first cell's looks come free), and each stretch of
// like cells as its glyphs (UTF-8), one glyph and a repeat, or, for blanks, an erase of
// characters or of the rest of the line. Runs are written top to bottom, left to right. Cells
// are compared as the terminal shows them: a change of attribute it cannot show is no change.
#pragma once

#include <vector>

#include "pty/pty_terminal.hpp"

namespace pp::bench {

// Every cell of the screen, row by row.
std::vector<e2e::Cell> allCells(const e2e::PtyTerminal& t);

struct CellChange {
  int cells = 0;        // cells that differ
  long floorBytes = 0;  // the least bytes that make the change
};

// The change from `before` to `after`, two screens of rows x cols as allCells gives them.
CellChange leastBytes(const std::vector<e2e::Cell>& before, const std::vector<e2e::Cell>& after,
                      int rows, int cols);

}  // namespace pp::bench
