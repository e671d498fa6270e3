// The ladder screen: a horizontal ruler and a vertical ladder of the numbers 0 to 10, moved with
// the arrow keys; the product at their crossing shows in the cell, beside both scales and as a
// bar of stars.
#include <string>

#include "console/keys.hpp"
#include "tables/tables.hpp"

namespace pp {

namespace {

// ---- State of one visit ----------------------------------------------------------------------

struct Ladder {
  int rulerBottomRow = 3;  // the ruler's bottom border; its number row is the row above
  int ladderColumn = 1;    // the ladder's left edge: 1, 6, ..., 51
  int rulerValue = 0;      // the ruler cell under the ladder
  int ladderValue = 0;     // the ladder cell on the ruler's number row
  std::string polledKey;   // what this pass polled
  std::string lastPolledKey;
};

// The keys the loop answers, in the form pollKey returns them.
using keys::kDownText, keys::kEscText, keys::kLeftText, keys::kRightText, keys::kUpText;

// ---- Drawing texts ---------------------------------------------------------------------------

constexpr std::string_view kRulerTop =
    "┌────┬────┬────┬────┬────┬────┬────┬────┬────┬────┬────┐"_cp;
constexpr std::string_view kRulerNumbers =
    "│  0 │  1 │  2 │  3 │  4 │  5 │  6 │  7 │  8 │  9 │ 10 │"_cp;
constexpr std::string_view kRulerBottom =
    "└────┴────┴────┴────┴────┴────┴────┴────┴────┴────┴────┘"_cp;
constexpr std::string_view kLadderTop = "┌────┐"_cp;
constexpr std::string_view kLadderSeparator = "├────┤"_cp;
constexpr std::string_view kLadderBottom = "└────┘"_cp;
constexpr std::string_view kBar = "│"_cp;

// Ladder line k (0 to 22), top to bottom: top border, cell 0, separator, cell 1, ..., cell 10,
// bottom border.
Text LadderLine(int k) {
  if (k == 0) return Text(kLadderTop);
  if (k == 22) return Text(kLadderBottom);
  if (k % 2 == 0) return Text(kLadderSeparator);
  const int cell = (k - 1) / 2;
  Text line(kBar);
  line += cell < 10 ? "  " + std::to_string(cell) : std::string(" 10");
  line += " ";
  line += kBar;
  return line;
}

// ---- Drawing ---------------------------------------------------------------------------------

// Draws the three ruler rows from `topRow` down, the ruler value after the number row, and
// leaves rulerBottomRow on the bottom border.
void DrawRuler(Console& con, Ladder& s, int topRow) {
  con.locate(topRow, 1);
  con.printText(kRulerTop);
  con.newLine();
  con.locate(topRow + 1, 1);
  con.printText(kRulerNumbers);
  con.printNumber(s.rulerValue);
  con.newLine();
  con.locate(topRow + 2, 1);
  con.printText(kRulerBottom);
  con.newLine();  // from row 23 this goes to row 24: no scroll
  s.rulerBottomRow = topRow + 2;
}

// The 23 ladder lines at ladderColumn, rows 1 to 23.
void DrawLadderLines(Console& con, const Ladder& s) {
  for (int k = 0; k < 23; ++k) {
    con.locate(1 + k, s.ladderColumn);
    con.printText(LadderLine(k));
    con.newLine();
  }
}

// Draws the ladder at ladderColumn and blanks its row 24 below it.
void DrawLadder(Console& con, const Ladder& s) {
  DrawLadderLines(con, s);
  con.locate(24, s.ladderColumn);
  con.printText("      ");
}

// Blanks the ruler's three rows, its value included, from column 1 to 60.
void EraseRuler(Console& con, const Ladder& s) {
  for (int row = s.rulerBottomRow - 2; row <= s.rulerBottomRow; ++row) {
    con.locate(row, 1);
    con.printText(con.repeatChar(60, " "));
    con.newLine();
  }
}

// Blanks the ladder box, rows 1 to 23; row 24 keeps its ladder value.
void EraseLadder(Console& con, const Ladder& s) {
  for (int row = 1; row <= 23; ++row) {
    con.locate(row, s.ladderColumn);
    con.printText("      ");
    con.newLine();
  }
}

// The ruler two rows down; drawn last, so its number row shows at the crossing.
void RulerDown(Console& con, Ladder& s) {
  const int bottom = s.rulerBottomRow;
  EraseRuler(con, s);
  DrawLadder(con, s);
  DrawRuler(con, s, bottom);
}

// The ruler two rows up; drawn last, so its number row shows at the crossing.
void RulerUp(Console& con, Ladder& s) {
  const int bottom = s.rulerBottomRow;
  EraseRuler(con, s);
  DrawLadder(con, s);
  DrawRuler(con, s, bottom - 4);
}

// The ladder five columns over; the ruler is mended where the erasure cut it, then the ladder
// is drawn last, so its cell shows at the crossing.
void MoveLadder(Console& con, Ladder& s, int by) {
  EraseLadder(con, s);
  s.ladderColumn += by;
  DrawRuler(con, s, s.rulerBottomRow - 2);
  DrawLadderLines(con, s);
}

void LadderLeft(Console& con, Ladder& s) { MoveLadder(con, s, -5); }
void LadderRight(Console& con, Ladder& s) { MoveLadder(con, s, 5); }

// Prints one yellow star and its blank.
void PrintStar(Console& con) {
  con.setColor(14, 1);
  con.printText("* ");
  con.setColor(2, 1);
}

// The product at the crossing, in black on red with its last digit under the cell's own digit;
// the ruler value at the ruler's right end; the ladder value under the ladder; the star bar.
// Expects the cursor at the crossing.
void ShowCrossing(Console& con, const Ladder& s) {
  const int product = s.rulerValue * s.ladderValue;
  const int c = s.ladderColumn;

  // The crossing cell, columns c to c + 5.
  if (product == 100) {
    // Three digits leave no room for the left bar: the red sign place replaces it.
    con.setColor(0, 4);
    con.printNumber(product);
    con.setColor(2, 1);
  } else {
    con.printText(kBar);
    if (product < 10) con.printText(" ");
    con.setColor(0, 4);
    con.printNumber(product);
    con.setColor(2, 1);
    con.printText(kBar);
    con.newLine();
  }

  // The ruler value, one column right of where DrawRuler put it.
  const int numberRow = s.rulerBottomRow - 1;
  con.locate(numberRow, 58);
  con.printText("  ");
  con.locate(numberRow, 58);
  con.setColor(15, 1);
  con.printNumber(s.rulerValue);
  con.setColor(2, 1);

  // The ladder value on row 24, under the ladder's digits.
  con.locate(24, 1);
  con.printText(con.repeatChar(70, " "));
  con.locate(24, c);
  con.setColor(15, 1);
  con.printText("  ");
  con.printNumber(s.ladderValue);
  con.setColor(2, 1);

  // The star bar: a full row of ten per ten, the rest on the row below. A full row ends in
  // column 80 and the cursor wraps to the next row, at most row 11: no scroll.
  const int tens = product / 10;
  const int ones = product % 10;
  for (int row = 1; row <= 10; ++row) {
    con.locate(row, 61);
    con.printText(con.repeatChar(20, " "));
  }
  for (int row = 1; row <= tens; ++row) {
    con.locate(row, 61);
    for (int k = 0; k < 10; ++k) PrintStar(con);
  }
  con.locate(tens + 1, 61);
  for (int k = 0; k < ones; ++k) PrintStar(con);
}

}  // namespace

// Sets the screen up, then moves the scales on the arrow keys until Esc.
void LadderScreen(Console& con) {
  Ladder s;

  // ---- Set-up ----
  con.setColor(2, 1);
  con.clearScreen();
  con.setColor(7, 1);
  // The legend is typed on rows 19 to 23. Its last line ends in column 80, so the cursor wraps
  // to row 24 and the new line after it scrolls the screen once: the legend shows on rows 18
  // to 22, and the scales drawn afterwards are not moved.
  const struct {
    int row;
    std::string_view arrow, text;
  } legend[] = {
      {19, "\x18", "     Πάνω"_cp},       {20, "\x19", "     Κάτω"_cp},
      {21, "\x1a", "     Δεξιά"_cp},      {22, "\x1b", "     Αριστερά"_cp},
      {23, "", "Esc   Πίσω στο MENU"_cp},
  };
  for (const auto& line : legend) {
    con.locate(line.row, 62);
    // Codes 24 to 27 are no controls: printed, they show their arrow glyphs.
    con.printText(line.arrow);
    con.printText(line.text);
    con.newLine();
  }
  con.setColor(2, 1);
  s.ladderColumn = 1;
  s.rulerValue = 0;
  s.lastPolledKey = "S";
  DrawRuler(con, s, 1);
  DrawLadder(con, s);

  // ---- Key loop ----
  // Never waits for a key: when none is there and the pass drew nothing, pollKey sleeps, so an
  // idle screen draws nothing and sleeps until the next key.
  // Steps that call no console operation make their own event check first.
  for (;;) {
    con.eventCheck();
    // Esc is seen one pass late: the pass that polled it has drawn its display first.
    if (s.polledKey == kEscText) break;
    s.polledKey = con.pollKey();
    if (s.polledKey == kRightText && s.ladderColumn < 50) LadderRight(con, s);
    if (s.polledKey == kLeftText && s.ladderColumn > 1) LadderLeft(con, s);
    if (s.polledKey == kUpText && s.rulerBottomRow > 3) RulerUp(con, s);
    if (s.polledKey == kDownText && s.rulerBottomRow < 23) RulerDown(con, s);
    con.locate(s.rulerBottomRow - 1, s.ladderColumn);
    con.eventCheck();
    s.ladderValue = s.rulerBottomRow > 3 ? roundInt(truncInt(Real(s.rulerBottomRow) / 2 - 1)) : 0;
    con.eventCheck();
    s.rulerValue = s.ladderColumn > 7 ? roundInt(1 + truncInt(Real(s.ladderColumn - 5) / 5)) : 0;
    if (s.rulerValue == 0 && s.ladderColumn > 5) s.rulerValue = 1;  // column 6
    con.eventCheck();
    // Redrawn only when the polled value changes: once for a key, once more when it is gone.
    if (s.polledKey != s.lastPolledKey) {
      s.lastPolledKey = s.polledKey;
      ShowCrossing(con, s);
    }
  }
  // Cleared on leaving, so that the next visit does not end at its first test.
  s.polledKey.clear();
}

}  // namespace pp
