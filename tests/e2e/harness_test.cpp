// The pty terminal against small shell programs whose output is known byte for byte.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pty/pty_terminal.hpp"
#include "pty/slowness.hpp"

namespace pp::e2e {
namespace {

// Five seconds on a quiet machine with a plain build, worked out once before the tests run. An
// address-sanitizer build with two tasks waiting per CPU gets 4 × 2 × 5 s = 40 s, unless
// PP_SLOWNESS gives the factor itself.
const milliseconds kWait = scaled(milliseconds(5000));

SpawnOptions shell(const std::string& script) {
  SpawnOptions o;
  // The script is one argument to -c, so the shell parses it exactly as written. Escapes are
  // doubled in the C++ literals: "\\033" reaches the shell as \033, and its printf turns that into
  // the ESC byte.
  o.argv = {"/bin/sh", "-c", script};
  return o;
}

// ---- Cells and colours -----------------------------------------------------------------------

struct Look {
  const char* sgr;
  Color fg, bg;
  bool blink, bold, reverse;
};

TEST(PtyTerminal, ReadsColoursAsPaletteIndicesAndAttributes) {
  // SGR 30 to 37 and 40 to 47 stand for indices 0 to 7, and 90 to 97 for 8 to 15, so 93 must read
  // as 11. Bold must stay an attribute of its own: "1;32" is index 2 with bold set, not the bright
  // index 10.
  const std::vector<Look> looks = {
      {"0", Color::defaultColor(), Color::defaultColor(), false, false, false},
      {"31;44", Color::indexed(1), Color::indexed(4), false, false, false},
      {"37;40", Color::indexed(7), Color::indexed(0), false, false, false},
      {"93;46", Color::indexed(11), Color::indexed(6), false, false, false},
      {"38;5;200;48;5;17", Color::indexed(200), Color::indexed(17), false, false, false},
      {"5;91", Color::indexed(9), Color::defaultColor(), true, false, false},
      {"1;32", Color::indexed(2), Color::defaultColor(), false, true, false},
      {"7", Color::defaultColor(), Color::defaultColor(), false, false, true},
      {"38;2;1;2;3", Color::rgb(1, 2, 3), Color::defaultColor(), false, false, false},
  };
  std::string script = "printf '";
  // Look i puts its X on row i + 1, column 3. The leading "0;" resets what the look before it set,
  // so that no colour or attribute carries over into the next case.
  for (std::size_t i = 0; i < looks.size(); ++i)
    script += "\\033[" + std::to_string(i + 1) + ";3H\\033[0;" + std::string(looks[i].sgr) + "mX";
  // The marker is written last, and output is read in order, so once "end" shows every X is in
  // place. It sits on row 20, clear of the rows the looks use; a table grown to 20 entries would
  // reach it.
  script += "\\033[0m\\033[20;1Hend'";
  PtyTerminal t;
  t.spawn(shell(script));
  ASSERT_TRUE(t.waitForText(20, 1, "end", kWait)) << t.screenText();
  for (std::size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(looks[i].sgr);
    Cell c = t.cell(static_cast<int>(i) + 1, 3);
    EXPECT_EQ(c.text, "X");
    EXPECT_EQ(c.fg, looks[i].fg);
    EXPECT_EQ(c.bg, looks[i].bg);
    EXPECT_EQ(c.blink, looks[i].blink);
    EXPECT_EQ(c.bold, looks[i].bold);
    EXPECT_EQ(c.reverse, looks[i].reverse);
    EXPECT_EQ(t.cellText(static_cast<int>(i) + 1, 2), " ");  // never written
  }
  // The fields of ExitStatus are whether the program exited by itself, its exit code, and the
  // signal that ended it, with 0 where one does not apply.
  EXPECT_EQ(t.waitExit(kWait), (ExitStatus{true, 0, 0}));
}

TEST(PtyTerminal, ErasedCellsTakeTheBackgroundInForce) {
  // A clear in a background colour must show as that colour, as it does in an xterm.
  PtyTerminal t;
  t.spawn(shell("printf '\\033[44m\\033[2J\\033[1;1Hok'"));
  ASSERT_TRUE(t.waitForText(1, 1, "ok", kWait));
  // The far corner is touched by the clear alone, so its colour can only come from the erase. The
  // colour has to be set before the clear for this to hold.
  EXPECT_EQ(t.cell(25, 80).bg, Color::indexed(4));
  EXPECT_EQ(t.cell(25, 80).text, " ");
}

TEST(PtyTerminal, ReadsGreekAndBoxDrawingOneCharacterPerCell) {
  PtyTerminal t;
  t.spawn(shell("printf '\\033[2;5HΚαλημέρα ΣΟΦΙΑ\\033[3;1H┌─┐'"));
  ASSERT_TRUE(t.waitForText(2, 5, "Καλημέρα ΣΟΦΙΑ", kWait)) << t.screenText();
  EXPECT_EQ(t.cellText(2, 5), "Κ");
  // The word has eight letters from column 5 on, so its last one is in column 5 + 7 = 12.
  EXPECT_EQ(t.cellText(2, 12), "α");
  EXPECT_EQ(t.rowText(3, 1, 3), "┌─┐");
  EXPECT_EQ(t.rowText(2, 1, 4), "    ");
  // rowText gives UTF-8, so its size counts bytes and not columns. The 14 characters take 27 bytes
  // (13 two-byte letters and a blank), and the other 80 - 14 = 66 columns add one blank each: 93.
  EXPECT_EQ(t.rowText(2).size(), std::string("Καλημέρα ΣΟΦΙΑ").size() + 80 - 14);
  EXPECT_EQ(t.cursor().row, 3);
  EXPECT_EQ(t.cursor().col, 4);
}

// ---- Screen modes, exit and the terminal modes -------------------------------------------------

TEST(PtyTerminal, FollowsAlternateScreenAndCursorVisibilityThroughARun) {
  PtyTerminal t;
  // "read x" holds the program on the alternate screen until a line comes in, so the checks below
  // cannot race with its return to the main screen.
  t.spawn(
      shell("printf 'main'; printf '\\033[?1049h\\033[?25l\\033[5;5Halt'; read x;"
            "printf '\\033[?1049l\\033[?25h'; exit 3"));
  ASSERT_TRUE(t.waitForText(5, 5, "alt", kWait));
  EXPECT_TRUE(t.altScreen());
  EXPECT_FALSE(t.cursor().visible);
  EXPECT_EQ(t.rowText(1, 1, 4), "    ");

  t.send("go");
  // The shell's read returns only at the end of a line; "go" alone would leave the program
  // waiting.
  t.sendKey(Key::Enter);
  auto status = t.waitExit(kWait);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (ExitStatus{true, 3, 0}));
  EXPECT_FALSE(t.altScreen());
  EXPECT_TRUE(t.cursor().visible);
  EXPECT_EQ(t.rowText(1, 1, 4), "main");  // the main screen came back as it was
  ASSERT_TRUE(t.termiosAfter());
  EXPECT_TRUE(sameTermios(t.termiosBefore(), *t.termiosAfter()))
      << termiosDifference(t.termiosBefore(), *t.termiosAfter());
}

TEST(PtyTerminal, TellsWhetherTheTerminalModesWereRestored) {
  struct Case {
    const char* script;
    bool restored;
  };
  // The first script saves the modes with stty -g and puts them back. The second leaves the
  // terminal raw, and the third changes just a few settings, which must be noticed as well.
  for (const Case& c : {Case{"s=$(stty -g); stty raw -echo; stty \"$s\"", true},
                        Case{"stty raw -echo", false}, Case{"stty -icanon min 0", false}}) {
    SCOPED_TRACE(c.script);
    PtyTerminal t;
    t.spawn(shell(c.script));
    ASSERT_TRUE(t.waitExit(kWait));
    ASSERT_TRUE(t.termiosAfter());
    EXPECT_EQ(sameTermios(t.termiosBefore(), *t.termiosAfter()), c.restored);
    // The two helpers must agree: the description of the difference is empty exactly when the
    // modes count as the same.
    EXPECT_EQ(termiosDifference(t.termiosBefore(), *t.termiosAfter()).empty(), c.restored);
  }
}

TEST(PtyTerminal, CapturesStderrApartWhenStdinIsNotATerminal) {
  PtyTerminal t;
  // Exit code 9 would mean that stdin was a terminal after all, so the 2 expected below also
  // proves that stdinFromNull took effect.
  SpawnOptions o = shell("[ -t 0 ] && exit 9; echo 'stdin is not a terminal' >&2; exit 2");
  o.separateStderr = true;
  o.stdinFromNull = true;
  t.spawn(o);
  auto status = t.waitExit(kWait);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (ExitStatus{true, 2, 0}));
  EXPECT_EQ(t.stderrText(), "stdin is not a terminal\n");
  EXPECT_EQ(t.bytesReceived(), 0u);  // nothing reached the screen
}

