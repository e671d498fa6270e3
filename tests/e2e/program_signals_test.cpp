// The ways out other than the farewell: the break key and the three signals that act as it, at
// a screen that waits, in the middle of the quiz and during the farewell; a crash signal; and
// the control keys that a terminal in its usual modes would turn into signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/program.hpp"

namespace pp::e2e {
namespace {

// ---- The break key and SIGTERM, SIGHUP, SIGINT
// ---------------------------------------------------

enum class Where { kMenu, kQuiz, kFarewell };

struct BreakCase {
  Where where;
  int signal;  // 0: the break key, Ctrl+\ .
};

std::string describe(const BreakCase& c) {
  const char* where[] = {"AtTheMenu", "InTheQuiz", "InTheFarewell"};
  std::string how = c.signal == 0 ? "BreakKey" : sigabbrev_np(c.signal);
  return how + where[static_cast<int>(c.where)];
}
std::string caseName(const ::testing::TestParamInfo<BreakCase>& info) {
  return describe(info.param);
}
void PrintTo(const BreakCase& c, std::ostream* os) { *os << describe(c); }

// Brings the program to the place of the case.
void goTo(PtyTerminal& t, Where where) {
  ASSERT_NO_FATAL_FAILURE(reachMenu(t));
  switch (where) {
    case Where::kMenu: break;
    case Where::kQuiz:
      // Half an answer typed, the count running.
      ASSERT_NO_FATAL_FAILURE(choose(t, "3", 8, 15, "Σε "));
      t.send("1");
      ASSERT_TRUE(t.waitForText(12, 50, "1", kWait)) << t.screenText();
      break;
    case Where::kFarewell:
      t.send("0");
      ASSERT_TRUE(t.waitForText(12, 20, "Σε περιμένω", kWait)) << t.screenText();
      break;
  }
}

class ProgramBreak : public ::testing::TestWithParam<BreakCase> {};

TEST_P(ProgramBreak, EndsWithStatus130AndGivesTheTerminalBack) {
  PtyTerminal t;
  t.spawn(program());
  ASSERT_NO_FATAL_FAILURE(goTo(t, GetParam().where));
  if (GetParam().signal == 0) t.send(keys::kCtrlBackslash);
  else t.sendSignal(GetParam().signal);
  if (GetParam().where == Where::kFarewell) {
    // The colour cycle stops at the next rewrite of the goodbye line; only the tune already
    // queued plays out before the end. (The program leaves the alternate screen just before it
    // exits; a child's exit alone does not wake waitFor.)
    std::optional<Color> last;
    t.waitFor(
        [&] {
          if (!t.altScreen()) return true;
          if (t.rowText(12, 20, 30) == "Σε περιμένω") last = t.cell(12, 20).fg;
          return false;
        },
        milliseconds(3000));
    ASSERT_TRUE(last);
    EXPECT_TRUE(*last == terminalFg(1, 0) || *last == terminalFg(2, 0) || *last == terminalFg(3, 0))
        << "the goodbye line went on to " << *last;
  }
  expectEndedAndRestored(t, 130, scaled(milliseconds(3000)));
  EXPECT_EQ(t.stderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    EachWayAndPlace, ProgramBreak,
    ::testing::Values(BreakCase{Where::kMenu, 0}, BreakCase{Where::kMenu, SIGTERM},
                      BreakCase{Where::kMenu, SIGHUP}, BreakCase{Where::kMenu, SIGINT},
                      BreakCase{Where::kQuiz, 0}, BreakCase{Where::kQuiz, SIGTERM},
                      BreakCase{Where::kQuiz, SIGHUP}, BreakCase{Where::kQuiz, SIGINT},
                      BreakCase{Where::kFarewell, 0}, BreakCase{Where::kFarewell, SIGTERM}),
    caseName);

// ---- A crash
// ---------------------------------------------------------------------------------------

class ProgramCrash : public ::testing::TestWithParam<int> {};

// The emergency restore gives the terminal back, and the program still dies of the signal.
TEST_P(ProgramCrash, GivesTheTerminalBackAndDiesOfTheSignal) {
  const rlimit noCore{0, 0};  // inherited by the program: no core file in the build tree
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
  PtyTerminal t;
  t.spawn(program());
  ASSERT_NO_FATAL_FAILURE(reachMenu(t));
  t.sendSignal(GetParam());
  const auto status = t.waitExit(kWait);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (ExitStatus{false, 0, GetParam()}));
  EXPECT_FALSE(t.altScreen());
  EXPECT_TRUE(t.cursor().visible);
  ASSERT_TRUE(t.termiosAfter());
  EXPECT_TRUE(sameTermios(t.termiosBefore(), *t.termiosAfter()))
      << termiosDifference(t.termiosBefore(), *t.termiosAfter());
}

INSTANTIATE_TEST_SUITE_P(Each, ProgramCrash, ::testing::Values(SIGSEGV, SIGABRT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// ---- Control keys are keys
// -------------------------------------------------------------------------

// In raw mode Ctrl+C and Ctrl+Z are the characters 3 and 26: typed into the name they show as
// their glyphs, and the program neither stops nor ends.
TEST(ProgramKeys, CtrlCAndCtrlZAreOrdinaryKeys) {
  PtyTerminal t;
  t.spawn(program());
  ASSERT_NO_FATAL_FAILURE(passIntro(t));
  ASSERT_TRUE(t.waitForText(5, 20, kNamePrompt, kWait)) << t.screenText();
  t.send("a");
  t.send(keys::kCtrlC);
  t.sendCtrl('z');
  t.send("b");
  expectShown(t, {{5, 35, "a♥→b", 1, 11}});
  t.send(keys::kEnter);
  expectMenu(t, "A♥→B");

  // At the menu they are wrong keys: nothing changes and the program goes on.
  t.send(keys::kCtrlC);
  t.sendCtrl('z');
  EXPECT_TRUE(t.waitForQuiet(milliseconds(300), kWait));
  expectMenu(t, "A♥→B");
  EXPECT_TRUE(t.running());
  t.send(keys::kCtrlBackslash);
  expectEndedAndRestored(t, 130);
}

}  // namespace
}  // namespace pp::e2e
