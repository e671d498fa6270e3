// A whole screen as a test expects it, built cell by cell from the layout rules, and the
// comparison that reports each differing row once, as glyphs.
#pragma once

#include <gtest/gtest.h>

#include <array>

#include "tests/support/harness.hpp"

namespace pp::test {

struct ExpectedScreen {
  std::array<Text, kRows> ch;
  std::array<std::array<std::uint8_t, kCols>, kRows> at{};

  explicit ExpectedScreen(std::uint8_t blank) {
    ch.fill(Text(kCols, ' '));
    for (auto& row : at) row.fill(blank);
  }
  // Puts a code page 737 text at (row, col) in one attribute.
  void put(int row, int col, const Text& t, std::uint8_t a) {
    for (std::size_t k = 0; k < t.size(); ++k) {
      ch[row - 1][col - 1 + k] = t[k];
      at[row - 1][col - 1 + k] = a;
    }
  }
};

inline void expectScreen(const Screen& s, const ExpectedScreen& e) {
  for (int row = 1; row <= kRows; ++row) {
    std::string attrs;
    bool same = true;
    for (int col = 1; col <= kCols; ++col) {
      const Cell& c = s.at(row, col);
      same = same && c.ch == static_cast<std::uint8_t>(e.ch[row - 1][col - 1]);
      attrs += c.attr == e.at[row - 1][col - 1] ? '.' : '^';
    }
    if (!same || attrs.find('^') != std::string::npos)
      ADD_FAILURE() << "row " << row << "\n  got      [" << cells(s, row) << "]\n  expected ["
                    << toUtf8(e.ch[row - 1]) << "]\n  attrs    [" << attrs << "]";
  }
}

}  // namespace pp::test
