// The terminal host on a pseudo-terminal: what it sends, what it reads, and that the terminal
// comes back as it was on every way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "console/cp737.hpp"
#include "hosts/terminal/terminal_host.hpp"

namespace pp {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// ---- The child side: runs a body against a real host --------------------------------------------

int gReport = -1;  // the child writes its findings here, one line each
int gGo = -1;      // and reads a byte here whenever it waits for the parent

void report(const std::string& line) {
  const std::string s = line + "\n";
  [[maybe_unused]] const ssize_t n = write(gReport, s.data(), s.size());
}

void waitForGo() {
  char b;
  [[maybe_unused]] const ssize_t n = read(gGo, &b, 1);
}

void put(Screen& s, int row, int col, std::string_view text, std::uint8_t attr) {
  for (char ch : text) s.at(row, col++) = {static_cast<std::uint8_t>(ch), attr};
}

// ---- The parent side ----------------------------------------------------------------------------

class Pty {
 public:
  Pty(int rows, int cols, const std::function<int(TerminalHost&)>& body,
      const char* term = "xterm-256color") {
    int reportPipe[2], goPipe[2];
    EXPECT_EQ(pipe(reportPipe), 0);
    EXPECT_EQ(pipe(goPipe), 0);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      close(reportPipe[0]);
      close(goPipe[1]);
      gReport = reportPipe[1];
      gGo = goPipe[0];
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      setenv("TERM", term, 1);
      waitForGo();
      std::string error;
      auto host = TerminalHost::open(error);
      if (!host) {
        report("error " + error);
        _exit(3);
      }
      const int code = body(*host);
      host.reset();  // gives the terminal back, as the program's end does
      _exit(code);
    }
    close(reportPipe[1]);
    close(goPipe[0]);
    report_ = reportPipe[0];
    go_ = goPipe[1];
    fcntl(master_, F_SETFL, O_NONBLOCK);
    fcntl(report_, F_SETFL, O_NONBLOCK);
    // The settings before the host takes the terminal, read on the terminal's own side.
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
    EXPECT_EQ(tcgetattr(slave_, &before_), 0);
    go();
  }

  ~Pty() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, report_, go_})
      if (fd >= 0) close(fd);
  }

  void go() {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = write(go_, &b, 1);
  }

  void type(std::string_view bytes) {
    [[maybe_unused]] const ssize_t n = write(master_, bytes.data(), bytes.size());
  }

  void resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends the child SIGWINCH
  }

  pid_t pid() const { return pid_; }

  // All the child sent to the terminal so far.
  const std::string& output() const { return output_; }

  // Reads the terminal until `needle` shows up in what was sent from offset `from` on.
  bool outputUntil(const std::string& needle, std::size_t from = 0) {
    const auto end = Clock::now() + 5s;
    while (output_.find(needle, from) == std::string::npos) {
      if (Clock::now() > end) return false;
      pump(20ms);
    }
    return true;
  }

  // Reads the terminal until it has been quiet for a while.
  void drain() {
    std::size_t size;
    do {
      size = output_.size();
      pump(60ms);
    } while (output_.size() != size);
  }

  // The child's next report line.
  std::string nextReport() {
    const auto end = Clock::now() + 5s;
    for (;;) {
      const auto nl = reports_.find('\n');
      if (nl != std::string::npos) {
        std::string line = reports_.substr(0, nl);
        reports_.erase(0, nl + 1);
        return line;
      }
      if (Clock::now() > end) return "(no report)";
      pump(20ms);
    }
  }

  // Waits for the child to end, reading the terminal meanwhile; the wait status.
  int finish() {
    const auto end = Clock::now() + 10s;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > end) {
        ADD_FAILURE() << "the child did not end";
        return -1;
      }
      pump(20ms);
    }
    exited_ = true;
    drain();
    return status;
  }

  // Whether the terminal's settings are back to what they were before the host took it.
  bool settingsRestored() const {
    termios now{};
    if (tcgetattr(slave_, &now) != 0) return false;
    return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
           now.c_cflag == before_.c_cflag && now.c_lflag == before_.c_lflag &&
           std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
  }

 private:
  void pump(std::chrono::milliseconds wait) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {report_, POLLIN, 0}};
    poll(fds, 2, static_cast<int>(wait.count()));
    char buffer[4096];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) > 0)
      output_.append(buffer, static_cast<std::size_t>(n));
    while ((n = read(report_, buffer, sizeof buffer)) > 0)
      reports_.append(buffer, static_cast<std::size_t>(n));
  }

  pid_t pid_ = -1;
  int master_ = -1, slave_ = -1, report_ = -1, go_ = -1;
  bool exited_ = false;
  termios before_{};
  std::string output_, reports_;
};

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
    Pty pty(25, 80, [](TerminalHost&) { return 0; }, term);
    const std::string line = pty.nextReport();
    EXPECT_EQ(line.rfind("error the terminal", 0), 0u) << line;
    EXPECT_NE(line.find(term), std::string::npos) << line;
    const int status = pty.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << term;
    EXPECT_EQ(pty.output(), "") << term;
    EXPECT_TRUE(pty.settingsRestored()) << term;
  }
}

