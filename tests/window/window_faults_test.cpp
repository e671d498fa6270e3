// The window when the world fails under it: the X server gone in the middle of a game, the sound
// device lost during the game or never there. The program ends as it says it does, or plays on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "pty/pty_terminal.hpp"
#include "tests/support/sound_measure.hpp"
#include "tests/window/window_run.hpp"

namespace pp::xtest {
namespace {

namespace fs = std::filesystem;

// ---- The X server gone ------------------------------------------------------------------------

// Started from a terminal with --window, at the menu, the server killed: status 2 at once, one
// line on standard error, the terminal as it was and nothing written to it; never an abort.
TEST(WindowFaults, DisplayGoneEndsWithOneLineAndStatus2) {
  XServer x(1280, 800);
  e2e::PtyTerminal t;
  e2e::SpawnOptions o;
  o.argv = {PP_BINARY, "--window", "--mute", "--scale", "1"};
  o.env = testEnv(x);
  o.separateStderr = true;
  t.spawn(o);
  const Window window(x, t.pid());
  window.focus();
  ASSERT_EQ(walkToMenu(window, 1), "");

  x.stop();
  const auto status = t.waitExit(e2e::scaled(milliseconds(5000)));
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, (e2e::ExitStatus{true, 2, 0}));
  EXPECT_EQ(t.stderrText(),
            "propaideia: the connection to the display " + x.display() + " was lost\n");
  ASSERT_TRUE(t.termiosAfter());
  EXPECT_TRUE(e2e::sameTermios(t.termiosBefore(), *t.termiosAfter()))
      << e2e::termiosDifference(t.termiosBefore(), *t.termiosAfter());
  EXPECT_EQ(t.bytesReceived(), 0u) << t.rawOutput();
}

// The window destroyed by another program: the server refuses the program's next request on it,
// and the program ends as when the server is gone, with what the server said.
TEST(WindowFaults, WindowDestroyedFromOutsideEndsWithOneLineAndStatus2) {
  WindowRun w({"--window", "--mute", "--scale", "1"});
  ASSERT_NO_FATAL_FAILURE(reachMenu(w, 1));
  w.window().destroy();
  EXPECT_EQ(w.program().waitExit(e2e::scaled(milliseconds(5000))), 2) << w.output();
  const std::string out = w.output();
  EXPECT_TRUE(out.starts_with("propaideia: the display refused the window's request: ")) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

// A window manager that never shows the window (one that has hung): the program does not wait
// for it without end, deaf to everything; it says so and ends with status 2.
TEST(WindowFaults, AManagerThatNeverShowsTheWindowEndsTheStart) {
  XServer x(1280, 800);
  const DeafManager manager(x);
  const TempFile log;
  Child program({PP_BINARY, "--window", "--mute"}, testEnv(x), log.path());
  EXPECT_EQ(program.waitExit(e2e::scaled(milliseconds(30000))), 2);
  EXPECT_EQ(log.text(), "propaideia: cannot open a window: the window manager never showed it\n");
}

// ---- The sound device -------------------------------------------------------------------------

// A private PulseAudio server with a sink that plays to nothing, on a socket of its own.
class SoundServer {
 public:
  SoundServer() {
    char dir[] = "/tmp/pp-pulse-XXXXXX";
    if (mkdtemp(dir) == nullptr) throw std::runtime_error("no temporary folder");
    dir_ = dir;
    // The server keeps its state under HOME and XDG_RUNTIME_DIR: both here, away from any
    // session's own.
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                 "--disallow-exit", "--use-pid-file=no", "-L",
                                 "module-native-protocol-unix auth-anonymous=1 socket=" + socket(),
                                 "-L", "module-null-sink"},
        std::vector<std::string>{"HOME=" + dir_, "XDG_RUNTIME_DIR=" + dir_, "DISPLAY"});
    if (!waitUntil([&] { return fs::exists(socket()); }))
      throw std::runtime_error("pulseaudio did not start");
  }
  ~SoundServer() {
    server_.reset();
    fs::remove_all(dir_);
  }
  std::string socket() const { return dir_ + "/native"; }
  // What the program needs to play through it.
  std::vector<std::string> env() const {
    return {"SDL_AUDIODRIVER=pulseaudio", "PULSE_SERVER=unix:" + socket()};
  }
  void kill() { server_.reset(); }

 private:
  std::string dir_;
  std::unique_ptr<Child> server_;
};

// The device lost at the menu, or never to be had: the game plays on to the farewell, one line
// on standard error says the sound was off, and the recording holds every sound, the farewell's
// tune after the loss included.
TEST(WindowFaults, SoundDeviceLostOrNeverThereTheGamePlaysOn) {
  for (const bool lostAtTheMenu : {true, false}) {
    SCOPED_TRACE(lostAtTheMenu ? "lost at the menu" : "never there");
    SoundServer sound;
    if (!lostAtTheMenu) sound.kill();
    const TempFile wav("pp-sound");
    {
      WindowRun w({"--window", "--scale", "1", "--record-sound", wav.path()}, sound.env());
      ASSERT_NO_FATAL_FAILURE(reachMenu(w, 1));
      w.window().key("x");  // a wrong key: its sweep plays
      if (lostAtTheMenu) sound.kill();
      w.window().key("y");
      w.window().key("z");
      w.window().key("0");
      EXPECT_EQ(w.program().waitExit(e2e::scaled(milliseconds(20000))), 0) << w.output();
      const std::string out = w.output();
      EXPECT_TRUE(out.starts_with("propaideia: sound was off: ")) << out;
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
      if (lostAtTheMenu) {
        EXPECT_NE(out.find("lost during the game"), std::string::npos) << out;
      }
    }
    // The farewell's tune fills the recording's last seconds: not silence.
    const std::vector<std::int16_t> all = testing::readWav(wav.path()).samples;
    ASSERT_GT(all.size(), 48000u * 5);
    const auto lastSeconds = static_cast<std::ptrdiff_t>(all.size()) - 3 * 48000;
    const std::vector<std::int16_t> tail(all.begin() + lastSeconds, all.end());
    EXPECT_GT(std::count_if(tail.begin(), tail.end(), [](std::int16_t s) { return s != 0; }), 48000)
        << "the farewell's tune is not in the recording";
  }
}

}  // namespace
}  // namespace pp::xtest
