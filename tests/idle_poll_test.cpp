// The idle sleep of pollKey: a poll sleeps only after a pass that changed nothing (no cell, no
// cursor, no tone queued); to the next tick while the loop's idle pass is not known yet or the
// pass looks at time, else until something it looks at can change. The polling screens, left
// alone, then sleep until a key, or until the quiz's count moves on.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "flow/flow.hpp"
#include "practice/practice.hpp"
#include "tables/tables.hpp"
#include "tests/support/harness.hpp"

namespace pp {
namespace {

using namespace test;  // the harness: Rig, the screen readers, attr, cp

constexpr Steps kTick = kStepsPerTick;

// What a poll did after its pass: ran on at once, slept to the next tick, rested to `until`.
enum Slept { kNot, kATick, kRested, kElse };

// The polls of a loop whose every pass is `pass`, until one rests (to `until`, the moment of a
// key to come) or after `polls`.
std::vector<Slept> sleepsOf(Rig& r, const std::function<void(Console&)>& pass, Steps until,
                            int polls = 5) {
  std::vector<Slept> out;
  for (int i = 0; i < polls; ++i) {
    pass(r.con);
    const Steps before = r.host.time();
    EXPECT_EQ(r.con.pollKey(), "");
    const Steps after = r.host.time();
    out.push_back(after == before                         ? kNot
                  : after == until                        ? kRested
                  : after == (before / kTick + 1) * kTick ? kATick
                                                          : kElse);
    if (out.back() == kRested) break;
  }
  return out;
}

TEST(PollKey, SleepsAfterAPassThatChangedNothingAndRestsOnceItRepeats) {
  const std::vector<Slept> kTicks(5, kATick);
  const struct {
    const char* what;
    std::function<void(Console&)> pass;
    std::vector<Slept> polls;
  } cases[] = {
      {"nothing", [](Console&) {}, {kATick, kRested}},
      {"the same text in the same cells",
       [](Console& c) {
         c.locate(5, 35);
         c.printText("abc");
         c.newLine();
         c.locate(5, 35);
       },
       {kATick, kRested}},
      {"a colour set, nothing printed", [](Console& c) { c.setColor(4, 2); }, {kATick, kRested}},
      // The first pass changes the screen, the next ones write the same again.
      {"a character changed",
       [](Console& c) {
         c.locate(5, 37);
         c.printText("d");
         c.locate(5, 35);
       },
       {kNot, kATick, kRested}},
      {"the same text in another colour",
       [](Console& c) {
         c.setColor(4, 2);
         c.printText("abc");
         c.locate(5, 35);
       },
       {kNot, kATick, kRested}},
      {"the cursor left elsewhere", [](Console& c) { c.locate(6, 1); }, {kNot, kATick, kRested}},
      {"the cursor shown", [](Console& c) { c.setCursorVisible(true); }, {kNot, kATick, kRested}},
      // Passes with an effect every time never sleep; passes that look at what moves with the
      // clock sleep one tick at a time, as the clock they read moves on.
      {"a beep", [](Console& c) { c.beep(); }, {kNot, kNot, kNot, kNot, kNot}},
      {"a count printed",
       [n = 0](Console& c) mutable {
         c.locate(1, 1);
         c.printNumber(++n);
       },
       {kNot, kNot, kNot, kNot, kNot}},
      {"the clock read", [](Console& c) { c.clockSeconds(); }, kTicks},
      {"a random number", [](Console& c) { c.random01(); }, kTicks},
      {"the ticker switched on", [](Console& c) { c.tickerOn(); }, kTicks},
      {"a wait of a tick", [](Console& c) { c.delaySeconds(0.05); }, kTicks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    const Steps keyAt = 500 * kTick + 3;
    r.host.pressAt(keyAt, keys::ch('k'));
    r.con.locate(5, 35);
    r.con.printText("abc");
    r.con.locate(5, 35);
    r.con.pollKey();  // sees the print: no sleep
    EXPECT_EQ(sleepsOf(r, c.pass, keyAt), c.polls);
  }
}

TEST(PollKey, RestsUntilTheTickersDueTickAndTheNextTonesStart) {
  {
    SCOPED_TRACE("a ticker whose handler draws nothing");
    Rig r;
    std::vector<Steps> calls;
    r.con.tickerArm(1, [&] { calls.push_back(r.host.time()); });
    r.con.tickerOn();
    while (r.host.time() < 60 * kTick) {
      r.con.eventCheck();
      r.con.pollKey();
    }
    EXPECT_EQ(calls, (std::vector<Steps>{18 * kTick, 36 * kTick, 54 * kTick}));
    // Each period: a tick after the handler's pass (it used the ticker), then a rest to the
    // next due tick; the first has two ticks before it (the first poll's, with no pass before
    // it to know, then the one that finds the idle pass).
    EXPECT_EQ(r.host.sleeps(), 3 + 2 + 2 + 2);
  }
  {
    SCOPED_TRACE("a loop that shows the count of waiting tones");
    Rig r;
    for (int i = 0; i < 3; ++i) r.con.tone(1000, 2);  // 64 steps each, from step 0
    r.host.pressAt(1000 * kTick, keys::kEnter);
    std::vector<Steps> shown;
    int last = -1;
    while (r.con.pollKey().empty()) {
      const int waiting = static_cast<int>(r.con.tonesWaiting());
      if (waiting != last) {
        last = waiting;
        shown.push_back(r.host.time());
        r.con.locate(1, 1);
        r.con.printNumber(waiting);
      }
    }
    EXPECT_EQ(shown, (std::vector<Steps>{0, 64, 128}));
    EXPECT_EQ(r.host.time(), 1000 * kTick);
  }
}

TEST(PollingScreens, LeftAloneTheySleepUntilAKeyOrTheCount) {
  // Two keys, then nothing for three seconds, then a key: after the ticks that find their idle
  // pass (the ladder's redraws of the crossing, with the key and once it is gone, change nothing
  // here) the name entry and the ladder sleep through; the quiz wakes for its count.
  const struct {
    const char* name;
    std::function<void(Rig&)> screen;
    int sleeps;
  } screens[] = {
      {"name entry", [](Rig& r) { NameEntry(r.con, r.run); }, 2},
      {"ladder", [](Rig& r) { LadderScreen(r.con); }, 4},
      {"quiz question", [](Rig& r) { QuizScreen(r.con, r.run); }, 2 + 5},
  };
  for (const auto& s : screens) {
    SCOPED_TRACE(s.name);
    Rig r;
    r.host.typeAt(0, "12");
    r.host.typeAt(100 * kTick, "3");
    r.host.stopWhen([&] { return r.host.time() >= 100 * kTick; });
    EXPECT_EQ(r.go([&] { s.screen(r); }).stopped, StopRun::kCondition);
    EXPECT_EQ(r.host.sleeps(), s.sleeps + 1);  // and the one that stops the run
  }
}

}  // namespace
}  // namespace pp