TEST(TerminalHost, DrawsTheGridSendsOnlyChangesAndGivesTheTerminalBack) {
  Pty pty(25, 80, [](TerminalHost& host) {
    Screen s;
    put(s, 1, 1, "Πίνακας"_cp, 0x1E);
    s.at(25, 80) = {'Z', 0x4F};
    host.attach(s);
    host.sleepUntil(0, false);  // a deadline long past: presents and returns
    report("drawn");
    waitForGo();
    s.at(10, 40) = {'Q', 0x07};
    host.sleepUntil(0, false);
    report("changed");
    waitForGo();
    host.restore();
    host.restore();  // a second time changes nothing
    report("restored");
    return 0;
  });
  ASSERT_EQ(pty.nextReport(), "drawn");
  pty.drain();
  EXPECT_NE(pty.output().find(kAltScreenOn), std::string::npos);
  EXPECT_NE(pty.output().find(kGreek), std::string::npos);
  EXPECT_NE(pty.output().find("Z"), std::string::npos);
  EXPECT_TRUE(pty.outputUntil("\x1b[?25l"));  // the cursor hidden
  EXPECT_FALSE(pty.settingsRestored());        // raw mode while the host has the terminal

  const std::size_t mark = pty.output().size();
  pty.go();
  ASSERT_EQ(pty.nextReport(), "changed");
  pty.drain();
  const std::string change = pty.output().substr(mark);
  EXPECT_NE(change.find('Q'), std::string::npos);
  EXPECT_LT(change.size(), 40u) << "only the changed cell is sent";
  EXPECT_EQ(change.find(kGreek), std::string::npos);

  pty.go();
  ASSERT_EQ(pty.nextReport(), "restored");
  EXPECT_EQ(pty.finish(), 0);
  EXPECT_NE(pty.output().find(kAltScreenOff, mark), std::string::npos);
  EXPECT_NE(pty.output().find(kCursorShown, mark), std::string::npos);
  EXPECT_TRUE(pty.settingsRestored());
}

TEST(TerminalHost, ReadsKeysAndTheBreakKey) {
  Pty pty(25, 80, [](TerminalHost& host) {
    Screen s;
    host.attach(s);
    Input in;
    report("ready");
    const auto end = Clock::now() + 5s;
    while (!in.breakRequested && Clock::now() < end) {
      host.sleepUntil(kNever, true);
      host.collect(in, true);
    }
    for (const KeyPress& k : in.keys) report(std::to_string(k.ch) + " " + std::to_string(k.scan));
    report(in.breakRequested ? "break" : "no break");
    return 0;
  });
  ASSERT_EQ(pty.nextReport(), "ready");
  // Up in both the terminal's forms, a Greek alpha, Ctrl+C (an ordinary key in raw mode),
  // Backspace as DEL, Enter, a lone Esc, a character with no code page 737 code, then Ctrl+\.
  pty.type("\x1b[A" "\x1bOA" "α" "\x03" "\x7f" "\r");
  std::this_thread::sleep_for(100ms);
  pty.type("\x1b");
  std::this_thread::sleep_for(100ms);
  pty.type("€" "\x1c");
  for (const char* want : {"0 72", "0 72", "152 0", "3 0", "8 14", "13 28", "27 1", "break"})
    EXPECT_EQ(pty.nextReport(), want);
  EXPECT_EQ(pty.finish(), 0);
  EXPECT_TRUE(pty.settingsRestored());
}

