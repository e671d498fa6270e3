// The text screen: the print rules, control codes, colours, positions and the key reads.
#include <gtest/gtest.h>

#include "tests/support/harness.hpp"

namespace pp {
namespace {

using namespace test;  // the harness: Rig, the screen readers, attr, cp

struct CursorAt {
  int row, col;
};
void expectCursor(const Screen& s, CursorAt at) {
  EXPECT_EQ(s.row, at.row);
  EXPECT_EQ(s.col, at.col);
}

TEST(Printing, FitRuleAtTheRowEnd) {
  const struct {
    int col;
    CursorAt numberAt;
    CursorAt after;
  } cases[] = {
      {78, {5, 78}, {6, 1}},  // fills 78 to 80; writing column 80 moves on at once
      {79, {6, 1}, {6, 4}},   // does not fit: starts the next row
      {80, {6, 1}, {6, 4}},
  };
  for (const auto& c : cases) {
    Rig r;
    r.con.locate(5, c.col);
    r.con.printNumber(5);
    EXPECT_EQ(cells(r.screen(), c.numberAt.row, c.numberAt.col, 3), " 5 ") << c.col;
    expectCursor(r.screen(), c.after);
  }
}

TEST(Printing, LongTextAtColumnOneStartsWithAnEmptyRow) {
  Rig r;
  r.con.locate(3, 1);
  r.con.printText(std::string(100, 'x'));
  EXPECT_EQ(rowText(r.screen(), 3), "");
  EXPECT_EQ(rowText(r.screen(), 4), std::string(80, 'x'));
  EXPECT_EQ(rowText(r.screen(), 5), std::string(20, 'x'));
  expectCursor(r.screen(), {5, 21});
}

TEST(Printing, WrapAtRow24ScrollsAndLeavesRow25) {
  Rig r;
  r.con.locate(1, 1);
  r.con.printText("top");
  r.con.locate(25, 1);
  r.con.printText("foot");  // writes row 25 directly; the cursor stays there
  r.con.setColor(2, 1);
  r.con.locate(24, 78);
  r.con.printText("abc");  // the 'c' lands in column 80 of row 24: a scroll at once
  EXPECT_EQ(rowText(r.screen(), 23), std::string(77, ' ') + "abc");
  EXPECT_EQ(rowText(r.screen(), 24), "");
  EXPECT_EQ(r.screen().at(24, 1).attr, attr(2, 1));  // the new row takes the current colours
  EXPECT_EQ(rowText(r.screen(), 25), "foot");
  EXPECT_NE(rowText(r.screen(), 1), "top");
  expectCursor(r.screen(), {24, 1});
  // An item ending at column 80 followed by a new line moves twice.
  r.con.locate(22, 71);
  r.con.printText("0123456789");
  r.con.newLine();
  expectCursor(r.screen(), {24, 1});
}

TEST(Printing, ControlCodes) {
  Rig r;
  r.con.locate(2, 3);
  r.con.printText(std::string("a\tb", 3));  // tab stop at column 9
  EXPECT_EQ(cells(r.screen(), 2, 3, 8), "a     b ");
  expectCursor(r.screen(), {2, 10});
  r.con.locate(2, 80);
  r.con.printText("\t");  // one space at column 80, then the wrap
  expectCursor(r.screen(), {3, 1});
  // Glyphs: code 0 blank, 8 shows its glyph without moving back, 24 to 27 arrows.
  r.con.locate(4, 1);
  r.con.printText(std::string("\0\x08\x18\x19\x1a\x1b", 6));
  EXPECT_EQ(cells(r.screen(), 4, 1, 6), " ◘↑↓→←");
  // Moves: 28 right, 29 left (and back over the row boundary), 30 up, 31 down, 11 home.
  const struct {
    int row, col;
    char code;
    CursorAt after;
  } moves[] = {
      {5, 5, 28, {5, 6}},  {5, 80, 28, {5, 80}}, {24, 80, 28, {24, 80}}, {5, 5, 29, {5, 4}},
      {5, 1, 29, {4, 80}}, {1, 1, 29, {1, 1}},   {5, 5, 30, {4, 5}},     {1, 5, 30, {1, 5}},
      {5, 5, 31, {6, 5}},  {24, 5, 31, {24, 5}}, {25, 5, 31, {25, 5}},   {9, 9, 11, {1, 1}},
      {9, 9, 10, {10, 1}}, {9, 9, 13, {10, 1}},
  };
  for (const auto& m : moves) {
    r.con.locate(m.row, m.col);
    const std::string before = rowText(r.screen(), m.row);
    r.con.printText(std::string(1, m.code));
    expectCursor(r.screen(), m.after);
    EXPECT_EQ(rowText(r.screen(), m.row), before) << int(m.code);
  }
  // 12 clears the screen; 7 sounds the beep.
  r.con.printText("\x0c\x07");
  EXPECT_EQ(rowText(r.screen(), 4), "");
  ASSERT_EQ(r.host.speakerLog().size(), 1u);
  EXPECT_EQ(r.host.speakerLog()[0].divisor, 1492u);
  EXPECT_EQ(r.host.speakerLog()[0].sound, 144u);
}

TEST(Printing, TabTo) {
  Rig r;
  r.con.locate(7, 20);
  r.con.tabTo(13);  // behind the cursor: a new line first
  expectCursor(r.screen(), {8, 13});
  EXPECT_EQ(rowText(r.screen(), 8), "");
  r.con.tabTo(13);  // already there: nothing
  expectCursor(r.screen(), {8, 13});
  r.con.tabTo(93);  // 93 is column 13 again
  expectCursor(r.screen(), {8, 13});
  r.con.tabTo(300);  // outside 1 to 256: column 1
  expectCursor(r.screen(), {9, 1});
}

TEST(Colours, SetColorAndItsErrors) {
  const struct {
    int fg, bg;
    std::uint8_t expected;
  } ok[] = {
      {16, 0, 0x80}, {20, 8, 0x84}, {1, 11, 0x31}, {15, 15, 0x7F}, {31, 7, 0xFF},
  };
  for (const auto& c : ok) {
    Rig r;
    r.con.setColor(c.fg, c.bg);
    EXPECT_EQ(r.con.attribute(), c.expected) << c.fg << "," << c.bg;
  }
  Rig r;
  r.con.setColor(2, 3);
  EXPECT_EQ(r.go([&] { r.con.setColor(32, 0); }).error, kIllegalFunctionCall);
  EXPECT_EQ(r.con.attribute(), attr(2, 3));  // nothing changed
  EXPECT_EQ(r.go([&] { r.con.setColor(0, 16); }).error, kIllegalFunctionCall);
  EXPECT_EQ(r.con.attribute(), attr(0, 3));  // the foreground was already set
}

TEST(Positions, LocateRangeAndRepeatChar) {
  Rig r;
  r.con.locate(25, 1);
  expectCursor(r.screen(), {25, 1});
  // A plain pair, not a structured binding: clang before 16 cannot capture those in a lambda.
  for (const std::pair<int, int>& at : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
    EXPECT_EQ(r.go([&] { r.con.locate(at.first, at.second); }).error, kIllegalFunctionCall);
    expectCursor(r.screen(), {25, 1});
  }
  r.con.locate(std::nullopt, 7);
  expectCursor(r.screen(), {25, 7});
  EXPECT_EQ(r.con.repeatChar(0, "x"), "");
  EXPECT_EQ(r.con.repeatChar(3, "xy"), "xxx");
  EXPECT_EQ(r.go([&] { r.con.repeatChar(-1, "x"); }).error, kIllegalFunctionCall);
  EXPECT_EQ(r.go([&] { r.con.repeatChar(1, ""); }).error, kIllegalFunctionCall);
}

TEST(Cursor, ShapeAndVisibility) {
  Rig r;
  EXPECT_FALSE(r.screen().cursorVisible);
  r.con.setCursorShape(0);
  EXPECT_EQ(r.screen().cursorFirst, 0);
  EXPECT_EQ(r.screen().cursorLast, 7);
  r.con.setCursorShape(3, 40);  // a value above 32 changes nothing at all
  EXPECT_EQ(r.screen().cursorFirst, 0);
  r.con.clearScreen();
  EXPECT_EQ(r.screen().cursorFirst, 0);
}

TEST(Keys, PollAndWait) {
  Rig r;
  EXPECT_EQ(r.con.pollKey(), "");
  r.host.press(keys::kLeft);
  EXPECT_EQ(r.con.pollKey(), std::string("\0K", 2));
  r.host.press(keys::kUp);
  r.host.press(keys::ch('a'));
  EXPECT_EQ(r.con.waitKey(), std::string(1, '\0'));  // the scan code is dropped
  EXPECT_EQ(r.con.pollKey(), "a");
  EXPECT_EQ(r.con.pollKey(), "");
  // Keys wait in the order pressed until they are read.
  r.host.typeAt(r.host.time() + 100, "xy");
  EXPECT_EQ(r.con.waitKey(), "x");
  EXPECT_EQ(r.con.waitKey(), "y");
  EXPECT_EQ(r.go([&] { r.con.waitKey(); }).stopped, StopRun::kScriptExhausted);
}

TEST(Keys, BreakMoments) {
  // The break request ends the program at once, without the trap, at these moments.
  const std::function<void(Console&)> moments[] = {
      [](Console& c) { c.printText("x"); }, [](Console& c) { c.printNumber(1); },
      [](Console& c) { c.waitKey(); },      [](Console& c) { c.inputNumber(); },
      [](Console& c) { c.pollKey(); },
  };
  for (const auto& act : moments) {
    Rig r;
    bool trapped = false;
    r.con.errorTrap([&] { trapped = true; });
    r.host.press(keys::ch('k'));
    r.host.breakAt(0);
    const auto out = r.go([&] { act(r.con); });
    EXPECT_EQ(out.exitStatus, kExitBreak);
    EXPECT_FALSE(trapped);
  }
  // Not at other operations: the request waits for the next print.
  Rig r;
  r.host.breakAt(0);
  r.con.locate(3, 3);
  r.con.setColor(1, 1);
  r.con.clearScreen();
  r.con.newLine();
  EXPECT_EQ(r.go([&] { r.con.printText(""); }).exitStatus, kExitBreak);
  EXPECT_EQ(rowText(r.screen(), 25), "");
  // During waitKey it acts at once.
  Rig w;
  w.host.breakAt(500);
  EXPECT_EQ(w.go([&] { w.con.waitKey(); }).exitStatus, kExitBreak);
  EXPECT_EQ(w.host.time(), 500u);
}

TEST(NumericEntry, EditingAndResult) {
  const struct {
    std::vector<KeyPress> keys;
    Real value;
  } cases[] = {
      {{keys::ch('1'), keys::ch('2'), keys::kBackspace, keys::ch('5')}, 15},
      {{keys::ch('3'), keys::ch('.'), keys::ch('5')}, 3.5},
      {{keys::ch('-'), keys::ch('4')}, -4},
      {{keys::ch(' '), keys::ch('7')}, 7},
      {{keys::ch('1'), keys::ch(','), keys::ch('5')}, 1},
      {{keys::ch('2'), keys::ch('e')}, 0},
      {{keys::ch('1'), keys::ch('e'), keys::ch('3')}, 1000},
      {{keys::ch('9'), keys::kLeft, keys::ch('8')}, 8},
      {{keys::ch('9'), keys::kEsc, keys::ch('6')}, 6},
      {{keys::ch('4'), KeyPress{0x98, 0}, keys::kRight, keys::ch('2')},
       42},  // Greek and arrows ignored
      {{}, 0},
  };
  for (const auto& c : cases) {
    Rig r;
    for (KeyPress k : c.keys) r.host.press(k);
    r.host.press(keys::kEnter);
    r.con.locate(12, 30);
    EXPECT_EQ(r.con.inputNumber(), c.value);
    EXPECT_FALSE(r.screen().cursorVisible);
    expectCursor(r.screen(), {13, 1});
  }
}

TEST(NumericEntry, EchoWrapsAndErasesAcrossTheRowBoundary) {
  Rig r;
  r.con.setColor(14, 1);
  r.con.locate(10, 79);
  r.host.type("123");
  r.host.press(keys::kBackspace);
  r.host.press(keys::kBackspace);
  // The cursor shows while the entry waits.
  bool visibleWhileTyping = false;
  r.host.stopWhen([&] {
    visibleWhileTyping = r.screen().cursorVisible;
    return true;
  });
  EXPECT_EQ(r.go([&] { r.con.inputNumber(); }).stopped, StopRun::kCondition);
  EXPECT_TRUE(visibleWhileTyping);
  EXPECT_EQ(cells(r.screen(), 10, 79, 2), "1 ");
  EXPECT_EQ(cells(r.screen(), 11, 1, 1), " ");
  expectCursor(r.screen(), {10, 80});

  Rig e;
  e.con.locate(5, 10);
  e.host.type("12345");
  e.host.press(keys::kEsc);
  e.host.press(keys::kEnter);
  EXPECT_EQ(e.con.inputNumber(), 0);
  EXPECT_EQ(rowText(e.screen(), 5), "");
}

TEST(NumericEntry, The256thCharacterIsIgnored) {
  Rig r;
  r.con.locate(1, 1);
  r.host.type(std::string(255, '1') + "9");
  r.host.press(keys::kEnter);
  r.con.inputNumber();
  EXPECT_EQ(rowText(r.screen(), 4), std::string(15, '1'));  // 255 = 3 x 80 + 15
}

}  // namespace
}  // namespace pp
