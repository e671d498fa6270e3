// The window end to end: the real program under Xvfb, started without a terminal, typed at with
// xdotool, its window captured with xwd and compared pixel for pixel with the rasteriser's
// frame of the model's screen after the same keys (on the virtual host).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "pty/busy.hpp"
#include "tests/window/window_run.hpp"

namespace pp::xtest {
namespace {

struct Walk {
  int scale;
  const char* renderer;  // SDL_RENDER_DRIVER, or empty for the program's own choice
  bool launcher;         // started as a desktop launcher does: no --window
};

std::string walkName(const testing::TestParamInfo<Walk>& info) {
  return "Scale" + std::to_string(info.param.scale) +
         (*info.param.renderer ? std::string("_") + info.param.renderer : std::string()) +
         (info.param.launcher ? "_Launcher" : "");
}

std::vector<std::string> argsFor(const Walk& w) {
  std::vector<std::string> args = {"--mute", "--scale", std::to_string(w.scale)};
  if (!w.launcher) args.push_back("--window");
  return args;
}

std::vector<std::string> envFor(const Walk& w) {
  if (*w.renderer) return {std::string("SDL_RENDER_DRIVER=") + w.renderer};
  return {};
}

// The farewell's goodbye line goes through fourteen colours, 0.2 s each, for some 3 s before the
// program ends: its frame in each after `keys`. Made before the keys go, since on a slow build
// the making may outlast the farewell.
std::vector<std::vector<std::uint32_t>> farewellFrames(const std::vector<KeyPress>& keys) {
  std::vector<std::vector<std::uint32_t>> colours;
  for (int c = 1; c <= 14; ++c)
    colours.push_back(rgbFrame(modelScreen(keys, goodbyeIn(c), kFarewellSettle), {}));
  return colours;
}

// The first of the farewell's colours (1 to 14) that a capture shows, or 0 when none does before
// the program ends.
int farewellColourShown(WindowRun& w, const std::vector<std::vector<std::uint32_t>>& colours,
                        int scale) {
  int seen = 0;
  waitUntil([&] {
    const auto img = w.window().capture();
    if (!img) return !w.program().running();
    for (int c = 0; c < 14 && seen == 0; ++c)
      if (matches(*img, colours[static_cast<std::size_t>(c)], scale)) seen = c + 1;
    return seen != 0;
  });
  return seen;
}

class WindowWalk : public testing::TestWithParam<Walk> {};

// The menu in both blink phases, the ladder after each move, back to the menu, the farewell in
// one of its colours, and status 0.
TEST_P(WindowWalk, MenuLadderFarewell) {
  const Walk& p = GetParam();
  WindowRun w(argsFor(p), envFor(p));
  ASSERT_NO_FATAL_FAILURE(reachMenu(w, p.scale));
  const Screen menu = modelScreen(kToMenu);
  // "Διάλεξε ...." blinks: both of its phases show, each exactly.
  EXPECT_EQ(w.waitShown(menu, p.scale, raster::Phase{true, true}), "") << "blink on";
  EXPECT_EQ(w.waitShown(menu, p.scale, raster::Phase{false, true}), "") << "blink off";

  std::vector<KeyPress> ladder = kToMenu + std::vector<KeyPress>{keys::ch('2')};
  w.window().key("2");
  ASSERT_EQ(w.waitShown(modelScreen(ladder), p.scale), "") << "the ladder";
  for (const auto& [name, k] : {std::pair{"Right", keys::kRight}, std::pair{"Right", keys::kRight},
                                std::pair{"Down", keys::kDown}}) {
    ladder.push_back(k);
    w.window().key(name);
    ASSERT_EQ(w.waitShown(modelScreen(ladder), p.scale), "") << "the ladder after " << name;
  }
  w.window().key("Escape");
  EXPECT_EQ(w.waitShown(menu, p.scale), "") << "back at the menu";

  // The farewell in one of its colours.
  const auto colours = farewellFrames(kToMenu + std::vector<KeyPress>{keys::ch('0')});
  w.window().key("0");
  EXPECT_NE(farewellColourShown(w, colours, p.scale), 0) << "no colour of the farewell showed";
  EXPECT_EQ(w.program().waitExit(), 0) << w.output();
}

// A quiz question (its factors and count loose), then the break key: status 130.
TEST_P(WindowWalk, QuizQuestionThenBreakKey) {
  const Walk& p = GetParam();
  WindowRun w(argsFor(p), envFor(p));
  ASSERT_NO_FATAL_FAILURE(reachMenu(w, p.scale));
  const Screen question = modelScreen(kToMenu + std::vector<KeyPress>{keys::ch('3')});
  w.window().key("3");
  EXPECT_EQ(w.waitShown(question, p.scale, {}, looseQuizCells(question)), "")
      << "the quiz question";
  w.window().key("ctrl+backslash");
  EXPECT_EQ(w.program().waitExit(), 130) << w.output();
}

INSTANTIATE_TEST_SUITE_P(Each, WindowWalk,
                         testing::Values(Walk{1, "", true}, Walk{2, "", false},
                                         Walk{2, "opengl", false}),
                         walkName);

// ---- Ways out -----------------------------------------------------------------------------------

TEST(WindowEnd, ClosingTheWindowIsTheBreakKey) {
  WindowRun w({"--window", "--mute", "--scale", "1"});
  ASSERT_NO_FATAL_FAILURE(reachMenu(w, 1));
  w.window().askToClose();
  EXPECT_EQ(w.program().waitExit(), 130) << w.output();
}

TEST(WindowEnd, TerminalSignalsAreTheBreakKey) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    WindowRun w({"--window", "--mute", "--scale", "1"});
    // At the intro, waiting in SDL for a key: the signal must wake it.
    ASSERT_EQ(w.waitCells(modelScreen({}), 1, cellRun(24, 50, 25)), "") << "signal " << sig;
    w.program().signal(sig);
    EXPECT_EQ(w.program().waitExit(), 130) << "signal " << sig << ": " << w.output();
  }
}

