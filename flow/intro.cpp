// The intro animation: the digit rain, the title spelled letter by letter, the credit line.
#include "flow/flow.hpp"

namespace pp {

namespace {

constexpr int kDrops = 500;
constexpr int kTitleRow = 12;

// The ten letters of the title, Greek capitals, one every four columns from column 23.
constexpr std::string_view kTitle[] = {"Π"_cp, "Ρ"_cp, "Ο"_cp, "Π"_cp, "Α"_cp,
                                       "Ι"_cp, "Δ"_cp, "Ε"_cp, "Ι"_cp, "Α"_cp};

// 500 coloured digits at random places. Each drop draws its row, column, digit and colour in
// that order. A drop at column 79 does not fit and starts the next row, one at column 78 ends in
// column 80 and moves the cursor on; on row 24 both scroll the screen, by the print rules.
void DigitRain(Console& con) {
  for (int drop = 1; drop <= kDrops; ++drop) {
    const Single row = store(1 + floorInt(24 * con.random01()));
    const Single column = store(1 + floorInt(79 * con.random01()));
    const Single digit = store(1 + floorInt(9 * con.random01()));
    const Single colour = store(1 + floorInt(30 * con.random01()));
    con.locate(roundInt(row), roundInt(column));
    con.setColor(roundInt(colour), 0);
    con.printNumber(digit);
  }
}

}  // namespace

// Rain, band, title and credit; returns after one key, which is thrown away.
void IntroAnimation(Console& con) {
  DigitRain(con);
  con.setColor(15, 0);  // white on black from here to the end of the intro
  for (int row = 11; row <= 13; ++row) {
    con.locate(row, 18);
    con.printText(con.repeatChar(50, " "));
    con.newLine();
  }
  int column = 23;
  for (std::string_view letter : kTitle) {
    con.locate(kTitleRow, column);
    con.printText(letter);
    con.newLine();
    con.delaySeconds(0.1);  // 2 clock ticks; the last letter has its pause too
    column += 4;
  }
  con.locate(24, 48);
  con.printText(con.repeatChar(31, " "));  // columns 48 to 78; column 79 and 80 keep the rain
  con.locate(24, 50);
  con.printText("Από τον Ψηφιοπλαστουργίδη"_cp);
  con.waitKey();
}

}  // namespace pp
