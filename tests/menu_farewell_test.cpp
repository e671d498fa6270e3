// The main menu and the farewell.
#include <gtest/gtest.h>

#include "flow/flow.hpp"
#include "game/game.hpp"
#include "tests/support/harness.hpp"

namespace pp {
namespace {

using namespace test;  // the harness: Rig, the screen readers, attr, cp

// Runs the menu loop with the error trap pointed at the farewell, as start-up leaves it.
test::Outcome runMenu(Rig& r) {
  return r.go([&] {
    r.con.run([&] {
      r.con.errorTrap([&] { FarewellScreen(r.con, r.run); });
      MainMenu(r.con, r.run, GameActivities());
    });
  });
}

void stopAtMenuWait(Rig& r) {
  r.host.stopWhen(
      [&] { return rowText(r.screen(), 21) == "                             Διάλεξε ...."; });
}

TEST(MainMenu, DrawnExactly) {
  Rig r;
  r.run.playerName = "NIKOS";
  stopAtMenuWait(r);
  ASSERT_EQ(runMenu(r).stopped, StopRun::kCondition);
  const Screen& s = r.screen();
  const struct {
    int row, col, fg;
    const char* text;
  } lines[] = {
      {7, 30, 4, "Τι θέλεις να κάνεις NIKOS;"},
      {10, 20, 1, "1/.       Nα δεις τον Πίνακα της Προπαίδειας ;"},
      {12, 20, 14, "2/.       Να δεις την Κλίμακα της Προπαίδειας ;"},
      {14, 20, 6, "3/.       Να σου κάνω ερωτήσεις ;"},
      {16, 20, 3, "4/.       Να μου κάνεις ερωτήσεις ;"},
      {18, 20, 2, "0/.       Να βγείς από το πρόγραμμα ;"},
      {21, 30, 20, "Διάλεξε ...."},
  };
  for (const auto& l : lines) {
    const int len = static_cast<int>(test::cp(l.text).size());
    EXPECT_EQ(cells(s, l.row, l.col, len), l.text);
    EXPECT_TRUE(test::allAttr(s, l.row, l.col, len, attr(l.fg, 8))) << l.row;
    EXPECT_EQ(rowText(s, l.row).size(), cells(s, l.row, 1, l.col - 1 + len).size()) << l.row;
  }
  EXPECT_EQ(s.at(10, 30).ch, 'N');  // the Latin N of line 2
  EXPECT_EQ(s.at(12, 30).ch, 140);  // the Greek Nu of the others
  for (int row : {1, 6, 8, 25}) EXPECT_EQ(rowText(s, row), "") << row;
  EXPECT_TRUE(test::allAttr(s, 25, 1, 80, attr(4, 8)));  // the clear took background 8 (black)
}

TEST(MainMenu, NameLayout) {
  const struct {
    std::string name;
    int row7Len;
    const char* row8;
  } cases[] = {
      {"", 50, ""},
      {std::string(31, 'A'), 80, ";"},
      {std::string(32, 'A'), 49, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA;"},
  };
  for (const auto& c : cases) {
    Rig r;
    r.run.playerName = c.name;
    stopAtMenuWait(r);
    runMenu(r);
    EXPECT_EQ(cells(r.screen(), 7, 30, 20), "Τι θέλεις να κάνεις ");
    if (c.name.empty()) {
      EXPECT_EQ(cells(r.screen(), 7, 50, 1), ";");
    }
    EXPECT_EQ(rowText(r.screen(), 8), c.row8);
  }
}

TEST(MainMenu, WrongKeyQueuesTheSweepAndChangesNothing) {
  for (KeyPress wrong : {keys::ch('x'), keys::kEnter, keys::kEsc, keys::ch(' '), keys::ch('9'),
                         keys::kUp, keys::kF1}) {
    Rig r;
    stopAtMenuWait(r);
    runMenu(r);
    const Screen before = r.screen();
    r.host.press(wrong);
    r.host.stopWhen(nullptr);
    EXPECT_EQ(runMenu(r).stopped, StopRun::kScriptExhausted);
    // Drawn once more by the second runMenu call: compare against the first drawing.
    EXPECT_EQ(r.screen().cells, before.cells);
    const auto& log = r.host.speakerLog();
    ASSERT_EQ(log.size(), 10u) << int(wrong.ch);
    for (std::size_t k = 0; k < 10; ++k) {
      EXPECT_EQ(log[k].divisor, 1193182u / (500u * (k + 1)));
      EXPECT_EQ(log[k].sound, 32u);
      EXPECT_EQ(log[k].start, log[0].start + 32 * k);
    }
  }
}

TEST(MainMenu, ActivitiesReturnToAFreshMenuWithTheScoreZeroed) {
  Rig r;
  r.run.answerCount = 3;
  r.run.correctCount = 2;
  r.run.grade = 7;
  r.host.type("1x");  // the table, and any key back
  EXPECT_EQ(runMenu(r).stopped, StopRun::kScriptExhausted);
  EXPECT_EQ(r.run.answerCount, 0);
  EXPECT_EQ(r.run.correctCount, 0);
  EXPECT_EQ(r.run.grade, 0);
  EXPECT_EQ(cells(r.screen(), 21, 30, 12), "Διάλεξε ....");
}

TEST(Farewell, KeyZeroRunsTheFarewellAndEnds) {
  Rig r(32 * 1000);
  r.run.playerName = "NIKOS";
  r.host.type("0");
  std::vector<std::pair<Steps, int>> colours;  // the time each colour of the line first showed
  r.host.stopWhen([&] {
    const Cell c = r.screen().at(12, 20);
    if (c.ch != ' ' && (colours.empty() || colours.back().second != foregroundOf(c.attr)))
      colours.emplace_back(r.host.time(), foregroundOf(c.attr));
    return false;
  });
  const Steps start = r.host.time();
  const auto out = runMenu(r);
  EXPECT_EQ(out.exitStatus, kExitFarewell);
  ASSERT_EQ(colours.size(), 14u);
  for (int k = 0; k < 14; ++k) EXPECT_EQ(colours[k].second, k + 1);
  // The waits add up to 83 ticks (27, then 14 times 4); everything else takes no time.
  EXPECT_EQ(colours[0].first - start, 27u * 32);
  const Steps waits = 83 * 32;
  // Both tunes were queued: eight notes; the second tune starts at the 27th tick.
  const auto& log = r.host.speakerLog();
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(log[0].divisor, 5423u);
  EXPECT_EQ(log[0].start, start);
  EXPECT_EQ(log[4].divisor, 6026u);
  EXPECT_EQ(log[4].start, start + 27 * 32);
  EXPECT_EQ(r.host.time(), start + waits);  // the tunes were over before the end
  // The screen is left cleared in 7 on 0, cursor home and shown.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(r.screen(), row), "");
  EXPECT_EQ(r.screen().at(12, 20).attr, attr(7, 0));
  EXPECT_TRUE(r.screen().cursorVisible);
}

TEST(Farewell, EndProgramWaitsForQueuedSound) {
  Rig r;
  // A long tone queued just before: the end waits until it has played out.
  r.host.type("0");
  r.host.stopWhen(nullptr);
  r.go([&] { r.con.tone(440, 200); });
  const auto out = runMenu(r);
  EXPECT_EQ(out.exitStatus, kExitFarewell);
  Steps end = 0;
  for (const auto& e : r.host.speakerLog()) end = std::max<Steps>(end, e.start + e.sound + e.tail);
  EXPECT_EQ(r.host.time(), end);
  EXPECT_GT(end, 83u * 32);
}

TEST(Farewell, RunTimeErrorEndsOnTheFarewell) {
  Rig r;
  r.run.playerName = std::string(40, 'B');  // too long for the row after the fixed text
  const auto out = r.go([&] {
    r.con.run([&] {
      r.con.errorTrap([&] { FarewellScreen(r.con, r.run); });
      r.host.stopWhen([&] {
        return r.screen().at(12, 20).attr == attr(14, 0) && !rowText(r.screen(), 12).empty();
      });
      r.con.locate(0, 1);
    });
  });
  EXPECT_EQ(out.stopped, StopRun::kCondition);
  EXPECT_EQ(cells(r.screen(), 12, 20, 28), "Σε περιμένω να ξαναπαίξουμε ");
  EXPECT_EQ(rowText(r.screen(), 13), std::string(40, 'B') + " ....");
}

}  // namespace
}  // namespace pp
