// The terminal host on a pseudo-terminal: what it sends, what it reads, and that the terminal
// comes back as it was on every way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "console/cp737.hpp"
#include "hosts/terminal/terminal_host.hpp"
#include "pty/pty_terminal.hpp"
#include "pty/slowness.hpp"

namespace pp {
namespace {

using Clock = std::chrono::steady_clock;
using e2e::ChildLink;
using e2e::ExitStatus;
using e2e::PtyTerminal;
using namespace std::chrono_literals;

const std::chrono::milliseconds kWait = e2e::scaled(5s);

// ---- The child side: runs a body against a real host --------------------------------------------

using HostBody = std::function<int(TerminalHost&, const ChildLink&)>;

// Starts a child on `pty` (rows x cols, TERM=term) that opens a TerminalHost, runs `body` on it
// and gives the terminal back, as the program's end does; its exit code is body's. When the
// host does not open, the child reports "error WHY" and ends with 3. No core files: some bodies
// crash on purpose.
void runHost(PtyTerminal& pty, int rows, int cols, HostBody body,
             const char* term = "xterm-256color") {
  e2e::SpawnOptions o;
  o.rows = rows;
  o.cols = cols;
  o.term = term;
  pty.spawnFunction(o, [body = std::move(body)](const ChildLink& link) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::string error;
    auto host = TerminalHost::open(error);
    if (!host) {
      link.report("error " + error);
      return 3;
    }
    const int code = body(*host, link);
    host.reset();
    return code;
  });
}

void put(Screen& s, int row, int col, std::string_view text, std::uint8_t attr) {
  for (char ch : text) s.at(row, col++) = {static_cast<std::uint8_t>(ch), attr};
}

// ---- The parent side ----------------------------------------------------------------------------

// Whether the terminal's settings are back to what they were before the host took it.
::testing::AssertionResult settingsRestored(const PtyTerminal& pty) {
  const termios now = pty.termiosNow();
  if (e2e::sameTermios(pty.termiosBefore(), now)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << e2e::termiosDifference(pty.termiosBefore(), now);
}

// Reads the terminal until it has been quiet for a while.
void drain(PtyTerminal& pty) { pty.waitForQuiet(60ms, kWait); }

// Whether `needle` shows up in what was sent to the terminal from byte `from` on, within 5 s.
bool outputUntil(PtyTerminal& pty, const std::string& needle, std::size_t from = 0) {
  return pty.waitForOutput(needle, from, kWait);
}

constexpr ExitStatus exitedWith(int code) { return {true, code, 0}; }

constexpr const char* kAltScreenOn = "\x1b[?1049h";
constexpr const char* kAltScreenOff = "\x1b[?1049l";
constexpr const char* kCursorShown = "\x1b[?25h";
const std::string kGreek = "Πίνακας";

// ---- Tests --------------------------------------------------------------------------------------

TEST(TerminalHost, OpenFailsCleanlyWithoutATerminal) {
  const int savedIn = dup(STDIN_FILENO);
  const int null = ::open("/dev/null", O_RDONLY);
  dup2(null, STDIN_FILENO);
  std::string error;
  auto host = TerminalHost::open(error);
  dup2(savedIn, STDIN_FILENO);
  close(savedIn);
  close(null);
  EXPECT_EQ(host, nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

// A terminal the host cannot drive is reported in one line and left exactly as it was.
TEST(TerminalHost, OpenFailsWithoutTouchingAnUnusableTerminal) {
  for (const char* term : {"no-such-terminal", "dumb"}) {
    PtyTerminal pty;
    runHost(
        pty, 25, 80, [](TerminalHost&, const ChildLink&) { return 0; }, term);
    const std::string line = pty.nextReport().value_or("(no report)");
    EXPECT_EQ(line.rfind("error the terminal", 0), 0u) << line;
    EXPECT_NE(line.find(term), std::string::npos) << line;
    EXPECT_EQ(pty.waitExit(kWait), exitedWith(3)) << term;
    EXPECT_EQ(pty.rawOutput(), "") << term;
    EXPECT_TRUE(settingsRestored(pty)) << term;
  }
}

TEST(TerminalHost, DrawsTheGridSendsOnlyChangesAndGivesTheTerminalBack) {
  PtyTerminal pty;
  runHost(pty, 25, 80, [](TerminalHost& host, const ChildLink& link) {
    Screen s;
    put(s, 1, 1, "Πίνακας"_cp, 0x1E);
    s.at(25, 80) = {'Z', 0x4F};
    host.attach(s);
    host.sleepUntil(0, false);  // a deadline long past: presents and returns
    link.report("drawn");
    link.waitForGo();
    s.at(10, 40) = {'Q', 0x07};
    host.sleepUntil(0, false);
    link.report("changed");
    link.waitForGo();
    host.restore();
    host.restore();  // a second time changes nothing
    link.report("restored");
    return 0;
  });
  ASSERT_EQ(pty.nextReport(), "drawn");
  drain(pty);
  EXPECT_NE(pty.rawOutput().find(kAltScreenOn), std::string::npos);
  EXPECT_NE(pty.rawOutput().find(kGreek), std::string::npos);
  EXPECT_NE(pty.rawOutput().find('Z'), std::string::npos);
  EXPECT_TRUE(outputUntil(pty, "\x1b[?25l"));  // the cursor hidden
  EXPECT_FALSE(settingsRestored(pty));         // raw mode while the host has the terminal

  const std::size_t mark = pty.rawOutput().size();
  pty.go();
  ASSERT_EQ(pty.nextReport(), "changed");
  drain(pty);
  const std::string change = pty.rawOutput().substr(mark);
  EXPECT_NE(change.find('Q'), std::string::npos);
  EXPECT_LT(change.size(), 40u) << "only the changed cell is sent";
  EXPECT_EQ(change.find(kGreek), std::string::npos);

  pty.go();
  ASSERT_EQ(pty.nextReport(), "restored");
  EXPECT_EQ(pty.waitExit(kWait), exitedWith(0));
  // The cursor is shown after the alternate screen is left: a terminal may bring back with it
  // a hidden cursor saved along with a cursor position while the host drew.
  const std::size_t left = pty.rawOutput().find(kAltScreenOff, mark);
  ASSERT_NE(left, std::string::npos);
  EXPECT_NE(pty.rawOutput().find(kCursorShown, left), std::string::npos);
  EXPECT_TRUE(settingsRestored(pty));
}

// What waits for the first frame (the sound's opening) runs once, when the frame is out.
TEST(TerminalHost, RunsWhatWaitsForTheFirstFrameOnceTheFrameIsOut) {
  PtyTerminal pty;
  runHost(pty, 25, 80, [](TerminalHost& host, const ChildLink& link) {
    Screen s;
    put(s, 12, 23, "Πίνακας"_cp, 0x0F);
    int runs = 0;
    host.afterFirstFrame([&] {
      link.report("after " + std::to_string(++runs));
      link.waitForGo();
    });
    host.attach(s);
    host.sleepUntil(0, false);
    host.sleepUntil(0, false);
    link.report("slept");
    return 0;
  });
  ASSERT_EQ(pty.nextReport(), "after 1");
  EXPECT_TRUE(outputUntil(pty, kGreek));
  pty.go();
  ASSERT_EQ(pty.nextReport(), "slept");
  EXPECT_EQ(pty.waitExit(kWait), exitedWith(0));
}

TEST(TerminalHost, ReadsKeysAndTheBreakKey) {
  PtyTerminal pty;
  runHost(pty, 25, 80, [](TerminalHost& host, const ChildLink& link) {
    Screen s;
    host.attach(s);
    Input in;
    link.report("ready");
    const auto end = Clock::now() + 5s;
    while (!in.breakRequested && Clock::now() < end) {
      host.sleepUntil(kNever, true);
      host.collect(in, true);
    }
    for (const KeyPress& k : in.keys)
      link.report(std::to_string(k.ch) + " " + std::to_string(k.scan));
    link.report(in.breakRequested ? "break" : "no break");
    return 0;
  });
  ASSERT_EQ(pty.nextReport(), "ready");
  // Up in both the terminal's forms, a Greek alpha, Ctrl+C (an ordinary key in raw mode),
  // Backspace as DEL, Enter, a lone Esc, a character with no code page 737 code, then Ctrl+\.
  pty.send(
      "\x1b[A"
      "\x1bOA"
      "α"
      "\x03"
      "\x7f"
      "\r");
  std::this_thread::sleep_for(100ms);
  pty.send("\x1b");
  std::this_thread::sleep_for(100ms);
  pty.send(
      "€"
      "\x1c");
  for (const char* want : {"0 72", "0 72", "152 0", "3 0", "8 14", "13 28", "27 1", "break"})
    EXPECT_EQ(pty.nextReport(), want);
  EXPECT_EQ(pty.waitExit(kWait), exitedWith(0));
  EXPECT_TRUE(settingsRestored(pty));
}

class TerminalHostSignals : public ::testing::TestWithParam<int> {};

// SIGTERM, SIGHUP and SIGINT are the break request; they wake even a sleep that keys do not.
TEST_P(TerminalHostSignals, WakeTheSleepAsTheBreakRequest) {
  PtyTerminal pty;
  runHost(pty, 25, 80, [](TerminalHost& host, const ChildLink& link) {
    Screen s;
    host.attach(s);
    link.report("sleeping");
    const Steps start = host.now();
    host.sleepUntil(start + 10 * 583, false);  // about ten seconds
    const bool early = host.now() < start + 5 * 583;
    Input in;
    host.collect(in, false);
    link.report(std::string(early ? "woke" : "slept on") + (in.breakRequested ? " break" : ""));
    return 0;
  });
  ASSERT_EQ(pty.nextReport(), "sleeping");
  std::this_thread::sleep_for(50ms);
  pty.sendSignal(GetParam());
  EXPECT_EQ(pty.nextReport(), "woke break");
  EXPECT_EQ(pty.waitExit(kWait), exitedWith(0));
  EXPECT_TRUE(settingsRestored(pty));
  EXPECT_NE(pty.rawOutput().find(kAltScreenOff), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Each, TerminalHostSignals, ::testing::Values(SIGTERM, SIGHUP, SIGINT));

class TerminalHostCrash : public ::testing::TestWithParam<int> {};

// A crash gives the terminal back, cursor shape included, then dies of its own signal.
TEST_P(TerminalHostCrash, RestoresTheTerminalAndDiesOfTheSignal) {
  const int sig = GetParam();
  PtyTerminal pty;
  runHost(pty, 25, 80, [sig](TerminalHost& host, const ChildLink& link) {
    Screen s;
    s.cursorVisible = true;
    s.cursorFirst = 0;  // a block cursor: its shape is sent, and must be reset
    host.attach(s);
    host.sleepUntil(0, false);
    link.report("up");
    link.waitForGo();
    raise(sig);
    return 0;
  });
  ASSERT_EQ(pty.nextReport(), "up");
  ASSERT_TRUE(outputUntil(pty, "\x1b[1 q"));
  const std::size_t mark = pty.rawOutput().size();
  pty.go();
  EXPECT_EQ(pty.waitExit(kWait), (ExitStatus{false, 0, sig}));
  EXPECT_TRUE(settingsRestored(pty));
  const std::size_t left = pty.rawOutput().find(kAltScreenOff, mark);
  ASSERT_NE(left, std::string::npos);
  EXPECT_NE(pty.rawOutput().find(kCursorShown, left), std::string::npos);  // after, as restore
  EXPECT_NE(pty.rawOutput().find("\x1b[0 q", mark), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Each, TerminalHostCrash,
                         ::testing::Values(SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL));

// Too small a window shows the notice instead of the grid, and the grid comes back whole.
TEST(TerminalHost, NoticeWhileTooSmallThenTheWholeGridAgain) {
  PtyTerminal pty;
  runHost(pty, 24, 80, [](TerminalHost& host, const ChildLink& link) {
    Screen s;
    put(s, 1, 1, "Πίνακας"_cp, 0x1E);
    host.attach(s);
    link.report("up");
    // Resizes wake the sleep inside, and the host redraws without returning early.
    const Steps start = host.now();
    host.sleepUntil(start + 2 * 583, false);
    link.report(host.now() >= start + 2 * 583 ? "slept" : "woke early");
    host.restore();
    return 0;
  });
  ASSERT_EQ(pty.nextReport(), "up");
  ASSERT_TRUE(outputUntil(pty, "Please enlarge the window to 80 × 25"));
  EXPECT_NE(pty.rawOutput().find("Μεγάλωσε το παράθυρο"), std::string::npos);
  EXPECT_EQ(pty.rawOutput().find(kGreek), std::string::npos);

  std::size_t mark = pty.rawOutput().size();
  pty.resize(25, 80);
  EXPECT_TRUE(outputUntil(pty, kGreek, mark));
  mark = pty.rawOutput().size();
  pty.resize(25, 79);
  EXPECT_TRUE(outputUntil(pty, "Please enlarge", mark));
  mark = pty.rawOutput().size();
  pty.resize(30, 100);
  EXPECT_TRUE(outputUntil(pty, kGreek, mark));

  EXPECT_EQ(pty.nextReport(), "slept");
  EXPECT_EQ(pty.waitExit(kWait), exitedWith(0));
  EXPECT_TRUE(settingsRestored(pty));
}

}  // namespace
}  // namespace pp