TEST(PtyTerminal, ReportsSignalsAndKillsWhatIsLeftRunning) {
  pid_t pid;
  {
    PtyTerminal t;
    t.spawn({"sleep", "30"});
    EXPECT_TRUE(t.running());
    // A wait that runs out returns no status. Without PP_SLOWNESS the factor is at most 4 × 6 =
    // 24, so this lasts 1.2 s at the longest, far less than the sleep.
    EXPECT_FALSE(t.waitExit(scaled(milliseconds(50))));
    t.sendSignal(SIGTERM);
    EXPECT_EQ(t.waitExit(kWait), (ExitStatus{false, 0, SIGTERM}));
    EXPECT_FALSE(t.running());
  }
  {
    PtyTerminal t;
    t.spawn({"sleep", "30"});
    // Kept outside the block, since the terminal is gone by the time the process is looked for.
    pid = t.pid();
  }
  // Signal 0 sends nothing and only asks whether the process exists. A killed child that nobody
  // reaped would still be found, so the failure shows both steps were done.
  EXPECT_NE(::kill(pid, 0), 0);  // the destructor killed and reaped it
}

TEST(PtyTerminal, ThrowsWhenTheProgramCannotStart) {
  PtyTerminal t;
  EXPECT_THROW(t.spawn({"/nonexistent/program"}), std::runtime_error);
}

