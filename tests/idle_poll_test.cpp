// The idle sleep of pollKey: a poll sleeps till the next tick only after a pass that changed
// nothing (no cell, no cursor, no tone queued), and the polling screens, left alone, run one pass
// a tick instead of spinning.
#include <gtest/gtest.h>

#include <functional>

#include "flow/flow.hpp"
#include "practice/practice.hpp"
#include "tables/tables.hpp"
#include "tests/support/harness.hpp"

namespace pp {
namespace {

using namespace test;  // the harness: Rig, the screen readers, attr, cp

TEST(PollKey, SleepsOnlyAfterAPassThatChangedNothing) {
  const struct {
    const char* what;
    std::function<void(Console&)> pass;
    bool sleeps;
  } cases[] = {
      {"nothing", [](Console&) {}, true},
      {"the same text in the same cells",
       [](Console& c) {
         c.locate(5, 35);
         c.printText("abc");
         c.newLine();
         c.locate(5, 35);
       },
       true},
      {"a colour set, nothing printed", [](Console& c) { c.setColor(4, 2); }, true},
      {"a character changed",
       [](Console& c) {
         c.locate(5, 37);
         c.printText("d");
         c.locate(5, 35);
       },
       false},
      {"the same text in another colour",
       [](Console& c) {
         c.setColor(4, 2);
         c.printText("abc");
         c.locate(5, 35);
       },
       false},
      {"the cursor left elsewhere", [](Console& c) { c.locate(6, 1); }, false},
      {"the cursor shown", [](Console& c) { c.setCursorVisible(true); }, false},
      {"a beep", [](Console& c) { c.beep(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.con.locate(5, 35);
    r.con.printText("abc");
    r.con.locate(5, 35);
    r.con.pollKey();  // sees the print: no sleep yet
    r.con.pollKey();
    const int before = r.host.sleeps();
    const Steps at = r.host.time();
    c.pass(r.con);
    EXPECT_EQ(r.con.pollKey(), "");
    EXPECT_EQ(r.host.sleeps() - before, c.sleeps ? 1 : 0);
    EXPECT_EQ(r.host.time(), c.sleeps ? at + kStepsPerTick : at);
  }
}

TEST(PollingScreens, LeftAloneTheyRunOnePassATick) {
  // Two keys, then nothing for three seconds (the quiz's countdown goes on meanwhile): from
  // tick 10 to tick 100, ninety sleeps, one a tick, and no spin.
  const struct {
    const char* name;
    std::function<void(Rig&)> screen;
  } screens[] = {
      {"name entry", [](Rig& r) { NameEntry(r.con, r.run); }},
      {"ladder", [](Rig& r) { LadderScreen(r.con); }},
      {"quiz question", [](Rig& r) { QuizScreen(r.con, r.run); }},
  };
  for (const auto& s : screens) {
    SCOPED_TRACE(s.name);
    Rig r;
    r.host.typeAt(0, "12");
    int first = -1, last = -1;
    r.host.stopWhen([&] {
      if (first < 0 && r.host.time() >= 10 * kStepsPerTick) first = r.host.sleeps();
      if (r.host.time() < 100 * kStepsPerTick) return false;
      last = r.host.sleeps();
      return true;
    });
    EXPECT_EQ(r.go([&] { s.screen(r); }).stopped, StopRun::kCondition);
    EXPECT_EQ(last - first, 90);
  }
}

}  // namespace
}  // namespace pp
