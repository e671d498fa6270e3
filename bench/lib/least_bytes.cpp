// The least-bytes model of a change of cells.
#include "bench/lib/least_bytes.hpp"

#include <algorithm>
#include <optional>

namespace pp::bench {

using namespace pp::e2e;

namespace {

// ---- Looks --------------------------------------------------------------------------------------

struct Pen {
  Color fg, bg;
  bool blink = false, bold = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

bool sameCell(const Cell& a, const Cell& b) {
  return a.text == b.text && a.fg == b.fg && a.bg == b.bg && a.blink == b.blink &&
         a.bold == b.bold && a.reverse == b.reverse;
}

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// The shortest SGR that turns pen `from` into `to`: only the parts that differ.
int sgrBytes(const Pen& from, const Pen& to) {
  if (from == to) return 0;
  std::vector<int> params;  // lengths of each parameter
  auto colour = [&](const Color& c, bool fg) {
    if (c.kind != Color::Kind::Indexed) return 2;  // 39 / 49
    if (c.index < 8) return 2;                     // 3N / 4N
    if (c.index < 16) return fg ? 2 : 3;           // 9N / 10N
    return 5 + digits(c.index);                    // 38;5;N
  };
  if (!(from.fg == to.fg)) params.push_back(colour(to.fg, true));
  if (!(from.bg == to.bg)) params.push_back(colour(to.bg, false));
  if (from.blink != to.blink) params.push_back(to.blink ? 1 : 2);
  if (from.bold != to.bold) params.push_back(to.bold ? 1 : 2);
  int n = 3;  // ESC [ ... m
  for (std::size_t i = 0; i < params.size(); ++i) n += params[i] + (i ? 1 : 0);
  return n;
}

}  // namespace

// ---- The model ----------------------------------------------------------------------------------

std::vector<Cell> allCells(const PtyTerminal& t) {
  std::vector<Cell> out;
  for (int r = 1; r <= t.rows(); ++r)
    for (int c = 1; c <= t.cols(); ++c) out.push_back(t.cell(r, c));
  return out;
}

CellChange leastBytes(const std::vector<Cell>& before, const std::vector<Cell>& after, int rows,
                      int cols) {
  CellChange out;
  int curRow = -1, curCol = -1;  // where the terminal's cursor is; unknown at first
  std::optional<Pen> pen;
  auto penOf = [](const Cell& c) { return Pen{c.fg, c.bg, c.blink, c.bold}; };
  auto at = [&](const std::vector<Cell>& v, int r, int c) -> const Cell& {
    return v[static_cast<std::size_t>((r - 1) * cols + (c - 1))];
  };
  auto changed = [&](int r, int c) { return !sameCell(at(before, r, c), at(after, r, c)); };
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols;) {
      if (!changed(r, c)) {
        ++c;
        continue;
      }
      int end = c;  // the run of changed cells is c..end
      while (end < cols && changed(r, end + 1)) ++end;
      out.cells += end - c + 1;
      if (r != curRow || c != curCol) {
        long move = 4 + digits(r) + (c == 1 ? 0 : 1 + digits(c));  // ESC [ r ; c H
        if (r == curRow) {
          move = std::min<long>(move, 3 + digits(c));  // ESC [ c G
          if (c > curCol) {
            move = std::min<long>(move, 3 + digits(c - curCol));  // ESC [ n C
            long rewrite = 0;  // the cells between written again, when they share the pen
            for (int k = curCol; k < c && rewrite >= 0; ++k)
              rewrite = pen && penOf(at(after, r, k)) == *pen
                            ? rewrite + static_cast<long>(at(after, r, k).text.size())
                            : -1;
            if (rewrite >= 0) move = std::min(move, rewrite);
          }
        } else if (r == curRow + 1 && c == 1) {
          move = 2;  // CR LF
        }
        out.floorBytes += move;
      }
      curRow = r;
      while (c <= end) {
        const Cell& first = at(after, r, c);
        int n = 1;  // the stretch of like cells c..c+n-1
        while (c + n <= end && sameCell(at(after, r, c + n), first)) ++n;
        const Pen p = penOf(first);
        if (pen) out.floorBytes += sgrBytes(*pen, p);
        pen = p;
        const long glyph = static_cast<long>(first.text.size());
        long cost = n * glyph;
        if (n >= 2) cost = std::min<long>(cost, glyph + 4 + digits(n - 1));  // ESC [ n b
        int cursorAfter = c + n;
        if (first.text == " " && c + n > end) {  // blanks that end the run: erased in place
          bool toLineEnd = true;
          for (int k = c + n; k <= cols && toLineEnd; ++k)
            toLineEnd = sameCell(at(after, r, k), first);
          const long erase = toLineEnd ? 3 : 3 + digits(n);  // ESC [ K or ESC [ n X
          if (erase < cost) {
            cost = erase;
            cursorAfter = c;
          }
        }
        out.floorBytes += cost;
        c += n;
        curCol = cursorAfter;
      }
    }
  return out;
}

}  // namespace pp::bench
