// The multiplication table screen, compared with its layout rule cell by cell.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tables/tables.hpp"
#include "tests/support/expected_screen.hpp"

namespace pp {
namespace {

using namespace test;  // the harness: Rig, the screen readers, attr, cp

// One line of the table as the layout rule sets it out, by offset from the block's column:
// the multiplicand (" 3 ", or " 10 " one column wider), "x", the multiplier field with its last
// digit two places on, "=", then the product right-aligned in a red field of five, whose last
// place is a blank.
struct Line {
  std::string blue, red;
};
Line tableLine(int multiplicand, int multiplier) {
  const auto num = [](int n) { return std::to_string(n); };
  Line l;
  l.blue = (multiplicand < 10 ? " " + num(multiplicand) + " " : std::string(" 10 ")) + "x" +
           (multiplier < 10 ? "  " + num(multiplier) + " " : std::string(" 10 ")) + "=";
  const std::string product = num(multiplicand * multiplier);
  l.red = std::string(4 - product.size(), ' ') + product + " ";
  return l;
}

TEST(TableScreen, LineLayoutMatchesTheWorkedExamples) {
  const Line a = tableLine(3, 4), b = tableLine(10, 10);
  EXPECT_EQ(a.blue + a.red, " 3 x  4 =  12 ");
  EXPECT_EQ(a.blue.size(), 9u);
  EXPECT_EQ(b.blue + b.red, " 10 x 10 = 100 ");
  EXPECT_EQ(b.blue.size(), 10u);
}

TEST(TableScreen, WholeScreenCellByCell) {
  Rig r;
  r.con.setColor(7, 0);
  r.con.locate(25, 1);
  r.con.printText("residue");  // the clear must take it away
  const auto out = r.go([&] { TableScreen(r.con); });
  EXPECT_EQ(out.stopped, StopRun::kScriptExhausted);  // waiting for its key

  test::ExpectedScreen e(attr(5, 11));
  e.put(1, 20, cp("Π Ι Ν Α Κ Α Σ     Π Ρ Ο Π Α Ι Δ Ε Ι Α Σ"), attr(5, 11));
  e.put(2, 20, std::string(39, '*'), attr(5, 11));
  for (int m = 1; m <= 10; ++m) {
    const int top = m <= 5 ? 4 : 15;
    const int col = 1 + 16 * ((m - 1) % 5);
    for (int n = 1; n <= 10; ++n) {
      const Line l = tableLine(m, n);
      e.put(top + n - 1, col, cp(l.blue), attr(1, 11));
      e.put(top + n - 1, col + static_cast<int>(cp(l.blue).size()), cp(l.red), attr(4, 11));
    }
  }
  expectScreen(r.screen(), e);
  // The last block ends at column 79 of row 24, with no new line after it: nothing scrolled.
  EXPECT_EQ(r.screen().at(24, 79).ch, ' ');
  EXPECT_EQ(r.screen().at(24, 78).ch, '0');
  EXPECT_EQ(r.screen().row, 24);
  EXPECT_EQ(r.screen().col, 80);
}

TEST(TableScreen, StopsTheTickerKeepingTheTickThatFallsDue) {
  // Left running by the quiz, the ticker is stopped here: no tick while the table shows, but
  // the one that fell due waits for the next question's on.
  Rig r;
  int ticks = 0;
  r.con.tickerArm(1, [&] { ++ticks; });
  r.con.tickerOn();
  r.host.pressAt(32 * 40, keys::ch('q'));
  EXPECT_FALSE(r.go([&] { TableScreen(r.con); }).stopped);
  EXPECT_EQ(ticks, 0);
  r.con.tickerOn();
  r.con.eventCheck();
  EXPECT_EQ(ticks, 1);
}

TEST(TableScreen, AnyKeyEndsItAnExtendedOneTakenWhole) {
  for (KeyPress k : {keys::ch('q'), keys::kUp, keys::kF1, keys::kEsc}) {
    Rig r;
    r.host.press(k);
    r.host.press(keys::ch('z'));
    const auto out = r.go([&] { TableScreen(r.con); });
    EXPECT_FALSE(out.stopped);
    EXPECT_FALSE(out.error);
    // The key is gone whole: the next read sees the following key, not a scan code.
    EXPECT_EQ(r.con.pollKey(), "z") << int(k.scan);
  }
}

TEST(TableScreen, EveryVisitStartsInTheFirstBand) {
  Rig r;
  r.host.press(keys::ch(' '));
  r.host.press(keys::ch(' '));
  r.go([&] { TableScreen(r.con); });
  r.con.setColor(7, 0);
  r.con.clearScreen();
  r.go([&] { TableScreen(r.con); });
  EXPECT_EQ(test::cells(r.screen(), 4, 1, 14), " 1 x  1 =   1 ");
  EXPECT_EQ(test::cells(r.screen(), 15, 1, 14), " 6 x  1 =   6 ");
  EXPECT_EQ(test::rowText(r.screen(), 25), "");
}

}  // namespace
}  // namespace pp
