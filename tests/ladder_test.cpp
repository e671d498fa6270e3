// The ladder screen: its set-up, the moves within their bounds, the crossing display and when
// it is redrawn, and the way out.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tables/tables.hpp"
#include "tests/support/expected_screen.hpp"

namespace pp {
namespace {

using namespace test;  // the harness: Rig, the screen readers, attr, cp

const std::uint8_t kDrawn = attr(2, 1);
const std::uint8_t kRed = attr(0, 4);
const std::uint8_t kWhite = attr(15, 1);

// The ladder's 23 lines, top to bottom.
std::vector<Text> ladderLines() {
  std::vector<Text> lines{cp("┌────┐")};
  for (int n = 0; n <= 10; ++n) {
    lines.push_back(n < 10 ? cp("│  " + std::to_string(n) + " │") : cp("│ 10 │"));
    lines.push_back(n < 10 ? cp("├────┤") : cp("└────┘"));
  }
  return lines;
}

// Runs the ladder on the keys, all pressed at once, and stops it at its `stopAt`th poll that
// finds no key; `atPoll` sees the screen at each such poll before that. The first after the keys
// is before the pass that polled it draws.
void visit(Rig& r, const std::vector<KeyPress>& keys, int stopAt,
           const std::function<void(int)>& atPoll = {}) {
  for (KeyPress k : keys) r.host.press(k);
  int polls = 0;
  r.host.stopAtPoll([&](const Input& in) {
    if (!in.keys.empty()) return false;
    ++polls;
    if (polls >= stopAt) return true;
    if (atPoll) atPoll(polls);
    return false;
  });
  const auto out = r.go([&] { LadderScreen(r.con); });
  ASSERT_EQ(out.stopped, StopRun::kCondition);
}

std::vector<KeyPress> times(int n, KeyPress k, std::vector<KeyPress> more = {}) {
  std::vector<KeyPress> v(static_cast<std::size_t>(n), k);
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

TEST(LadderScreen, SetUpAndTheFirstCrossing) {
  Rig r;
  std::optional<Screen> setUp;
  visit(r, {}, 2, [&](int) { setUp = r.screen(); });
  ASSERT_TRUE(setUp);

  // Set-up: the legend scrolled up to rows 18 to 22; the ruler on rows 1 to 3 under the ladder.
  // The row that the scroll brought in takes the legend's colour, 7 on 1.
  test::ExpectedScreen e(kDrawn);
  for (int col = 7; col <= kCols; ++col) e.at[23][col - 1] = attr(7, 1);
  e.put(18, 62, "\x18" + cp("     Πάνω"), attr(7, 1));
  e.put(19, 62, "\x19" + cp("     Κάτω"), attr(7, 1));
  e.put(20, 62, "\x1a" + cp("     Δεξιά"), attr(7, 1));
  e.put(21, 62, "\x1b" + cp("     Αριστερά"), attr(7, 1));
  e.put(22, 62, cp("Esc   Πίσω στο MENU"), attr(7, 1));
  e.put(1, 1, cp("┌────┬────┬────┬────┬────┬────┬────┬────┬────┬────┬────┐"), kDrawn);
  e.put(2, 1, cp("│  0 │  1 │  2 │  3 │  4 │  5 │  6 │  7 │  8 │  9 │ 10 │ 0 "), kDrawn);
  e.put(3, 1, cp("└────┴────┴────┴────┴────┴────┴────┴────┴────┴────┴────┘"), kDrawn);
  const auto lines = ladderLines();
  for (int k = 0; k < 23; ++k) e.put(1 + k, 1, lines[static_cast<std::size_t>(k)], kDrawn);
  e.put(24, 1, "      ", kDrawn);
  expectScreen(*setUp, e);
  EXPECT_EQ(cells(*setUp, 22, 80, 1), "U");  // the last legend line fills column 80
  EXPECT_EQ(cells(*setUp, 23, 61, 20), std::string(20, ' '));

  // The first pass shows 0 x 0: bar, blank, a red " 0 ", bar; the values beside both scales.
  const Screen& s = r.screen();
  EXPECT_EQ(cells(s, 2, 1, 6), "│  0 │");
  const std::uint8_t cell[] = {kDrawn, kDrawn, kRed, kRed, kRed, kDrawn};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(s.at(2, 1 + k).attr, cell[k]) << k;
  EXPECT_EQ(cells(s, 2, 57, 5), "  0  ");
  EXPECT_EQ(s.at(2, 59).attr, kWhite);
  EXPECT_EQ(rowText(s, 24), "   0");
  EXPECT_EQ(s.at(24, 4).attr, kWhite);
  for (int row = 1; row <= 11; ++row) EXPECT_EQ(cells(s, row, 61, 20), std::string(20, ' '));
  // The rest of the set-up is untouched.
  for (int row : {1, 3, 18, 22, 23}) EXPECT_EQ(cells(s, row), cells(*setUp, row)) << row;
}

TEST(LadderScreen, MovesAndTheCrossingTheyGive) {
  using namespace keys;
  const struct Case {
    const char* what;
    std::vector<KeyPress> keys;
    int row, col;        // the crossing
    const char* cell;    // its six cells
    int redFrom, redTo;  // the red product field within them
    const char* ruler;   // the ruler value's digits, from column 59 of the crossing row
    const char* ladder;  // the ladder value's digits, from column col + 3 of row 24
    int fullRows, rest;  // the star bar
  } cases[] = {
      {"left and up at their bounds", {kLeft, kUp, kLeft}, 2, 1, "│  0 │", 2, 4, "0", "0", 0, 0},
      {"right stops at column 51", times(12, kRight), 2, 51, "│  0 │", 2, 4, "10", "0", 0, 0},
      {"down stops at row 23", times(12, kDown), 22, 1, "│  0 │", 2, 4, "0", "10", 0, 0},
      {"there and back", {kDown, kRight, kUp, kLeft}, 2, 1, "│  0 │", 2, 4, "0", "0", 0, 0},
      {"column 6 reads 1", {kRight, kDown, kDown}, 6, 6, "│  2 │", 2, 4, "1", "2", 0, 2},
      {"10 x 10", times(10, kRight, times(10, kDown)), 22, 51, " 100 │", 0, 4, "10", "10", 10, 0},
      {"3 x 9", times(3, kRight, times(9, kDown)), 20, 16, "│ 27 │", 1, 4, "3", "9", 2, 7},
      {"4 x 10", times(4, kRight, times(10, kDown)), 22, 21, "│ 40 │", 1, 4, "4", "10", 4, 0},
      {"6 x 7", times(6, kRight, times(7, kDown)), 16, 31, "│ 42 │", 1, 4, "6", "7", 4, 2},
      {"0 x 7 clears the stars", times(6, kRight, times(7, kDown, times(6, kLeft))), 16, 1,
       "│  0 │", 2, 4, "0", "7", 0, 0},
      {"other keys move nothing", {ch('x'), kF1, kEnter}, 2, 1, "│  0 │", 2, 4, "0", "0", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    visit(r, c.keys, 2);
    const Screen& s = r.screen();
    EXPECT_EQ(cells(s, c.row, c.col, 6), c.cell);
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(s.at(c.row, c.col + k).attr, k >= c.redFrom && k <= c.redTo ? kRed : kDrawn) << k;
    const std::string ruler = c.ruler, ladder = c.ladder;
    EXPECT_EQ(cells(s, c.row, 58, 1 + static_cast<int>(ruler.size()) + 1), " " + ruler + " ");
    EXPECT_EQ(s.at(c.row, 59).attr, kWhite);
    EXPECT_EQ(rowText(s, 24), std::string(static_cast<std::size_t>(c.col + 2), ' ') + ladder);
    EXPECT_EQ(s.at(24, c.col + 3).attr, kWhite);
    for (int row = 1; row <= 11; ++row) {
      std::string stars;
      if (row <= c.fullRows) {
        for (int k = 0; k < 10; ++k) stars += "* ";
      } else if (row == c.fullRows + 1) {
        for (int k = 0; k < c.rest; ++k) stars += "* ";
      }
      stars.resize(20, ' ');
      EXPECT_EQ(cells(s, row, 61, 20), stars) << "row " << row;
      if (stars[0] == '*') {
        EXPECT_EQ(s.at(row, 61).attr, attr(14, 1));
      }
    }
  }
}

TEST(LadderScreen, HeldArrowMovesTwiceAndRedrawsAtTheNextChange) {
  // Two passes poll the same arrow: both move, only the first draws the crossing display, and
  // the pass after them, polling nothing, draws it. The scale moved last is drawn last, so its
  // cell shows at the undrawn crossing.
  const struct {
    KeyPress key;
    int row, col;                 // the crossing after both moves
    const char* undrawnCell;      // what the last-drawn scale shows there
    const char* heldLadderValue;  // row 24 after the second move
    const char* rulerValue;       // after the redraw, from column 58
    const char* ladderValue;      // row 24 after the redraw
  } cases[] = {
      {keys::kRight, 2, 11, "│  0 │", "        0", " 2 ", "             0"},
      // A ruler move redraws the whole ladder, whose six blanks on row 24 wipe the value there.
      {keys::kDown, 6, 1, "│  0 │", "", " 0 ", "   2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.key.scan));
    Rig r;
    std::optional<Screen> held;
    visit(r, {c.key, c.key}, 2, [&](int) { held = r.screen(); });
    ASSERT_TRUE(held);
    EXPECT_EQ(cells(*held, c.row, c.col, 6), c.undrawnCell);
    for (int col = 1; col <= kCols; ++col) EXPECT_NE(held->at(c.row, col).attr, kRed) << col;
    EXPECT_EQ(rowText(*held, 24), c.heldLadderValue);
    const Screen& s = r.screen();
    EXPECT_EQ(s.at(c.row, c.col + 2).attr, kRed);
    EXPECT_EQ(cells(s, c.row, 58, 3), c.rulerValue);
    EXPECT_EQ(rowText(s, 24), c.ladderValue);
  }
}

TEST(LadderScreen, IdleLoopSleepsUntilAKeyAndDrawsNothing) {
  Rig r;
  r.host.press(keys::kDown);
  std::optional<Screen> drawn;
  int drawnAfter = 0;
  r.host.stopAtPoll([&](const Input&) {
    if (!drawn && r.host.sleeps() > 0) {
      drawn = r.screen();
      drawnAfter = r.host.sleeps();
    }
    return false;
  });
  // With no key to come the loop waits for one, and the virtual host has none to give.
  EXPECT_EQ(r.go([&] { LadderScreen(r.con); }).stopped, StopRun::kScriptExhausted);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(r.screen().cells, drawn->cells);
  // A tick that finds the idle pass, then the wait for a key that never comes.
  EXPECT_EQ(r.host.sleeps() - drawnAfter, 2);
}

TEST(LadderScreen, EscLeavesAfterItsPassAndReentryStartsAfresh) {
  Rig r;
  r.host.press(keys::kRight);
  r.host.press(keys::kRight);
  r.host.press(keys::kEsc);
  r.host.press(keys::ch('a'));
  const auto out = r.go([&] { LadderScreen(r.con); });
  EXPECT_FALSE(out.stopped);
  EXPECT_FALSE(out.error);
  // The pass that polled Esc drew the crossing that the held Right had left undrawn...
  EXPECT_EQ(r.screen().at(2, 13).attr, kRed);
  EXPECT_EQ(cells(r.screen(), 2, 58, 3), " 2 ");
  // ...and the next pass left at its first test, before polling again.
  EXPECT_EQ(r.con.pollKey(), "a");

  // A second visit runs the set-up and its loop again instead of ending at once.
  r.con.setColor(7, 0);
  r.con.clearScreen();
  visit(r, {}, 2);
  EXPECT_EQ(cells(r.screen(), 2, 1, 6), "│  0 │");
  EXPECT_EQ(r.screen().at(2, 3).attr, kRed);
  EXPECT_EQ(rowText(r.screen(), 24), "   0");
  EXPECT_EQ(cells(r.screen(), 22, 62, 3), "Esc");
}

}  // namespace
}  // namespace pp