// Ctrl+C is an ordinary key: at the menu it is one more wrong key, and the program runs on.
TEST(WindowEnd, CtrlCIsAnOrdinaryKey) {
  WindowRun w({"--window", "--mute", "--scale", "1"});
  ASSERT_NO_FATAL_FAILURE(reachMenu(w, 1));
  w.window().key("ctrl+c");
  w.window().key("2");
  const std::vector<KeyPress> ladder =
      kToMenu + std::vector<KeyPress>{KeyPress{3, 0}, keys::ch('2')};
  EXPECT_EQ(w.waitShown(modelScreen(ladder), 1), "");
  EXPECT_TRUE(w.program().running());
}

// Typed Greek comes through the text input as Greek letters, tonos and final sigma included.
TEST(WindowTyping, GreekArrivesAsGreek) {
  WindowRun w({"--window", "--mute", "--scale", "1"});
  ASSERT_EQ(w.waitCells(modelScreen({}), 1, cellRun(24, 50, 25)), "");
  w.window().key("space");
  ASSERT_EQ(w.waitShown(modelScreen(kToName), 1), "");
  w.window().type("Σοφία ς");
  EXPECT_EQ(w.waitShown(modelScreen(kToName + typed(fromUtf8("Σοφία ς"))), 1), "");
}

// Keys the program reads only long after they were typed (it was stopped, as a busy machine may
// keep it from running) are still the keys typed, in their order: the keyboard's map does not
// change under them.
TEST(WindowTyping, KeysReadLateAreTheKeysTyped) {
  WindowRun w({"--window", "--mute", "--scale", "1"});
  ASSERT_EQ(walkToName(w.window(), 1), "");
  w.program().signal(SIGSTOP);
  w.window().type("Σοφία ς");
  w.program().signal(SIGCONT);
  EXPECT_EQ(w.waitShown(modelScreen(kToName + typed(fromUtf8("Σοφία ς"))), 1), "");
}

// Typed all at once while two CPUs spin beside the program, from the intro's first moments on,
// every key arrives and in its order, the ones typed ahead of the screen that reads them
// included: the key that ends the intro, a name edited with Backspace, Enter, a wrong key at the
// menu, and 0 for the farewell.
TEST(WindowUnderLoad, KeysTypedAheadArriveWholeAndInOrder) {
  const std::vector<KeyPress> model =
      std::vector<KeyPress>{keys::ch(' ')} + typed("nikoss") +
      std::vector<KeyPress>{keys::kBackspace, keys::ch('a'), keys::kEnter, keys::ch('x'),
                            keys::ch('0')};
  const auto colours = farewellFrames(model);
  const e2e::Busy busy;
  WindowRun w({"--window", "--mute", "--scale", "1"});
  w.window().keys({"space", "n", "i", "k", "o", "s", "s", "BackSpace", "a", "Return", "x", "0"}, 0);
  if (farewellColourShown(w, colours, 1) == 0) {
    const auto img = w.window().capture();
    ADD_FAILURE() << "no colour of the farewell to NIKOSA showed; against its first colour: "
                  << (img ? difference(*img, colours.front(), 1)
                          : std::string("nothing captured: the program has ended"));
  }
  EXPECT_EQ(w.program().waitExit(), 0) << w.output();
}

// ---- The window's size --------------------------------------------------------------------------

// Made larger or smaller by the desktop, the screen stays whole-number scaled and centred in black.
TEST(WindowResize, StaysIntegerScaledAndLetterboxed) {
  WindowRun w({"--window", "--mute", "--scale", "1"});
  ASSERT_NO_FATAL_FAILURE(reachMenu(w, 1));
  const Screen menu = modelScreen(kToMenu);
  const struct {
    int width, height, scale;
  } sizes[] = {{1000, 700, 1}, {1600, 900, 2}, {1500, 1000, 2}, {1919, 1000, 2}, {720, 400, 1}};
  for (const auto& s : sizes) {
    w.window().resize(s.width, s.height);
    std::string last = "no capture";
    const bool ok = waitUntil([&] {
      const auto img = w.window().capture();
      if (!img) return false;
      if (img->width != s.width || img->height != s.height) {
        last = "the window is " + std::to_string(img->width) + " x " + std::to_string(img->height);
        return false;
      }
      for (const raster::Phase& ph : allPhases())
        if (matches(*img, rgbFrame(menu, ph), s.scale)) return true;
      last = difference(*img, rgbFrame(menu, allPhases().front()), s.scale);
      return false;
    });
    EXPECT_TRUE(ok) << s.width << " x " << s.height << ": " << last;
  }
}

