// What a sighted player would notice on the screen, as lines for a screen reader to say: the
// page's live region and the terminal's reader mode both say what this decides, in this order.
//
// It reads the screen's rows 1 to 24 as text and tells what changed once the screen has been
// still a moment (a sighted player reads a screen once it stops moving: the intro spells its title
// letter by letter, a message stands a second), or after a few seconds of steady change:
//  - a new screen's text top to bottom, one line a row, frames and lines left out, letters
//    spelled out with blanks made one word;
//  - numbers under labels (the quiz's score) said with their labels, other rows of numbers
//    alone (the intro's rain of digits, the ladder's scales) not at all;
//  - the quiz's countdown only at 10 and 5 seconds left, or after the rest of a new question;
//  - the player's own typing not at all (the reader echoes the keys itself);
//  - the intro, once its credit shows, as its title and credit only.
// Nothing is told twice: what was told is what the next change is measured against.
//
// Pure: the time comes in as milliseconds from the host.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "console/screen.hpp"

namespace pp {

class Announcer {
 public:
  static constexpr int kRows = 24;  // the scrolling area; row 25 is never written
  // How long the screen stays still before a change is told, and the longest a steady change
  // waits.
  static constexpr double kQuietMs = 250, kLongestMs = 3000;

  // `mostLines`: a longer announcement (the table's twenty rows) tells its first line and how
  // many more there are, as "and N more lines in the screen's text"; 0 tells every line.
  explicit Announcer(std::size_t mostLines = 0) : mostLines_(mostLines) {}

  // Reads the screen at `nowMs`; whether any row's text changed.
  bool look(const Screen& screen, double nowMs);
  // A key the program took: a character or Backspace, which the reader echoes as typed.
  void typed() { ++typed_; }
  // When what changed is due to be told; negative when nothing waits.
  double dueMs() const { return pending_ ? dueMs_ : -1; }
  // The lines due at `nowMs` (those of a change that waits, at once when `now` is true); empty
  // when nothing is due or what changed says nothing.
  std::vector<std::string> tell(double nowMs, bool now = false);

  // The text of row `row` (1 to 24) as last read, in UTF-8, its trailing blanks left out.
  std::string rowText(int row) const;

 private:
  using Row = std::u32string;
  struct Changed {
    int row;
    const Row* text;
    const Row* was;
  };
  std::vector<std::string> linesOf(const std::vector<Changed>& rows) const;
  bool labelled(int row, int& labelRow, Row& said) const;

  std::size_t mostLines_;
  std::array<Row, kRows> rows_{};
  std::array<Row, kRows> told_{};
  int typed_ = 0;
  bool pending_ = false;
  double firstChangeMs_ = 0, dueMs_ = 0;
};

}  // namespace pp
