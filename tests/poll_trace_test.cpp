// The polling screens traced on the virtual host (every cell, cursor and tone, and the moment of
// each) against the traces kept in tests/traces: how long a polling screen sleeps while nothing
// happens must change nothing the player sees, hears or times, nor the count of event checks
// that the fatal error text shows. Each run ends in that text: after the screen returns, a
// locate out of range with no trap handler set.
//
// PP_WRITE_TRACES=1 writes the traces anew instead of comparing (then read the diff).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "console/keys.hpp"
#include "flow/flow.hpp"
#include "practice/practice.hpp"
#include "tables/tables.hpp"
#include "tests/support/trace.hpp"

namespace pp {
namespace {

using test::TraceHost;

constexpr Steps kTick = kStepsPerTick;
constexpr Steps kStart = 400000 * kTick;  // late in the morning: the clock reads 22000 s or so

// A moment `ticks` ticks and `steps` steps after the start: keys come mid-tick too.
constexpr Steps at(Steps ticks, Steps steps = 0) { return kStart + ticks * kTick + steps; }

struct Traced {
  TraceHost host{kStart};
  Console con{host, host};
  RunState run;

  // Runs `screen` under the console's error rules with no trap handler, then a step that fails,
  // so that the run ends in the fatal error text; returns the trace.
  std::string go(const std::function<void()>& screen) {
    try {
      con.run([&] {
        screen();
        con.locate(26);
      });
    } catch (const ProgramEnd& e) {
      host.end("status " + std::to_string(e.status));
    } catch (const StopRun& s) {
      host.end("stopped " + std::to_string(static_cast<int>(s.why)));
    }
    return host.text();
  }
};

// Compares the trace with the one kept under `name` (PP_WRITE_TRACES=1 keeps it instead).
void expectTrace(const std::string& name, const std::string& trace) {
  test::expectKept(std::string(PP_TRACES_DIR) + "/" + name + ".txt", trace);
}

TEST(PollTraces, NameEntry) {
  Traced t;
  // A Backspace on the empty field (a pass that changes nothing), letters with pauses, a bell in
  // the name (its rewrite rings on every pass and fills the tone queue at once), taken out again.
  t.host.pressAt(at(7, 5), keys::kBackspace);
  t.host.typeAt(at(10, 5), "M");
  t.host.typeAt(at(30, 17), "\x80");  // Greek capital alpha in code page 737
  t.host.pressAt(at(130, 3), keys::kBackspace);
  t.host.typeAt(at(131), "R");
  t.host.typeAt(at(160, 9), "\x07");
  t.host.pressAt(at(200, 1), keys::kBackspace);
  t.host.typeAt(at(260, 31), "IA");
  t.host.pressAt(at(420, 20), keys::kEnter);
  expectTrace("name_entry", t.go([&] { NameEntry(t.con, t.run); }));
}

TEST(PollTraces, Ladder) {
  Traced t;
  // Left at the left end (the crossing redrawn, unchanged), moves each way with pauses between
  // them, a long rest, then Esc.
  t.host.pressAt(at(12, 3), keys::kLeft);
  t.host.pressAt(at(40, 9), keys::kRight);
  t.host.pressAt(at(41, 9), keys::kRight);
  t.host.pressAt(at(90), keys::kDown);
  t.host.pressAt(at(150, 30), keys::kUp);
  t.host.pressAt(at(151, 2), keys::kUp);
  t.host.pressAt(at(200, 7), keys::kLeft);
  t.host.pressAt(at(600, 11), keys::kEsc);
  expectTrace("ladder", t.go([&] { LadderScreen(t.con); }));
}

TEST(PollTraces, LadderBreakKey) {
  Traced t;
  t.host.pressAt(at(20, 4), keys::kRight);
  t.host.breakAt(at(333, 13));
  expectTrace("ladder_break", t.go([&] { LadderScreen(t.con); }));
}

// The quiz through a wrong answer (with a Backspace in it), a right one, and one the countdown
// ends, then Esc. The keys of each question are timed from the moment its factors are drawn.
TEST(PollTraces, QuizWrongRightTimeout) {
  Traced t;
  t.run.playerName = "ANNA";
  int question = 0;
  bool shown = false;
  t.host.watch = [&](TraceHost& h) {
    const Screen& s = h.screen();
    const bool drawn = s.at(12, 31).ch != ' ' && s.at(12, 41).ch != ' ';
    if (drawn == shown) return;
    shown = drawn;
    if (!drawn) return;
    const Steps now = h.time();
    const auto after = [&](Steps ticks, Steps steps = 0) { return now + ticks * kTick + steps; };
    switch (++question) {
      case 1:  // wrong: no product of 2 to 9 is 13
        h.typeAt(after(60, 5), "1");
        h.pressAt(after(80), keys::kBackspace);
        h.typeAt(after(90, 17), "13");
        h.pressAt(after(100, 1), keys::kEnter);
        h.pressAt(after(200, 9), keys::kEnter);
        break;
      case 2: {  // right
        const int product = (s.at(12, 31).ch - '0') * (s.at(12, 41).ch - '0');
        const std::string answer = std::to_string(product);
        for (std::size_t i = 0; i < answer.size(); ++i)
          h.typeAt(after(30 + 10 * i, 2), answer.substr(i, 1));
        h.pressAt(after(50, 21), keys::kEnter);
        h.pressAt(after(150), keys::kEnter);
        break;
      }
      case 3:  // the countdown runs out, the prompt waits a while
        h.pressAt(after(500, 6), keys::kEsc);
        break;
      default: break;
    }
  };
  expectTrace("quiz", t.go([&] { QuizScreen(t.con, t.run); }));
  EXPECT_EQ(question, 3);
}

// Polling loops of the test's own that look at what changes with time: one shows the clock's
// seconds as they change, one the tones still waiting as they start, one draws a random number
// on every pass and shows the last at a key, one counts a ticker's calls and shows the count at
// a key. Enter ends each loop.
TEST(PollTraces, LoopsThatWatchTime) {
  const auto show = [](Console& c, int value) {
    c.locate(3, 1);
    c.printNumber(value);
  };
  const struct {
    const char* name;
    std::function<void(Console&, int& kept)> setUp;  // `kept`: what the pass shows
    std::function<void(Console&, const std::string& key, int& kept)> pass;
  } loops[] = {
      {"clock", [](Console&, int&) {},
       [&](Console& c, const std::string&, int& kept) {
         const int seconds = static_cast<int>(c.clockSeconds());
         if (seconds != kept) show(c, kept = seconds);
       }},
      {"tones",
       [](Console& c, int&) {
         for (int i = 0; i < 10; ++i) c.tone(500 + 100 * i, 3);
       },
       [&](Console& c, const std::string&, int& kept) {
         const int waiting = static_cast<int>(c.tonesWaiting());
         if (waiting != kept) show(c, kept = waiting);
       }},
      {"random", [](Console&, int&) {},
       [&](Console& c, const std::string& key, int& kept) {
         kept = static_cast<int>(c.random01() * 1000);
         if (!key.empty()) show(c, kept);
       }},
      // The ticker's handler counts its calls into what the pass shows.
      {"ticker",
       [](Console& c, int& kept) {
         c.tickerArm(1, [&kept, calls = std::make_shared<int>(0)] { kept = ++*calls; });
         c.tickerOn();
       },
       [&](Console& c, const std::string& key, int& kept) {
         if (!key.empty()) show(c, kept);
       }},
  };
  for (const auto& loop : loops) {
    SCOPED_TRACE(loop.name);
    Traced t;
    t.host.typeAt(at(50, 3), "x");
    t.host.typeAt(at(95, 20), "y");
    t.host.pressAt(at(140, 1), keys::kEnter);
    expectTrace(std::string("loop_") + loop.name, t.go([&] {
      Console& c = t.con;
      int kept = -1;
      loop.setUp(c, kept);
      for (std::string key; key != keys::kEnterText;) {
        key = c.pollKey();
        c.eventCheck();
        loop.pass(c, key, kept);
      }
    }));
  }
}

}  // namespace
}  // namespace pp