// The window tells the desktop its minimum, 720 x 400, and a window manager keeps to it.
TEST(WindowResize, NeverSmallerThanTheScreenUnderAWindowManager) {
  WindowRun w({"--window", "--mute", "--scale", "1"}, {}, true);
  ASSERT_NO_FATAL_FAILURE(reachMenu(w, 1));
  w.window().resize(300, 200);
  // A move after it, waited for: the manager handles the two requests in order, so once the
  // window has moved the resize has been dealt with too.
  w.x().tool({"xdotool", "windowmove", "--sync", w.window().id(), "20", "20"});
  const Screen menu = modelScreen(kToMenu);
  std::string last;
  EXPECT_TRUE(waitUntil([&] {
    const auto img = w.window().capture();
    if (!img) return false;
    last = std::to_string(img->width) + " x " + std::to_string(img->height);
    return img->width >= 720 && img->height >= 400 && shownPhase(*img, menu, 1).has_value();
  })) << last;
  EXPECT_EQ(last, "720 x 400");
}

// F11 takes the window full screen, where the screen is scaled by two (1920 x 1080) and
// centred in black; Alt+Enter brings it back. With a window manager, which does it, and without
// one (a kiosk, a bare X session), where the window covers the display by itself.
TEST(WindowFullScreen, F11AndAltEnterToggleIt) {
  for (const bool managed : {true, false}) {
    SCOPED_TRACE(managed ? "under openbox" : "with no window manager");
    WindowRun w({"--window", "--mute", "--scale", "1"}, {}, managed);
    ASSERT_NO_FATAL_FAILURE(reachMenu(w, 1));
    const Screen menu = modelScreen(kToMenu);
    const auto showsAt = [&](int width, int height, int scale) {
      std::string last = "no capture";
      const bool ok = waitUntil([&] {
        const auto img = w.window().capture();
        if (!img) return false;
        last = std::to_string(img->width) + " x " + std::to_string(img->height);
        const auto shown = shownPhase(*img, menu, scale);
        if (!shown && img->width == width && img->height == height) last += ", not the menu";
        return img->width == width && img->height == height && shown.has_value();
      });
      return ok ? std::string() : last;
    };
    w.window().key("F11");
    EXPECT_EQ(showsAt(1920, 1080, 2), "") << "full screen";
    w.window().key("alt+Return");
    EXPECT_EQ(showsAt(720, 400, 1), "") << "back in its window";
    w.window().key("alt+Return");
    EXPECT_EQ(showsAt(1920, 1080, 2), "") << "full screen again";
    EXPECT_TRUE(w.program().running());  // neither key reached the program
  }
}

// What the window tells the desktop: its title, its icon and its minimum size.
TEST(WindowStart, TitleIconAndMinimumSize) {
  WindowRun w({"--window", "--mute"});
  const Ran props = w.x().tool(
      {"xprop", "-id", w.window().id(), "_NET_WM_NAME", "_NET_WM_ICON", "WM_NORMAL_HINTS"});
  EXPECT_NE(props.out.find("_NET_WM_NAME(UTF8_STRING) = \"Προπαιδεία\""), std::string::npos)
      << props.out;
  EXPECT_NE(props.out.find("Icon (32 x 32)"), std::string::npos) << props.out;
  EXPECT_NE(props.out.find("program specified minimum size: 720 by 400"), std::string::npos)
      << props.out;
}

// ---- Starting -----------------------------------------------------------------------------------

// With --window and no display to open it on, one line says why, and the status is 2.
TEST(WindowStart, NoDisplayToOpenOn) {
  const TempFile log;
  for (const auto& env :
       {std::vector<std::string>{"DISPLAY=:999", "WAYLAND_DISPLAY"},                   // --window
        std::vector<std::string>{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}}) {  // neither
    const bool forced = env[0] != "DISPLAY";
    std::vector<std::string> argv = {PP_BINARY, "--mute"};
    if (forced) argv.push_back("--window");
    std::vector<std::string> all = env;
    all.push_back(kLeakSuppressions);
    Child c(argv, all, log.path());
    EXPECT_EQ(c.waitExit(), 2);
    const std::string out = log.text();
    EXPECT_TRUE(out.starts_with("propaideia: ")) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    if (forced) EXPECT_NE(out.find("window"), std::string::npos) << out;
    else EXPECT_NE(out.find("display"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace pp::xtest
