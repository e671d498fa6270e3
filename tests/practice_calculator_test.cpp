// The again prompt and the calculator mode.
#include <gtest/gtest.h>

#include "practice/practice.hpp"
#include "tests/support/harness.hpp"

namespace pp {
namespace {

using namespace test;  // the harness: Rig, the screen readers, attr, cp

// ---- Again prompt --------------------------------------------------------------------------

void expectPrompt(const Screen& s) {
  EXPECT_EQ(cells(s, 24, 10, 9), " Enter : ");
  EXPECT_TRUE(allAttr(s, 24, 10, 9, attr(4, 2)));
  EXPECT_EQ(cells(s, 24, 19, 10), "  Ξανά ...");
  EXPECT_TRUE(allAttr(s, 24, 19, 10, attr(4, 11)));
  EXPECT_EQ(cells(s, 24, 55, 7), " Esc : ");
  EXPECT_TRUE(allAttr(s, 24, 55, 7, attr(4, 2)));
  EXPECT_EQ(cells(s, 24, 62, 11), "  Τέλος ...");
  EXPECT_TRUE(allAttr(s, 24, 62, 11, attr(4, 11)));
}

TEST(AgainPrompt, LayoutAndTheThreeKinds) {
  // Shown while it waits, and the cursor never leaves row 24.
  {
    Rig r;
    EXPECT_EQ(r.go([&] { AgainPrompt(r.con); }).stopped, StopRun::kScriptExhausted);
    expectPrompt(r.screen());
    EXPECT_EQ(r.screen().row, 24);
  }
  // Enter: columns 1-79 blanked in 1, 11; column 80 untouched.
  {
    Rig r;
    r.con.setColor(7, 3);
    r.con.clearScreen();
    r.host.press(keys::kEnter);
    EXPECT_EQ(AgainPrompt(r.con), AgainOutcome::anotherTurn);
    EXPECT_EQ(cells(r.screen(), 24, 1, 79), std::string(79, ' '));
    EXPECT_TRUE(allAttr(r.screen(), 24, 1, 79, attr(1, 11)));
    EXPECT_EQ(r.screen().at(24, 80).attr, attr(7, 3));  // 79 spaces: no wrap, no scroll
    EXPECT_EQ(r.screen().row, 24);
    EXPECT_EQ(r.con.attribute(), attr(1, 11));
    EXPECT_TRUE(r.host.speakerLog().empty());
  }
  // Esc: back to the menu, the prompt left standing.
  {
    Rig r;
    r.host.press(keys::kEsc);
    EXPECT_EQ(AgainPrompt(r.con), AgainOutcome::backToMenu);
    expectPrompt(r.screen());
    EXPECT_TRUE(r.host.speakerLog().empty());
  }
  // Any other key, an extended one included: a beep, another turn, the prompt stays.
  for (KeyPress k : {keys::ch('5'), keys::ch('a'), keys::kUp}) {
    Rig r;
    r.host.press(k);
    EXPECT_EQ(AgainPrompt(r.con), AgainOutcome::anotherTurn);
    expectPrompt(r.screen());
    EXPECT_EQ(r.con.attribute(), attr(4, 11));
    ASSERT_EQ(r.host.speakerLog().size(), 1u);
    EXPECT_EQ(r.host.speakerLog()[0].divisor, 1492u);
    EXPECT_EQ(r.host.speakerLog()[0].sound, 144u);
  }
}

// ---- Calculator mode -----------------------------------------------------------------------

// Types one turn's two lines, then Esc at the again prompt.
void typeTurn(Rig& r, std::string_view first, std::string_view second) {
  r.host.type(first);
  r.host.press(keys::kEnter);
  r.host.type(second);
  r.host.press(keys::kEnter);
}

TEST(Calculator, ProductTable) {
  const struct {
    const char *first, *second, *printed;
  } cases[] = {
      {"7", "8", " 56 "},
      {"-3", "2.5", "-7.5 "},
      {"3", "1.1", " 3.300000071525574 "},           // 1.1 held in single precision
      {"", "5", " 0 "},                              // an empty entry is 0
      {"abc", "4", " 0 "},                           // so is a line of letters
      {"1,5", "2", " 2 "},                           // only the first of two numbers on a line
      {"1E20", "1E20", " 1.000000040081755E+040 "},  // printed, never stored: no overflow
      {"1E39", "2", " 0 "},                          // beyond single range: counts as 0
      {"2", "1E39", " 0 "},
  };
  for (const auto& c : cases) {
    Rig r;
    typeTurn(r, c.first, c.second);
    r.host.press(keys::kEsc);
    const auto out = r.go([&] { AskMeScreen(r.con); });
    EXPECT_FALSE(out.error) << c.first << " x " << c.second;
    EXPECT_FALSE(out.stopped) << c.first << " x " << c.second;  // ended by Esc, still running
    const std::string printed = c.printed;
    EXPECT_EQ(cells(r.screen(), 12, 50, static_cast<int>(printed.size())), printed)
        << c.first << " x " << c.second;
    EXPECT_TRUE(allAttr(r.screen(), 12, 50, static_cast<int>(printed.size()), attr(4, 11)));
    expectPrompt(r.screen());
  }
}

TEST(Calculator, TurnLayoutAndEcho) {
  Rig r;
  // A ticker left running by the quiz is stopped by the turn.
  int ticks = 0;
  r.con.tickerArm(1, [&] { ++ticks; });
  r.con.tickerOn();
  r.host.typeAt(2000, "12");
  r.host.pressAt(2000, keys::kEnter);
  r.host.typeAt(2000, "3");
  r.host.pressAt(2000, keys::kEnter);
  EXPECT_EQ(r.go([&] { AskMeScreen(r.con); }).stopped, StopRun::kScriptExhausted);
  EXPECT_EQ(ticks, 0);
  r.con.tickerOn();  // stopped, not off: the tick that fell due was kept
  r.con.eventCheck();
  EXPECT_EQ(ticks, 1);

  const Screen& s = r.screen();
  EXPECT_EQ(rowText(s, 5), std::string(29, ' ') + "Ρ Ω Τ Η Σ Ε     Μ Ε   ! ! !");
  EXPECT_TRUE(allAttr(s, 5, 30, 27, attr(4, 11)));
  std::string rule;
  for (int i = 0; i < 27; ++i) rule += "─";
  EXPECT_EQ(rowText(s, 6), std::string(29, ' ') + rule);
  EXPECT_TRUE(allAttr(s, 6, 30, 27, attr(4, 11)));
  EXPECT_EQ(cells(s, 12, 15, 13), "Πόσο κάνει : ");
  EXPECT_TRUE(allAttr(s, 12, 15, 15, attr(1, 11)));
  EXPECT_EQ(cells(s, 12, 30, 2), "12");  // first field
  EXPECT_TRUE(allAttr(s, 12, 30, 2, attr(14, 11)));
  EXPECT_EQ(cells(s, 12, 35, 1), "x");
  EXPECT_EQ(cells(s, 12, 40, 1), "3");  // second field
  EXPECT_EQ(s.at(12, 40).attr, attr(14, 11));
  EXPECT_EQ(cells(s, 12, 46, 1), "=");
  EXPECT_EQ(cells(s, 12, 50, 4), " 36 ");
  EXPECT_EQ(s.at(12, 1).attr, attr(1, 11));  // the screen was cleared in 1, 11
  expectPrompt(s);
}

TEST(Calculator, AnyKeyAtThePromptGivesAFreshTurn) {
  Rig r;
  typeTurn(r, "123", "2");
  r.host.press(keys::ch('y'));  // a beep and another turn, like Enter
  typeTurn(r, "4", "5");
  r.host.press(keys::kEsc);
  EXPECT_FALSE(r.go([&] { AskMeScreen(r.con); }).stopped);
  EXPECT_EQ(cells(r.screen(), 12, 30, 3), "4  ");  // the first turn's echo was cleared away
  EXPECT_EQ(cells(r.screen(), 12, 50, 4), " 20 ");
  ASSERT_EQ(r.host.speakerLog().size(), 1u);
  EXPECT_EQ(r.host.speakerLog()[0].divisor, 1492u);
}

}  // namespace
}  // namespace pp