class TerminalHostSignals : public ::testing::TestWithParam<int> {};

// SIGTERM, SIGHUP and SIGINT are the break request; they wake even a sleep that keys do not.
TEST_P(TerminalHostSignals, WakeTheSleepAsTheBreakRequest) {
  Pty pty(25, 80, [](TerminalHost& host) {
    Screen s;
    host.attach(s);
    report("sleeping");
    const Steps start = host.now();
    host.sleepUntil(start + 10 * 583, false);  // about ten seconds
    const bool early = host.now() < start + 5 * 583;
    Input in;
    host.collect(in, false);
    report(std::string(early ? "woke" : "slept on") + (in.breakRequested ? " break" : ""));
    return 0;
  });
  ASSERT_EQ(pty.nextReport(), "sleeping");
  std::this_thread::sleep_for(50ms);
  kill(pty.pid(), GetParam());
  EXPECT_EQ(pty.nextReport(), "woke break");
  EXPECT_EQ(pty.finish(), 0);
  EXPECT_TRUE(pty.settingsRestored());
  EXPECT_NE(pty.output().find(kAltScreenOff), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Each, TerminalHostSignals, ::testing::Values(SIGTERM, SIGHUP, SIGINT));

class TerminalHostCrash : public ::testing::TestWithParam<int> {};

// A crash gives the terminal back, cursor shape included, then dies of its own signal.
TEST_P(TerminalHostCrash, RestoresTheTerminalAndDiesOfTheSignal) {
  const int sig = GetParam();
  Pty pty(25, 80, [sig](TerminalHost& host) {
    Screen s;
    s.cursorVisible = true;
    s.cursorFirst = 0;  // a block cursor: its shape is sent, and must be reset
    host.attach(s);
    host.sleepUntil(0, false);
    report("up");
    waitForGo();
    raise(sig);
    return 0;
  });
  ASSERT_EQ(pty.nextReport(), "up");
  ASSERT_TRUE(pty.outputUntil("\x1b[1 q"));
  const std::size_t mark = pty.output().size();
  pty.go();
  const int status = pty.finish();
  EXPECT_TRUE(WIFSIGNALED(status));
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), sig);
  }
  EXPECT_TRUE(pty.settingsRestored());
  EXPECT_NE(pty.output().find(kAltScreenOff, mark), std::string::npos);
  EXPECT_NE(pty.output().find(kCursorShown, mark), std::string::npos);
  EXPECT_NE(pty.output().find("\x1b[0 q", mark), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Each, TerminalHostCrash,
                         ::testing::Values(SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL));

// Too small a window shows the notice instead of the grid, and the grid comes back whole.
TEST(TerminalHost, NoticeWhileTooSmallThenTheWholeGridAgain) {
  Pty pty(24, 80, [](TerminalHost& host) {
    Screen s;
    put(s, 1, 1, "Πίνακας"_cp, 0x1E);
    host.attach(s);
    report("up");
    // Resizes wake the sleep inside, and the host redraws without returning early.
    const Steps start = host.now();
    host.sleepUntil(start + 2 * 583, false);
    report(host.now() >= start + 2 * 583 ? "slept" : "woke early");
    host.restore();
    return 0;
  });
  ASSERT_EQ(pty.nextReport(), "up");
  ASSERT_TRUE(pty.outputUntil("Please enlarge the window to 80 × 25"));
  EXPECT_NE(pty.output().find("Μεγάλωσε το παράθυρο"), std::string::npos);
  EXPECT_EQ(pty.output().find(kGreek), std::string::npos);

  std::size_t mark = pty.output().size();
  pty.resize(25, 80);
  EXPECT_TRUE(pty.outputUntil(kGreek, mark));
  mark = pty.output().size();
  pty.resize(25, 79);
  EXPECT_TRUE(pty.outputUntil("Please enlarge", mark));
  mark = pty.output().size();
  pty.resize(30, 100);
  EXPECT_TRUE(pty.outputUntil(kGreek, mark));

  EXPECT_EQ(pty.nextReport(), "slept");
  EXPECT_EQ(pty.finish(), 0);
  EXPECT_TRUE(pty.settingsRestored());
}

}  // namespace
}  // namespace pp
