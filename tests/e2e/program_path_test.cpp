// The real program in a pseudo-terminal, screen by screen: the opening, the menu, each of the
// four activities and back, and the farewell, with the texts and colours the screens fix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/program.hpp"

namespace pp::e2e {
namespace {

std::string repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// A number as the program prints it: the sign place, the digits, one trailing blank.
std::string printed(int n) { return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " "; }

// The digit shown in one cell, as a number; -1 if the cell holds no digit.
int digitAt(const PtyTerminal& t, int row, int col) {
  const std::string s = t.cellText(row, col);
  return s.size() == 1 && s[0] >= '0' && s[0] <= '9' ? s[0] - '0' : -1;
}

// Ends the program with the break key; it must give the terminal back with status 130.
void breakOff(PtyTerminal& t) {
  t.send(keys::kCtrlBackslash);
  expectEndedAndRestored(t, 130);
}

// ---- The opening, the menu and the farewell ---------------------------------------------------

TEST(ProgramPath, OpeningNameMenuAndFarewell) {
  PtyTerminal t;
  // The real audio path, on a driver that needs no device.
  t.spawn(program({}, {"SDL_AUDIODRIVER=dummy"}));

  // The intro: the title spelled over a cleared band, then the credit line; white on black.
  ASSERT_TRUE(t.waitForText(24, 50, kCredit, kWait)) << t.screenText();
  EXPECT_TRUE(t.altScreen());
  EXPECT_FALSE(t.cursor().visible);
  std::string title = blanks(5);
  for (const char* letter : {"Π", "Ρ", "Ο", "Π", "Α", "Ι", "Δ", "Ε", "Ι", "Α"})
    title += std::string(letter) + blanks(3);
  title += blanks(5);  // columns 18 to 67
  expectShown(t, {{11, 18, blanks(50), 15, 0},
                  {12, 18, title, 15, 0},
                  {13, 18, blanks(50), 15, 0},
                  {24, 48, "  " + kCredit + blanks(4), 15, 0}});
  EXPECT_TRUE(rowIsBlank(t, 25));

  // The name: typed in lower case, edited with Backspace, shown upper-cased in the menu.
  t.send(" ");
  expectShown(t, {{5, 20, kNamePrompt, 1, 11}, {1, 1, " ", 1, 11}, {24, 80, " ", 1, 11}});
  t.send("nikoss");
  ASSERT_TRUE(t.waitForText(5, 35, "nikoss", kWait)) << t.screenText();
  t.send(keys::kBackspace);
  expectShown(t, {{5, 35, "nikos" + blanks(7), 1, 11}});
  EXPECT_FALSE(t.cursor().visible);
  t.send(keys::kEnter);

  // The menu, line by line, on background 8 (shown as black).
  expectMenu(t);
  EXPECT_TRUE(rowIsBlank(t, 1));
  EXPECT_TRUE(rowIsBlank(t, 25));
  EXPECT_EQ(t.cell(1, 1).bg, terminalBg(8));
  EXPECT_FALSE(t.cursor().visible);

  // A wrong key changes nothing on the screen.
  const std::string before = t.screenText();
  t.send("x");
  t.sendKey(Key::Right);
  EXPECT_TRUE(t.waitForQuiet(milliseconds(300), kWait));
  EXPECT_EQ(t.screenText(), before);

  // 0: the goodbye line in colours 1 to 14, one after the other, then the end.
  t.send("0");
  const std::string line = "Σε περιμένω να ξαναπαίξουμε NIKOS ....";
  ASSERT_TRUE(t.waitForText(12, 20, line, kWait)) << t.screenText();
  EXPECT_TRUE(rowIsBlank(t, 7));  // the menu went with the black clear
  std::vector<Color> seen;
  t.waitFor(
      [&] {
        if (t.rowText(12, 20, 19 + 38) != line) return !t.altScreen();
        const Color fg = t.cell(12, 20).fg;
        if (seen.empty() || seen.back() != fg) seen.push_back(fg);
        return fg == terminalFg(14, 0);
      },
      kWait);
  std::vector<Color> cycle;
  for (int c = 1; c <= 14; ++c) cycle.push_back(terminalFg(c, 0));
  EXPECT_EQ(seen, cycle);
  expectShown(t, {{12, 20, line, 14, 0}});
  expectEndedAndRestored(t, 0);
  EXPECT_EQ(t.stderrText(), "");
}

// ---- The table and the ladder ------------------------------------------------------------------

// The table's line for multiplicand m and multiplier k, in its two colours, at its block's place.
std::vector<Shown> tableLine(int m, int k) {
  const int row = (m <= 5 ? 4 : 15) + k - 1;
  const int col = 1 + 16 * ((m - 1) % 5);
  const std::string left = printed(m) + (k < 10 ? "x " : "x") + printed(k) + "=";
  const int p = m * k;
  const std::string product = (p < 10 ? "  " : p == 100 ? "" : " ") + printed(p);
  return {{row, col, left, 1, 11},
          {row, col + static_cast<int>(utf8Characters(left).size()), product, 4, 11}};
}

// The ladder's crossing display for ruler value r (the ladder's column) and ladder value l (the
// ruler's row), the ruler at its place for l.
std::vector<Shown> crossing(int r, int l) {
  const int row = 2 + 2 * l, col = 1 + 5 * r, p = r * l;
  std::vector<Shown> want;
  if (p == 100) {
    want.push_back({row, col, printed(p), 0, 4});
    want.push_back({row, col + 5, "│", 2, 1});
  } else {
    want.push_back({row, col, p < 10 ? "│ " : "│", 2, 1});
    want.push_back({row, col + (p < 10 ? 2 : 1), printed(p), 0, 4});
    want.push_back({row, col + 5, "│", 2, 1});
  }
  want.push_back({row, 58, printed(r), 15, 1});
  want.push_back({24, 1, blanks(col - 1), 2, 1});
  want.push_back({24, col, "  " + printed(l), 15, 1});
  for (int star = 0; star < 100; star += 10) {
    const int n = std::clamp(p - star, 0, 10);
    want.push_back({1 + star / 10, 61, repeated("* ", n), 14, 1});
    want.push_back({1 + star / 10, 61 + 2 * n, blanks(20 - 2 * n), 14, 1});
  }
  want.push_back({11, 61, blanks(20), 2, 1});
  return want;
}

void expectLadderSetUp(PtyTerminal& t) {
  std::vector<Shown> want = {
      {18, 62, "↑     Πάνω", 7, 1},
      {19, 62, "↓     Κάτω", 7, 1},
      {20, 62, "→     Δεξιά", 7, 1},
      {21, 62, "←     Αριστερά", 7, 1},
      {22, 62, "Esc   Πίσω στο MENU", 7, 1},
      {23, 61, blanks(20), 7, 1},
      {1, 1, "┌────┐", 2, 1},
      {2, 7, "  1 │  2 │  3 │  4 │  5 │  6 │  7 │  8 │  9 │ 10 │", 2, 1},
      {3, 1, "├────┤", 2, 1},
      {22, 1, "│ 10 │", 2, 1},
      {23, 1, "└────┘", 2, 1},
  };
  for (const Shown& s : crossing(0, 0)) want.push_back(s);
  expectShown(t, want);
}

TEST(ProgramPath, TableAndLadder) {
  PtyTerminal t;
  t.spawn(program());
  ASSERT_NO_FATAL_FAILURE(reachMenu(t));

  // 1: the whole table in two bands of five blocks on cyan; any key, an arrow too, goes back.
  ASSERT_NO_FATAL_FAILURE(choose(t, "1", 1, 20, "Π Ι Ν Α Κ Α Σ     Π Ρ Ο Π Α Ι Δ Ε Ι Α Σ"));
  std::vector<Shown> table = {{1, 20, "Π Ι Ν Α Κ Α Σ     Π Ρ Ο Π Α Ι Δ Ε Ι Α Σ", 5, 11},
                              {2, 20, repeated("*", 39), 5, 11},
                              {3, 1, blanks(80), 1, 11},
                              {14, 1, blanks(80), 1, 11},
                              {24, 80, " ", 1, 11}};
  for (int m = 1; m <= 10; ++m)
    for (int k = 1; k <= 10; ++k)
      for (const Shown& s : tableLine(m, k)) table.push_back(s);
  expectShown(t, table);
  EXPECT_EQ(t.rowText(24, 65, 79), " 10 x 10 = 100 ");
  t.sendKey(Key::Down);
  expectMenu(t);

  // 2: the ladder at its set-up, a few moves within the bounds, 10 x 10 at the far corner.
  ASSERT_NO_FATAL_FAILURE(choose(t, "2", 22, 62, "Esc   Πίσω στο MENU"));
  expectLadderSetUp(t);
  for (Key k : {Key::Right, Key::Right, Key::Right, Key::Down, Key::Down}) t.sendKey(k);
  expectShown(t, crossing(3, 2));
  expectShown(t, {{4, 16, "│  1 │", 2, 1}, {8, 16, "│  3 │", 2, 1}, {6, 1, "│  0 │", 2, 1}});
  for (int i = 0; i < 12; ++i) t.sendKey(Key::Right);  // stops at the ruler's cell 10
  for (int i = 0; i < 12; ++i) t.sendKey(Key::Down);   // stops on the last ladder cell
  expectShown(t, crossing(10, 10));
  t.sendKey(Key::Up);
  t.sendKey(Key::Left);
  expectShown(t, crossing(9, 9));

  // Esc goes back; the next visit starts again from the set-up.
  t.sendKey(Key::Escape);
  expectMenu(t);
  ASSERT_NO_FATAL_FAILURE(choose(t, "2", 22, 62, "Esc   Πίσω στο MENU"));
  expectLadderSetUp(t);
  t.sendKey(Key::Escape);
  expectMenu(t);
  breakOff(t);
}

// ---- The quiz and the calculator ---------------------------------------------------------------

const std::vector<Shown> kAgainPrompt = {{24, 10, " Enter : ", 4, 2},
                                         {24, 19, "  Ξανά ...", 4, 11},
                                         {24, 55, " Esc : ", 4, 2},
                                         {24, 62, "  Τέλος ...", 4, 11}};

TEST(ProgramPath, QuizAnswersAndCalculatorTurns) {
  PtyTerminal t;
  t.spawn(program());
  ASSERT_NO_FATAL_FAILURE(reachMenu(t));

  // 3: the quiz, its heading with the name, the count running down from 20. The quiz comes
  // first: its ticker has not been stopped before, so the count shows 20 for a whole period.
  ASSERT_NO_FATAL_FAILURE(choose(t, "3", 5, 28, "Γιά πες μου  NIKOS ! ! !"));
  expectShown(t, {{5, 28, "Γιά πες μου  NIKOS ! ! !", 4, 11},
                  {6, 28, repeated("─", 24), 4, 11},
                  {8, 15, "Σε ", 1, 11},
                  {8, 18, " 20 ", 4, 11},
                  {8, 22, " δευτερόλεπτα ....", 1, 11},
                  {12, 15, "Πόσο κάνει :", 1, 11},
                  {12, 36, "x", 1, 11},
                  {12, 46, "=", 1, 11}});
  const int a = digitAt(t, 12, 31), b = digitAt(t, 12, 41);
  ASSERT_TRUE(a >= 2 && a <= 9 && b >= 2 && b <= 9) << t.rowText(12);
  expectShown(t, {{12, 30, printed(a), 14, 11}, {12, 40, printed(b), 14, 11}});
  expectShown(t, {{8, 18, " 19 ", 4, 11}});  // the first tick, a second later

  // The right answer: praise with the name, then the score board and the again prompt.
  t.send(std::to_string(a * b));
  expectShown(t, {{12, 50, std::to_string(a * b), 4, 11}});  // the field turned red at the tick
  t.send(keys::kEnter);
  expectShown(t, {{15, 30, "Μ π ρ ά β ο   NIKOS  !!", 4, 11}});
  const std::vector<Shown> board = {
      {18, 10, "ΑΠΑΝΤΗΣΕΙΣ             ΣΩΣΤΕΣ     ΛΑΘΟΣ            ΒΑΘΜΟΣ", 5, 11},
      {19, 10, "──────────             ──────     ─────            ──────", 5, 11}};
  expectShown(t, board);
  expectShown(t, {{20, 13, " 1 ", 5, 11},
                  {20, 35, " 1 ", 5, 11},
                  {20, 46, " 0 ", 5, 11},
                  {20, 63, " 10 ", 15, 11},
                  {15, 30, blanks(45), 4, 11}});
  expectShown(t, kAgainPrompt);

  // A wrong answer on the next question: the blinking "wrong", then the right product.
  t.send(keys::kEnter);
  ASSERT_TRUE(t.waitFor([&] { return rowIsBlank(t, 24); }, kWait)) << t.screenText();
  t.send("1\r");
  expectShown(t, {{15, 30, "Λ Α Θ Ο Σ  !!", 16, 11}});
  expectShown(t, {{15, 20, "Η σωστή απάντηση είναι :  ", 8, 11}});
  const int c = digitAt(t, 12, 31), d = digitAt(t, 12, 41);
  ASSERT_TRUE(c >= 2 && d >= 2) << t.rowText(12);
  expectShown(t, {{15, 46, printed(c * d), 20, 11}});
  expectShown(t, {{20, 13, " 2 ", 5, 11},
                  {20, 35, " 1 ", 5, 11},
                  {20, 46, " 1 ", 5, 11},
                  {20, 63, " 5 ", 15, 11}});
  expectShown(t, kAgainPrompt);

  // Esc: back to the menu.
  t.sendKey(Key::Escape);
  expectMenu(t);
  // 4: two numbers, each ended by Enter, echoed in yellow with the cursor shown; the product.
  ASSERT_NO_FATAL_FAILURE(choose(t, "4", 5, 30, "Ρ Ω Τ Η Σ Ε     Μ Ε   ! ! !"));
  expectShown(t, {{5, 30, "Ρ Ω Τ Η Σ Ε     Μ Ε   ! ! !", 4, 11},
                  {6, 30, repeated("─", 27), 4, 11},
                  {12, 15, "Πόσο κάνει :        x          =             ", 1, 11}});
  EXPECT_TRUE(t.waitFor([&] { return t.cursor().visible; }, kWait));
  EXPECT_EQ(t.cursor().row, 12);
  EXPECT_EQ(t.cursor().col, 30);
  t.send("7");
  expectShown(t, {{12, 30, "7", 14, 11}});
  EXPECT_EQ(t.cursor().col, 31);
  t.send(keys::kEnter);
  t.send("8");
  t.send(keys::kEnter);
  expectShown(t, {{12, 30, "7", 14, 11}, {12, 40, "8", 14, 11}, {12, 50, " 56 ", 4, 11}});
  expectShown(t, kAgainPrompt);
  EXPECT_TRUE(t.waitFor([&] { return !t.cursor().visible; }, kWait));

  // Enter: another turn on a cleared screen.
  t.send(keys::kEnter);
  ASSERT_TRUE(t.waitFor([&] { return rowIsBlank(t, 24) && t.cellText(12, 51) == " "; }, kWait))
      << t.screenText();
  t.send("-3\r2.5\r");
  expectShown(t, {{12, 30, "-3", 14, 11}, {12, 40, "2.5", 14, 11}, {12, 50, "-7.5 ", 4, 11}});
  expectShown(t, kAgainPrompt);

  // A cut UTF-8 sequence loses nothing that follows it in the same read.
  t.send(keys::kEnter);
  ASSERT_TRUE(t.waitFor([&] { return rowIsBlank(t, 24) && t.cellText(12, 51) == " "; }, kWait))
      << t.screenText();
  t.send(
      "\xe2\x94"
      "5\r3\r");
  expectShown(t, {{12, 30, "5", 14, 11}, {12, 40, "3", 14, 11}, {12, 50, " 15 ", 4, 11}});
  expectShown(t, kAgainPrompt);
  t.sendKey(Key::Escape);
  expectMenu(t);

  breakOff(t);
}

// ---- The whole path in one run
// -------------------------------------------------------------------

TEST(ProgramPath, EveryActivityAndBackThenTheFarewell) {
  PtyTerminal t;
  t.spawn(program({}, {"SDL_AUDIODRIVER=dummy"}));
  ASSERT_NO_FATAL_FAILURE(reachMenu(t, "maria", "MARIA"));

  ASSERT_NO_FATAL_FAILURE(choose(t, "1", 24, 65, " 10 x 10 = 100 "));
  t.send("q");
  expectMenu(t, "MARIA");

  ASSERT_NO_FATAL_FAILURE(choose(t, "2", 22, 62, "Esc   Πίσω στο MENU"));
  t.sendKey(Key::Right);
  t.sendKey(Key::Down);
  expectShown(t, crossing(1, 1));
  t.sendKey(Key::Escape);
  expectMenu(t, "MARIA");

  ASSERT_NO_FATAL_FAILURE(choose(t, "3", 5, 28, "Γιά πες μου  MARIA ! ! !"));
  ASSERT_TRUE(t.waitFor([&] { return digitAt(t, 12, 31) > 0 && digitAt(t, 12, 41) > 0; }, kWait));
  t.send(std::to_string(digitAt(t, 12, 31) * digitAt(t, 12, 41)) + "\r");
  expectShown(t, {{20, 63, " 10 ", 15, 11}});
  expectShown(t, kAgainPrompt);
  t.sendKey(Key::Escape);
  expectMenu(t, "MARIA");

  ASSERT_NO_FATAL_FAILURE(choose(t, "4", 5, 30, "Ρ Ω Τ Η Σ Ε     Μ Ε   ! ! !"));
  t.send("6\r7\r");
  expectShown(t, {{12, 50, " 42 ", 4, 11}});
  expectShown(t, kAgainPrompt);
  t.sendKey(Key::Escape);
  expectMenu(t, "MARIA");

  t.send("0");
  ASSERT_TRUE(t.waitForText(12, 20, "Σε περιμένω να ξαναπαίξουμε MARIA ....", kWait))
      << t.screenText();
  expectEndedAndRestored(t, 0);
  EXPECT_EQ(t.stderrText(), "");
}

}  // namespace
}  // namespace pp::e2e
