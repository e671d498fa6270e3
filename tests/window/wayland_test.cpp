// The window on a Wayland compositor, natively (SDL's Wayland video driver): a private weston on
// its headless backend with no GPU, the program started as a desktop launcher starts it (no
// terminal, no variable of its own), typed at on the harness's seat, its output captured through
// weston's screenshooter and compared pixel for pixel with the rasteriser's frames of the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tests/window/window_run.hpp"
#include "xsession/weston_session.hpp"

namespace pp::xtest {
namespace {

// The program on `weston`, with `env` added to what it needs there.
class WaylandRun {
 public:
  WaylandRun(const Weston& weston, std::vector<std::string> args,
             const std::vector<std::string>& env = {})
      : window_(weston) {
    std::vector<std::string> argv = {PP_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> all = weston.env();
    all.push_back("SDL_AUDIODRIVER=dummy");
    all.push_back(kLeakSuppressions);
    all.insert(all.end(), env.begin(), env.end());
    program_ = std::make_unique<Child>(argv, all, log_.path());
  }
  const WaylandWindow& window() const { return window_; }
  Child& program() { return *program_; }
  std::string output() const { return log_.text(); }

 private:
  WaylandWindow window_;
  const TempFile log_{"pp-wayland"};
  std::unique_ptr<Child> program_;
};

#define PP_NEED_WESTON(weston) \
  if (!(weston).unavailable().empty()) GTEST_SKIP() << (weston).unavailable()

// The kiosk shell gives the window the whole output (1600 x 900 here): the screen shows at
// scale 2 whatever size the program asked for.

// Opened with nothing asked for: at scale 2, centred in black; the keys
// and the typed name reach it; the menu in both blink phases and the ladder exactly; the break
// key ends it with status 130.
TEST(WaylandWindow, OpensUnaskedAndShowsTheModelsFrames) {
  Weston weston;
  PP_NEED_WESTON(weston);
  WaylandRun w(weston, {"--mute"});
  ASSERT_EQ(walkToMenu(w.window(), 2), "") << w.output();
  const Screen menu = modelScreen(kToMenu);
  EXPECT_EQ(waitShown(w.window(), menu, 2, raster::Phase{true, true}), "") << "blink on";
  EXPECT_EQ(waitShown(w.window(), menu, 2, raster::Phase{false, true}), "") << "blink off";
  std::vector<KeyPress> ladder = kToMenu + std::vector<KeyPress>{keys::ch('2')};
  w.window().key("2");
  ASSERT_EQ(waitShown(w.window(), modelScreen(ladder), 2), "") << "the ladder";
  ladder.push_back(keys::kRight);
  w.window().key("Right");
  EXPECT_EQ(waitShown(w.window(), modelScreen(ladder), 2), "") << "the ladder after Right";
  w.window().key("ctrl+backslash");
  EXPECT_EQ(w.program().waitExit(), 130) << w.output();
  EXPECT_EQ(w.output(), "");
}

// Greek typed on a Greek layout comes through the text input as Greek letters, final sigma too.
TEST(WaylandWindow, GreekArrivesAsGreek) {
  Weston weston;
  PP_NEED_WESTON(weston);
  WaylandRun w(weston, {"--mute"});
  ASSERT_EQ(walkToName(w.window(), 2), "") << w.output();
  w.window().type("νικος");
  EXPECT_EQ(waitShown(w.window(), modelScreen(kToName + typed(fromUtf8("νικος"))), 2), "");
}

// On weston's desktop shell, F11 takes the window over the whole output (the screen scaled as
// large as fits, black around it) and F11 again gives the window back.
TEST(WaylandWindow, FullScreenCoversTheOutputAndComesBack) {
  Weston weston({.kiosk = false});
  PP_NEED_WESTON(weston);
  WaylandRun w(weston, {"--mute", "--scale", "1"});
  // The window shows when the intro's black covers a part of the desktop as large as itself.
  ASSERT_TRUE(waitUntil([&] {
    const auto img = w.window().capture();
    return img && std::count(img->pixels.begin(), img->pixels.end(), 0u) >=
                      static_cast<long>(raster::kPixels);
  })) << "the window never showed; "
      << w.output();
  w.window().key("F11");
  ASSERT_EQ(waitCells(w.window(), modelScreen({}), 2, cellRun(24, 50, 25)), "") << "full screen";
  w.window().key("space");
  EXPECT_EQ(waitShown(w.window(), modelScreen(kToName), 2), "") << "full screen, whole";
  w.window().key("F11");
  // Windowed again: the desktop's own colour shows around it.
  EXPECT_TRUE(waitUntil([&] {
    const auto img = w.window().capture();
    return img && img->at(0, 0) == 0x204060;
  })) << "the window never came back from full screen";
  w.window().key("ctrl+backslash");
  EXPECT_EQ(w.program().waitExit(), 130) << w.output();
}

// On an output of scale 2 (800 x 450 in the desktop's units) the window draws in the output's own
// pixels: each of the screen's pixels shows as exactly 2 x 2, as sharp as at scale 2. (Only the
// screen's cells are compared: SDL 2.26 keeps the window at the size it asked for there, and the
// kiosk shell shows it centred on the output's own background.)
TEST(WaylandWindow, SharpOnAnOutputOfScale2) {
  Weston weston({.width = 800, .height = 450, .scale = 2});
  PP_NEED_WESTON(weston);
  WaylandRun w(weston, {"--mute"});
  std::vector<int> all(static_cast<std::size_t>(kRows * kCols));
  for (int i = 0; i < kRows * kCols; ++i) all[static_cast<std::size_t>(i)] = i;
  ASSERT_EQ(waitCells(w.window(), modelScreen({}), 2, cellRun(24, 50, 25)), "") << w.output();
  w.window().key("space");
  EXPECT_EQ(waitCells(w.window(), modelScreen(kToName), 2, all), "");
}

// The compositor gone: status 2 at once and one line, in the reader's language.
TEST(WaylandWindow, CompositorGoneEndsWithOneLineAndStatus2) {
  const struct {
    const char* lang;
    const char* before;
    const char* after;
  } cases[] = {{"LANG=C.UTF-8", "the connection to the display ", " was lost"},
               {"LANG=el_GR.UTF-8", "η σύνδεση με την οθόνη ", " χάθηκε"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    Weston weston;
    PP_NEED_WESTON(weston);
    WaylandRun w(weston, {"--mute"}, {c.lang, "LANGUAGE", "LC_ALL"});
    ASSERT_EQ(waitCells(w.window(), modelScreen({}), 2, cellRun(24, 50, 25)), "") << w.output();
    const std::string socket = weston.env()[0].substr(std::string("WAYLAND_DISPLAY=").size());
    weston.stop();
    EXPECT_EQ(w.program().waitExit(), 2) << w.output();
    EXPECT_EQ(w.output(), "propaideia: " + std::string(c.before) + socket + c.after + "\n");
  }
}

// A compositor with no seat (no keyboard): the program says so and ends with status 2; SDL's
// Wayland driver, left to start there, would crash.
TEST(WaylandWindow, NoSeatIsRefusedWithOneLine) {
  Weston weston({.seat = false});
  PP_NEED_WESTON(weston);
  WaylandRun w(weston, {"--mute"});
  EXPECT_EQ(w.program().waitExit(), 2) << w.output();
  EXPECT_EQ(w.output(),
            "propaideia: cannot open a window: the Wayland compositor offers no keyboard (no "
            "seat)\n");
}

}  // namespace
}  // namespace pp::xtest
