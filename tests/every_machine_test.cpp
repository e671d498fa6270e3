// What a child sees and hears is the same on every machine the program is built for, whatever
// its long double, its word size or its byte order: the calculator's hardest products, and a
// whole game on the virtual host (every screen, every tone, and when), against the expected
// bytes kept in tests/traces. The cross builds run these under qemu (tools/cross).
//
// The calculator's cases are those where a number type other than the x87's 64-bit mantissa
// (a double, a 113-bit quad, a decimal reading rounded once to single) shows otherwise:
// products past single and double precision, halfway points of single precision reached from
// a 64-bit reading, denormals of single and double, the edge of single range, and long typed
// numbers with an exponent.
//
// PP_WRITE_TRACES=1 writes the kept files anew instead of comparing (then read the diff).
#include <gtest/gtest.h>

#include <string>

#include "console/keys.hpp"
#include "game/game.hpp"
#include "practice/practice.hpp"
#include "tests/support/harness.hpp"
#include "tests/support/trace.hpp"

namespace pp {
namespace {

using namespace test;  // the harness: Rig, the screen readers; the trace host and its files

void expectKept(const std::string& name, const std::string& now) {
  test::expectKept(std::string(PP_TRACES_DIR) + "/" + name + ".txt", now);
}

// One calculator turn: what the program prints for first x second (row 12 from column 50: the
// sign's place, then the number up to its blank), or how the turn ended when it did not reach
// the prompt.
std::string calculatorTurn(std::string_view first, std::string_view second) {
  Rig r;
  r.host.type(first);
  r.host.press(keys::kEnter);
  r.host.type(second);
  r.host.press(keys::kEnter);
  r.host.press(keys::kEsc);
  const Outcome out = r.go([&] { AskMeScreen(r.con); });
  if (out.error) return "error " + std::to_string(*out.error);
  if (out.exitStatus) return "ended " + std::to_string(*out.exitStatus);
  const std::string printed = cells(r.screen(), 12, 50, 31);
  return "'" + printed.substr(0, printed.find(' ', 1) + 1) + "'";
}

TEST(EveryMachine, CalculatorHardCases) {
  const struct {
    const char *first, *second;
  } cases[] = {
      // Past single and double precision: the product's low digits show the working type.
      {"123456789", "987654321"},
      {"4294967296", "4294967296"},
      {"16777217", "1"},  // 2^24 + 1 stores as 2^24
      {"16777215", "16777215"},
      {"0.1", "0.2"},
      {"0.3", "3"},
      {"1.1", "1.1"},
      {"99999999", "99999999"},
      {"-8388609", "3"},
      // Printed, never stored: past single range, the product still prints.
      {"1E20", "1E20"},
      {"3.4E38", "3.4E38"},
      {"3E38", "-1E-38"},
      // The edge of single range: the largest single, the point halfway past it (rounds to
      // even, up, out of range) and a little below that.
      {"3.4028234663852886E38", "1"},
      {"3.40282356E38", "1"},
      {"3.4028236E38", "1"},
      {"3.40282356779733661E38", "1"},
      {"3.40282356779733662E38", "1"},
      // Denormals: of double, far below single (stored as 0); of single, the smallest and
      // the halfway point below it; single's smallest normal.
      {"1e-320", "1"},
      {"1E-45", "1"},
      {"7E-46", "1"},
      {"7.1E-46", "1"},
      {"1.17549435E-38", "1E-10"},
      {"1E-40", "1E30"},
      // Beside a halfway point between two singles, closer than 64 bits resolve: read as the
      // halfway point itself, they store as the even single; a wider reading keeps their side.
      {".366759374737739563", "1"},
      {"1.44264991395175457D-2", "1"},
      {"16777219", "1"},
      // Either side of 1 + 2^-24, far enough for 64 bits to tell.
      {"1.00000005960464478", "1"},
      {"1.00000005960464477", "1"},
      // Typed numbers with many digits and an exponent; past 18 digits a number counts as 0.
      {"123456789012345678E-30", "1"},
      {"0.00000000000000001E+20", "3"},
      {"999999999999999999E20", "3"},
      {"-1.23456789012345678E-12", "7"},
      {"1234567890123456789E-9", "1"},
      {"2.5E-1", "-4"},
      {"-0", "5"},
  };
  std::string all;
  for (const auto& c : cases)
    all +=
        std::string(c.first) + " x " + c.second + " = " + calculatorTurn(c.first, c.second) + "\n";
  expectKept("calculator_cases", all);
}

// ---- A whole game ------------------------------------------------------------------------------

constexpr Steps kTick = kStepsPerTick;
constexpr Steps kStart = 400000 * kTick;  // late in the morning
constexpr Steps at(Steps ticks) { return kStart + ticks * kTick; }

// The opening, the name, each activity and back, a few calculator turns, the farewell: keys far
// enough apart that each screen has settled when its key comes.
TEST(EveryMachine, WholeGame) {
  TraceHost host(kStart);
  host.timeLimit(6000 * kTick);
  Steps t = 200;
  auto next = [&](Steps gap) { return at(t += gap); };
  host.typeAt(next(0), " ");  // past the opening
  host.typeAt(next(40), "maria");
  host.pressAt(next(20), keys::kEnter);
  host.typeAt(next(60), "1");  // the table
  host.typeAt(next(200), "q");
  host.typeAt(next(60), "2");  // the ladder
  host.pressAt(next(60), keys::kRight);
  host.pressAt(next(10), keys::kDown);
  host.pressAt(next(10), keys::kEsc);
  host.typeAt(next(60), "3");  // the quiz: one answer, whatever the question
  host.typeAt(next(120), "12\r");
  host.pressAt(next(200), keys::kEsc);
  host.typeAt(next(60), "4");  // the calculator
  for (const char* turn : {"123456789\r987654321\r", "1E20\r1E20\r", "0.1\r0.2\r"}) {
    host.typeAt(next(60), turn);
    host.pressAt(next(60), keys::kEnter);  // another turn
  }
  host.typeAt(next(60), "16777217\r1\r");
  host.pressAt(next(60), keys::kEsc);  // back to the menu
  host.typeAt(next(60), "0");          // the farewell
  // The end is noted while the game's last screen still stands: the console goes with the game.
  try {
    const int status =
        RunGame(host, host, [&](int how) { host.end("status " + std::to_string(how)); });
    EXPECT_EQ(status, kExitFarewell);
  } catch (const StopRun& s) {
    const std::string trace = host.text();
    ADD_FAILURE() << "the game stopped before its end (" << s.why << ") at step " << host.time()
                  << "; the trace's last lines:\n"
                  << trace.substr(trace.size() > 3000 ? trace.size() - 3000 : 0);
    return;
  }
  expectKept("whole_game", host.text());
}

}  // namespace
}  // namespace pp