// ---- A function as the child
// ---------------------------------------------------------------------

// The descriptors the calling process holds, but the one that lists them.
std::string openDescriptors() {
  std::string out;
  // Opening the directory takes a descriptor that then appears in its own listing; the dirfd test
  // below leaves it out.
  DIR* d = ::opendir("/proc/self/fd");
  std::vector<int> fds;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const int fd = static_cast<int>(std::strtol(e->d_name, nullptr, 10));  // the names are numbers
    if (fd != ::dirfd(d)) fds.push_back(fd);
  }
  ::closedir(d);
  // readdir promises no order, and the caller compares the whole text.
  std::sort(fds.begin(), fds.end());
  for (int fd : fds) out += (out.empty() ? "" : " ") + std::to_string(fd);
  return out;
}

TEST(PtyTerminal, RunsAFunctionOnThePtyThatTalksOverItsLink) {
  PtyTerminal t;
  SpawnOptions o;
  o.term = "vt100";
  // An entry with "=" sets a variable for the child; a bare name removes it, hence "no home" in
  // the first report.
  o.env = {"PP_PROBE=yes", "HOME"};
  // The function runs in the child process, where a failed expectation would not reach this test.
  // It therefore sends what it sees over the link, and the parent compares the reports in the
  // order they were sent.
  t.spawnFunction(o, [](const ChildLink& link) {
    const auto var = [](const char* name) -> std::string {
      const char* v = std::getenv(name);
      return v ? v : "(unset)";
    };
    link.report(var("TERM") + " " + var("PP_PROBE") + (std::getenv("HOME") ? " home" : " no home"));
    link.report(::isatty(0) && ::isatty(1) && ::isatty(2) ? "on the terminal" : "elsewhere");
    link.report(openDescriptors());
    // Holds back the child's only output until the parent has checked that no byte has arrived
    // yet.
    link.waitForGo();
    [[maybe_unused]] const ssize_t n = ::write(1, "hello", 5);
    return 7;
  });
  EXPECT_EQ(t.nextReport(), "vt100 yes no home");
  EXPECT_EQ(t.nextReport(), "on the terminal");
  EXPECT_EQ(t.nextReport(), "0 1 2 3");                      // nothing of the parent's but the link
  EXPECT_EQ(t.nextReport(milliseconds(100)), std::nullopt);  // it waits for the go
  EXPECT_EQ(t.bytesReceived(), 0u);
  t.go();
  EXPECT_TRUE(t.waitForText(1, 1, "hello", kWait));
  EXPECT_EQ(t.waitExit(kWait), (ExitStatus{true, 7, 0}));
  t.go();  // the child is gone: no SIGPIPE here
  EXPECT_EQ(t.nextReport(milliseconds(0)), std::nullopt);
}

TEST(PtyTerminal, AFunctionThatThrowsEndsWith125AndKeepsItsReports) {
  PtyTerminal t;
  // The exception must not escape into the child's copy of the test program; it ends the child
  // with code 125 instead.
  t.spawnFunction({}, [](const ChildLink& link) -> int {
    link.report("about to throw");
    throw std::runtime_error("no");
  });
  EXPECT_EQ(t.waitExit(kWait), (ExitStatus{true, 125, 0}));
  EXPECT_EQ(t.nextReport(milliseconds(0)), "about to throw");  // read before the reaping ended
}

// ---- Input -------------------------------------------------------------------------------------

