// The multiplication table screen: 1 x 1 to 10 x 10 in two bands of five blocks on cyan.
#include "tables/tables.hpp"

namespace pp {

namespace {

// Prints one line of a block at the cursor: "<multiplicand>x <multiplier>=" in blue, then the
// product field in red, right-aligned so that every product ends in the same column. No new
// line: the next line is placed by the block loop.
void PrintTableLine(Console& con, int multiplicand, int multiplier) {
  const int product = multiplier * multiplicand;
  con.printNumber(multiplicand);
  // Multiplier 10 is one digit wider; dropping the blank after "x" keeps the "=" in one column.
  con.printText(multiplier < 10 ? "x " : "x");
  con.printNumber(multiplier);
  con.printText("=");
  con.setColor(4, 11);
  // The field's leading blanks are printed in red too, so the whole field is one colour.
  if (product < 10) {
    con.printText("  ");
    con.printNumber(product);
  } else if (product == 100) {
    con.printNumber(product);
  } else {
    con.printText(" ");
    con.printNumber(product);
  }
  con.setColor(1, 11);
}

}  // namespace

// Draws the whole table at once, waits for one key and goes back to the menu.
void TableScreen(Console& con) {
  // ---- Set-up ----
  con.setColor(5, 11);
  con.clearScreen();
  con.tickerStop();
  con.locate(1, 20);
  con.printText("Π Ι Ν Α Κ Α Σ     Π Ρ Ο Π Α Ι Δ Ε Ι Α Σ"_cp);
  con.newLine();
  con.locate(2, 20);
  con.printText("***************************************");
  con.newLine();
  con.setColor(1, 11);

  // ---- Block loop: one block of ten lines per multiplicand ----
  // The second-band flag lives for this visit only, so every visit starts in the first band.
  int row = 4;
  int column = 1;
  bool secondBand = false;
  for (int multiplicand = 1; multiplicand <= 10; ++multiplicand) {
    for (int multiplier = 1; multiplier <= 10; ++multiplier) {
      con.locate(row, column);
      PrintTableLine(con, multiplicand, multiplier);
      ++row;
    }
    column += 16;
    row = secondBand ? 15 : 4;
    // 65 is still in the first band: the band is full only once the column passes it.
    if (column > 65 && !secondBand) {
      row = 15;
      column = 1;
      secondBand = true;
    }
  }

  // ---- End: any key, an extended one taken whole ----
  con.waitKey();
}

}  // namespace pp
