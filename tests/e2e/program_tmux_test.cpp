// The program in tmux, a terminal many players use: whatever happens to the window while the
// program runs, the player's own screen comes back as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "pty/pty_terminal.hpp"

namespace {

// Runs a shell command and gives back what it printed.
std::string output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class Tmux {
 public:
  // A server of its own for each session: one just killed may still hold its socket while the
  // next starts, and the new session would reach the dying server.
  Tmux()
      : tmux_("tmux -f /dev/null -L propaideia-e2e-" + std::to_string(getpid()) + "-" +
              std::to_string(next()++) + " ") {}
  ~Tmux() { run("kill-server 2>/dev/null"); }
  static bool available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }
  std::string run(const std::string& args) { return output(tmux_ + args); }
  std::string pane() { return run("capture-pane -p -t pp"); }
  // Waits until the pane shows `text`. The limit is of time, not of tries: on a loaded machine
  // each capture costs more, and the intro alone runs some seconds.
  bool waitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  static int& next() {
    static int n = 0;
    return n;
  }
  std::string tmux_;
};

// The lines of a pane with the empty ones left out.
std::string shownLines(const std::string& pane) {
  std::string out, line;
  for (char c : pane + "\n") {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.find_first_not_of(' ') != std::string::npos)
      out += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    line.clear();
  }
  return out;
}

TEST(ProgramInTmux, AWindowResizedDuringTheRunGivesThePlayersScreenBackAsItWas) {
  if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed";
  // Grown, and smaller than the grid then grown again: both used to leave rows of the
  // program's screen in the player's own.
  const struct {
    int fromCols, fromRows, toCols, toRows;
  } sizes[] = {{90, 28, 100, 30}, {60, 20, 80, 25}};
  std::string program;  // the shell's words (paths without spaces)
  for (const auto& word : pp::e2e::targetCommand({PP_BINARY}))
    program += (program.empty() ? "" : " ") + word;
  for (const auto& s : sizes) {
    Tmux tmux;
    tmux.run("new-session -d -s pp -x " + std::to_string(s.fromCols) + " -y " +
             std::to_string(s.fromRows) + " 'echo before; " + program +
             " --mute; echo EXIT=$?; sleep 60'");
    ASSERT_TRUE(tmux.waitFor(s.fromCols >= 80 ? "Π" : "80 × 25")) << tmux.pane();
    tmux.run("resize-window -t pp -x " + std::to_string(s.toCols) + " -y " +
             std::to_string(s.toRows));
    ASSERT_TRUE(tmux.waitFor("Ψηφιοπλαστουργίδη")) << tmux.pane();  // drawn at the new size
    tmux.run("send-keys -t pp 'C-\\'");
    ASSERT_TRUE(tmux.waitFor("EXIT=")) << tmux.pane();
    EXPECT_EQ(shownLines(tmux.pane()), "before\nEXIT=130\n") << s.fromCols << "x" << s.fromRows;
  }
}

}  // namespace
