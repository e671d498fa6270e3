// The numeric entry and the number reading as the practice screens rely on them: the edges the
// general tables leave open.
#include <gtest/gtest.h>

#include "tests/support/harness.hpp"

namespace pp {
namespace {

using namespace test;  // the harness: Rig, the screen readers, attr, cp

TEST(ParseNumberLimits, ExactValues) {
  // The value is taken exactly from its digits and kept in extended precision.
  EXPECT_EQ(parseNumber("123456789012345678"), Real(123456789012345678u));
  EXPECT_EQ(parseNumber("0.1"), Real(1) / 10);
  EXPECT_NE(parseNumber("0.1"), static_cast<Real>(0.1));  // not held as a double
}

TEST(NumericEntryEdges, WrapAndStepBackCellByCell) {
  Rig r;
  r.con.locate(10, 79);
  r.host.typeAt(0, "123");
  r.host.pressAt(100, keys::kBackspace);
  r.host.pressAt(200, keys::kBackspace);
  struct Shot {
    std::string row10, row11;
    int row, col;
  };
  std::vector<Shot> shots;
  r.host.stopWhen([&] {
    const Screen& s = r.screen();
    shots.push_back({cells(s, 10, 79, 2), cells(s, 11, 1, 1), s.row, s.col});
    return shots.size() == 3;
  });
  EXPECT_EQ(r.go([&] { r.con.inputNumber(); }).stopped, StopRun::kCondition);
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[0].row10, "12");  // 1 at column 79, 2 at column 80 ...
  EXPECT_EQ(shots[0].row11, "3");   // ... and 3 at column 1 of the next row
  EXPECT_EQ(std::pair(shots[0].row, shots[0].col), std::pair(11, 2));
  EXPECT_EQ(shots[1].row11, " ");
  EXPECT_EQ(std::pair(shots[1].row, shots[1].col), std::pair(11, 1));
  EXPECT_EQ(shots[2].row10, "1 ");  // back over the row boundary
  EXPECT_EQ(std::pair(shots[2].row, shots[2].col), std::pair(10, 80));
}

TEST(NumericEntryEdges, CursorGoesBackToWhatItWas) {
  Rig r;
  r.con.setCursorVisible(true);
  r.con.locate(24, 5);
  r.host.type("8");
  r.host.press(keys::kEnter);
  EXPECT_EQ(r.con.inputNumber(), 8);
  EXPECT_TRUE(r.screen().cursorVisible);
  // The new line after Enter from row 24 scrolls.
  EXPECT_EQ(cells(r.screen(), 23, 5, 1), "8");
  EXPECT_EQ(std::pair(r.screen().row, r.screen().col), std::pair(24, 1));
}

}  // namespace
}  // namespace pp