TEST(PtyTerminal, SendsKeysAsAnXtermDoesInEachCursorKeyMode) {
  struct Case {
    const char* mode;  // written by the program before it reads
    Key key;
    const char* bytes;  // what the program read, in hex
  };
  // Mode ?1 selects the cursor keys' form: reset, Up is ESC [ A (1b5b41); set, it is ESC O A
  // (1b4f41). Enter, Backspace, Escape and F1 are tried without touching the mode.
  const std::vector<Case> cases = {
      {"\\033[?1l", Key::Up, "1b5b41"},
      {"\\033[?1h", Key::Up, "1b4f41"},
      {"\\033[?1l", Key::Left, "1b5b44"},
      {"\\033[?1h", Key::Right, "1b4f43"},
      {"", Key::Enter, "0d"},
      {"", Key::Backspace, "7f"},
      {"", Key::Escape, "1b"},
      {"", Key::F1, "1b4f50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " key " + std::to_string(static_cast<int>(c.key)));
    PtyTerminal t;
    // Raw mode, so that each byte arrives as sent; the reply comes after a "=" on the next row.
    t.spawn(shell(std::string("stty raw -echo; printf '") + c.mode +
                  "R'; x=$(dd bs=16 count=1 2>/dev/null | od -An -tx1 | tr -d ' \\n');"
                  "stty sane; printf '\\r\\n=%s.' \"$x\""));
    // "R" is printed after stty and the mode sequence, so seeing it means both are in force. A key
    // sent earlier could be handled under the old terminal modes or encoded for the wrong cursor
    // key mode.
    ASSERT_TRUE(t.waitForText(1, 1, "R", kWait));
    t.sendKey(c.key);
    // The full stop ends the reply; waiting for it keeps the test from comparing a half-written
    // row.
    ASSERT_TRUE(t.waitFor([&] { return t.rowText(2).find('.') != std::string::npos; }, kWait))
        << t.screenText();
    EXPECT_EQ(t.rowText(2).substr(0, t.rowText(2).find('.')), std::string("=") + c.bytes);
  }
}

TEST(PtyTerminal, SendsGreekTextAndControlKeysAsTheyAre) {
  PtyTerminal t;
  t.spawn(
      shell("stty raw -echo; printf 'R'; x=$(dd bs=64 count=1 2>/dev/null | od -An -tx1 |"
            " tr -d ' \\n'); stty sane; printf '\\r\\n=%s.' \"$x\""));
  ASSERT_TRUE(t.waitForText(1, 1, "R", kWait));
  std::string sent = "Σα";
  // Outside raw mode this key would raise SIGQUIT instead of arriving as a byte. Here it is the
  // final 1c of the reply, after ce a3 for Σ and ce b1 for α.
  sent += keys::kCtrlBackslash;
  t.send(sent);
  ASSERT_TRUE(t.waitFor([&] { return t.rowText(2).find('.') != std::string::npos; }, kWait));
  EXPECT_EQ(t.rowText(2, 1, 12), "=cea3ceb11c.");
}

TEST(PtyTerminal, AnswersTheProgramsQueriesAsATerminalWould) {
  // A cursor position report: the emulator's answer must reach the program's input.
  PtyTerminal t;
  // ESC [6n asks for the cursor position, which the sequence before it set to row 5, column 7. The
  // answer ESC [5;7R is six bytes long, hence bs=6, and od -c writes its ESC as 033.
  t.spawn(
      shell("stty raw -echo; printf '\\033[5;7H\\033[6n'; x=$(dd bs=6 count=1 2>/dev/null |"
            " od -An -c | tr -d ' \\n'); stty sane; printf '\\033[1;1H=%s.' \"$x\""));
  ASSERT_TRUE(t.waitFor([&] { return t.rowText(1).find('.') != std::string::npos; }, kWait))
      << t.screenText();
  EXPECT_EQ(t.rowText(1).substr(0, t.rowText(1).find('.')), "=033[5;7R");
}

// ---- Window size, counts, time
// -------------------------------------------------------------------

TEST(PtyTerminal, ResizeReachesTheProgramAsSigwinch) {
  PtyTerminal t;
  // The trap is set before the first size is printed, so "25 80" on the screen means a resize can
  // no longer be missed. The shell runs a trap only between commands, so the sleeps are kept
  // short. The loop has no end; destroying the terminal stops it.
  t.spawn(
      shell("trap 'printf \"\\033[2;1Hsize %s.\" \"$(stty size)\"' WINCH; stty size;"
            " while :; do sleep 0.02; done"));
  ASSERT_TRUE(t.waitForText(1, 1, "25 80", kWait)) << t.screenText();
  t.resize(30, 100);
  EXPECT_EQ(t.rows(), 30);
  EXPECT_EQ(t.cols(), 100);
  ASSERT_TRUE(t.waitForText(2, 1, "size 30 100.", kWait)) << t.screenText();
  EXPECT_EQ(t.cellText(30, 100), " ");
}

TEST(PtyTerminal, CountsEveryByteWithItsArrivalTime) {
  PtyTerminal t;
  // The format pads 0 to 1000 digits, so 1000 + 3 = 1003 bytes are due in all.
  t.spawn(shell("printf '%01000d' 0; sleep 0.2; printf 'abc'"));
  ASSERT_TRUE(t.waitFor([&] { return t.bytesReceived() == 1003; }, kWait));
  ASSERT_TRUE(t.waitExit(kWait));
  EXPECT_EQ(t.bytesReceived(), 1003u);
  EXPECT_EQ(t.rawOutput().substr(1000), "abc");
  auto& log = t.outputLog();
  ASSERT_GE(log.size(), 2u);
  // The pause splits the output: the last three bytes arrived after all the zeros.
  auto lastArrival = log.back().at;
  // The interval includes its start and excludes its end: the chunk that arrived at lastArrival is
  // left out here and counted by the next check.
  EXPECT_EQ(t.bytesReceivedBetween(t.spawnedAt(), lastArrival), 1000u);
  EXPECT_EQ(t.bytesReceivedBetween(lastArrival, lastArrival + milliseconds(1)), 3u);
}

TEST(PtyTerminal, MeasuresTheChildsCpuTime) {
  PtyTerminal t;
  t.spawn(shell("i=0; while [ $i -lt 300000 ]; do i=$((i+1)); done"));
  ASSERT_TRUE(t.waitExit(std::chrono::seconds(30)));
  EXPECT_GT(t.cpuSeconds(), 0.0);

  PtyTerminal idle;
  idle.spawn({"sleep", "5"});
  EXPECT_TRUE(idle.running());
  EXPECT_GE(idle.cpuSeconds(), 0.0);
  // The first child has exited and the second is still asleep, so the time has to be readable in
  // both states, and a sleeper must have used less than 300000 rounds of a loop.
  EXPECT_LT(idle.cpuSeconds(), t.cpuSeconds());
}

// ---- A curses program
// ----------------------------------------------------------------------------

TEST(PtyTerminal, DrivesACursesProgramThroughKeysResizeAndExit) {
  PtyTerminal t;
  t.spawn({PP_CURSES_PROBE});
  ASSERT_TRUE(t.waitForText(1, 1, "ready", kWait)) << t.screenText();
  EXPECT_TRUE(t.altScreen());
  EXPECT_FALSE(t.cursor().visible);
  EXPECT_EQ(t.cell(1, 1).fg, Color::indexed(3));  // COLOR_YELLOW, in the terminal's own order
  EXPECT_EQ(t.cell(1, 1).bg, Color::indexed(4));  // COLOR_BLUE

  struct Case {
    Key key;
    const char* name;  // as curses reports it
  };
  for (const Case& c :
       {Case{Key::Up, "KEY_UP"}, Case{Key::Down, "KEY_DOWN"}, Case{Key::Left, "KEY_LEFT"},
        Case{Key::Right, "KEY_RIGHT"}, Case{Key::F1, "KEY_F(1)"},
        Case{Key::Backspace, "KEY_BACKSPACE"}, Case{Key::Enter, "^M"}}) {
    t.sendKey(c.key);
    std::string want = std::string("key ") + c.name;
    // rfind from position 0 tests for a prefix, and the blank after the name keeps a longer name
    // from matching. Neighbouring cases have different names, so the row left by the previous key
    // cannot satisfy the wait.
    EXPECT_TRUE(t.waitFor([&] { return t.rowText(3).rfind(want + " ", 0) == 0; }, kWait))
        << want << "\n"
        << t.screenText();
  }

  t.resize(30, 100);
  EXPECT_TRUE(t.waitForText(4, 1, "size 30x100", kWait)) << t.screenText();

  t.send("q");
  EXPECT_EQ(t.waitExit(kWait), (ExitStatus{true, 0, 0}));
  // Checked after the exit, since the program leaves the alternate screen and shows the cursor
  // again only as it ends.
  EXPECT_FALSE(t.altScreen());
  EXPECT_TRUE(t.cursor().visible);
  ASSERT_TRUE(t.termiosAfter());
  EXPECT_TRUE(sameTermios(t.termiosBefore(), *t.termiosAfter()))
      << termiosDifference(t.termiosBefore(), *t.termiosAfter());
}

}  // namespace
}  // namespace pp::e2e
