// The text grid: colours, the cursor, printing with its fit, wrap and scroll rules, and the
// control codes.
#include "console/console.hpp"

#include <algorithm>

namespace pp {

// ---- Text screen --------------------------------------------------------------------------------

void Console::clearScreen() {
  eventCheck();
  // Row 25 is cleared here too, although scrollUp() leaves it alone.
  for (Cell& c : screen_.cells) c = Cell{' ', attr_};
  screen_.row = screen_.col = 1;
}

void Console::setColor(int foreground, int background) {
  eventCheck();
  if (foreground < 0 || foreground > 31) raise(kIllegalFunctionCall);
  // Bits 0-3 take the foreground modulo 16 and bit 7 marks 16 to 31, so 20 gives 0x84; bits 4-6
  // keep the old background. This is stored before the background is checked, so a raise there
  // leaves the new foreground in force.
  attr_ =
      static_cast<std::uint8_t>((foreground % 16) | (foreground >= 16 ? 0x80 : 0) | (attr_ & 0x70));
  if (background < 0 || background > 15) raise(kIllegalFunctionCall);
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((background % 8) << 4));
}

void Console::locate(std::optional<int> row, std::optional<int> column) {
  eventCheck();
  // Both values are checked before either is stored, so a raise leaves the cursor where it was.
  if (row && (*row < 1 || *row > kRows)) raise(kIllegalFunctionCall);
  if (column && (*column < 1 || *column > kCols)) raise(kIllegalFunctionCall);
  if (row) screen_.row = *row;
  if (column) screen_.col = *column;
}

void Console::setCursorVisible(bool visible) {
  eventCheck();
  screen_.cursorVisible = visible;
}

void Console::setCursorShape(std::optional<int> first, std::optional<int> last) {
  eventCheck();
  // A value above 32 makes the whole call do nothing, with no error raised.
  if ((first && *first > 32) || (last && *last > 32)) return;
  if (first) screen_.cursorFirst = *first;
  if (last) screen_.cursorLast = *last;
}

void Console::scrollUp() {
  auto& cells = screen_.cells;
  // Only rows 1 to 24 take part; row 25 keeps its contents.
  std::copy(cells.begin() + kCols, cells.begin() + 24 * kCols, cells.begin());
  std::fill(cells.begin() + 23 * kCols, cells.begin() + 24 * kCols, Cell{' ', attr_});
}

void Console::newLineAction() {
  screen_.col = 1;
  // Row 25 also takes the else branch, which brings the cursor back to row 24.
  if (screen_.row <= 23) {
    ++screen_.row;
  } else {
    scrollUp();
    screen_.row = 24;
  }
}

void Console::writeCell(std::uint8_t c) {
  screen_.at(screen_.row, screen_.col) = Cell{c, attr_};
  // The wrap comes at once, so writing the last column of row 24 scrolls the screen before another
  // character arrives.
  if (++screen_.col > kCols) newLineAction();
}

void Console::putChar(std::uint8_t c) {
  switch (c) {
    case 7: queueEntry(1492, 144, 0); break;
    case 9:
      // Blanks overwrite up to the next stop: column 1 writes eight, column 8 one.
      for (int n = 8 - (screen_.col - 1) % 8; n > 0; --n) writeCell(' ');
      break;
    case 10:
    case 13: newLineAction(); break;
    case 11: screen_.row = screen_.col = 1; break;
    case 12:
      for (Cell& cell : screen_.cells) cell = Cell{' ', attr_};
      screen_.row = screen_.col = 1;
      break;
    case 28:
      if (screen_.col < kCols) ++screen_.col;  // at column 80 it stays, on every row
      break;
    case 29:
      if (screen_.col > 1) {
        --screen_.col;
      } else if (screen_.row > 1) {
        --screen_.row;
        screen_.col = kCols;
      }
      break;
    case 30:
      if (screen_.row > 1) --screen_.row;
      break;
    case 31:
      if (screen_.row < 24) ++screen_.row;
      break;
    default: writeCell(c);
  }
}

void Console::printItem(std::string_view text) {
  if (text.empty()) return;
  // Column 79 takes two characters (78 + 2 = 80), but three start a new row. The length counts
  // control codes too, and a text longer than a row gets the new line even from column 1.
  if (screen_.col - 1 + static_cast<long>(text.size()) > kCols) newLineAction();  // the fit rule
  for (char c : text) putChar(static_cast<std::uint8_t>(c));
}

void Console::printText(std::string_view text) {
  eventCheck();
  breakCheck(false);
  printItem(text);
}

void Console::printNumber(Real x) {
  eventCheck();
  const std::string text = formatNumber(x);
  breakCheck(false);
  printItem(text);
}

void Console::newLine() {
  eventCheck();
  newLineAction();
}

void Console::tabTo(int n) {
  eventCheck();
  // 81 becomes column 1 and 256 column 16; values outside 1 to 256 give column 1.
  const int target = (n >= 1 && n <= 256) ? (n - 1) % kCols + 1 : 1;
  if (screen_.col > target) newLineAction();
  while (screen_.col != target) writeCell(' ');
}

std::string Console::repeatChar(int n, std::string_view text) {
  eventCheck();
  // Empty text raises even when n is 0; of a longer text only the first character is repeated.
  if (n < 0 || n > static_cast<int>(kMaxText) || text.empty()) raise(kIllegalFunctionCall);
  return std::string(static_cast<std::size_t>(n), text.front());
}

}  // namespace pp
