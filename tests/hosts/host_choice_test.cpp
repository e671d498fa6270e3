// The program's start: its options, the choice between window and terminal, and the window's
// starting size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/host_choice.hpp"
#include "app/options.hpp"
#include "hosts/window/window_size.hpp"

namespace pp::app {
namespace {

// Each row is parsed into its own Options, then the result kind and the four settings are compared
// with the row. Both spellings of a value, "--scale 3" and "--scale=1", have to work. The row with
// --help still expects kHelp although an unknown option follows it, so what comes after --help
// must not turn the result into an error.
TEST(Options, ReadsEveryOption) {
  const struct {
    std::vector<std::string> args;
    Parsed::Kind kind;
    Display display;
    // 0 means that no --scale was given; it cannot be mistaken for a request, since the option
    // accepts only 1 to 4.
    int scale;
    bool mute;
    std::string record;
  } cases[] = {
      {{}, Parsed::kRun, Display::kAuto, 0, false, ""},
      {{"--window"}, Parsed::kRun, Display::kWindow, 0, false, ""},
      {{"--terminal", "--mute"}, Parsed::kRun, Display::kTerminal, 0, true, ""},
      {{"--window", "--scale", "3"}, Parsed::kRun, Display::kWindow, 3, false, ""},
      {{"--scale=1"}, Parsed::kRun, Display::kAuto, 1, false, ""},
      {{"--scale", "4", "--record-sound", "a.wav"},
       Parsed::kRun,
       Display::kAuto,
       4,
       false,
       "a.wav"},
      {{"--record-sound=b.wav", "--window"}, Parsed::kRun, Display::kWindow, 0, false, "b.wav"},
      {{"--mute", "--help", "--frobnicate"}, Parsed::kHelp, Display::kAuto, 0, true, ""},
      {{"--version"}, Parsed::kVersion, Display::kAuto, 0, false, ""},
  };
  for (const auto& c : cases) {
    // A fresh object for each row, so a setting from one row cannot leak into the next.
    Options o;
    const Parsed p = parseOptions(c.args, o);
    const std::string name = testing::PrintToString(c.args);
    EXPECT_EQ(p.kind, c.kind) << name << " " << p.error;
    // Settings are compared only when the program is to run; for help and version rows the
    // remaining columns are not looked at.
    if (p.kind != Parsed::kRun) continue;
    EXPECT_EQ(o.display, c.display) << name;
    EXPECT_EQ(o.scale, c.scale) << name;
    EXPECT_EQ(o.mute, c.mute) << name;
    EXPECT_EQ(o.recordPath, c.record) << name;
  }
}

// Messages are compared whole, so rewording one in the parser means changing it here too. The rows
// probe the edges: 0 and 5 lie just outside the range, "2x" starts with a valid digit, and
// "--scalex" must count as an unknown option, not as --scale with something attached.
TEST(Options, RefusesWhatMakesNoSense) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--window", "--terminal"}, "--window and --terminal cannot both be given"},
      {{"--terminal", "--scale", "2"}, "--scale is for the window, not the terminal"},
      {{"--scale"}, "--scale needs a whole number from 1 to 4"},
      {{"--scale", "0"}, "--scale needs a whole number from 1 to 4"},
      {{"--scale", "5"}, "--scale needs a whole number from 1 to 4"},
      {{"--scale", "2x"}, "--scale needs a whole number from 1 to 4"},
      {{"--scale="}, "--scale needs a whole number from 1 to 4"},
      {{"--scale", "-1"}, "--scale needs a whole number from 1 to 4"},
      {{"--record-sound"}, "--record-sound needs a file name"},
      {{"--record-sound="}, "--record-sound needs a file name"},
      {{"--scalex"}, "unknown option '--scalex'"},
      {{"--reader", "--window"},
       "--reader is for the terminal: the window offers nothing to a screen reader"},
      {{"--reader", "--scale", "2"}, "--scale is for the window, not the terminal"},
  };
  for (const auto& c : cases) {
    Options o;
    const Parsed p = parseOptions(c.args, o);
    EXPECT_EQ(p.kind, Parsed::kError) << testing::PrintToString(c.args);
    EXPECT_EQ(p.error, c.error) << testing::PrintToString(c.args);
  }
}

// The option alone selects the terminal, which is why --reader with --scale is refused above with
// the terminal's message. For the environment value, null (what getenv gives for an unset
// variable), an empty text and "0" mean no, while "1" and words such as "yes" mean yes.
TEST(Options, ReaderModeByOptionOrEnvironment) {
  Options o;
  ASSERT_EQ(parseOptions({"--reader"}, o).kind, Parsed::kRun);
  EXPECT_TRUE(o.reader);
  EXPECT_EQ(o.display, Display::kTerminal) << "the reader's lines go to the terminal";
  Options plain;
  ASSERT_EQ(parseOptions({}, plain).kind, Parsed::kRun);
  EXPECT_FALSE(plain.reader);
  for (const char* value : {"1", "yes", "orca"}) EXPECT_TRUE(readerWanted(value)) << value;
  EXPECT_FALSE(readerWanted(nullptr));
  EXPECT_FALSE(readerWanted(""));
  EXPECT_FALSE(readerWanted("0"));
}

// Unforced, the terminal needs both in and out; with one of them missing a display gives the
// window, and without a display nothing is left. A forced terminal does not fall back to the
// window even when there is a display.
TEST(HostChoice, WindowOrTerminalFromHowTheProgramStarted) {
  using K = HostChoice::Kind;
  const struct {
    Display asked;
    bool in, out, display;
    K want;
  } cases[] = {
      // Started from a terminal: the terminal, as ever, display or not.
      {Display::kAuto, true, true, true, K::kTerminal},
      {Display::kAuto, true, true, false, K::kTerminal},
      // Started from a desktop launcher: no terminal, a display.
      {Display::kAuto, false, false, true, K::kWindow},
      {Display::kAuto, true, false, true, K::kWindow},
      {Display::kAuto, false, true, true, K::kWindow},
      // Neither.
      {Display::kAuto, false, false, false, K::kNone},
      {Display::kAuto, true, false, false, K::kNone},
      // Forced.
      {Display::kWindow, true, true, true, K::kWindow},
      {Display::kWindow, false, false, false, K::kWindow},  // SDL says why, if it cannot
      {Display::kTerminal, true, true, true, K::kTerminal},
      {Display::kTerminal, false, false, true, K::kNone},
      {Display::kTerminal, true, false, true, K::kNone},
  };
  for (const auto& c : cases) {
    const HostChoice got = chooseHost(c.asked, {c.in, c.out, c.display});
    // On failure the last three digits printed are in, out and display.
    EXPECT_EQ(got.kind, c.want) << static_cast<int>(c.asked) << c.in << c.out << c.display;
    // Only a refusal says why, in one line.
    EXPECT_EQ(got.why.empty(), c.want != K::kNone);
    EXPECT_EQ(got.why.find('\n'), std::string::npos);
  }
}

// Scale 2 needs 1440 by 848: 800 lines of picture and 48 to spare for the title bar. One less in
// either direction, 847 high or 1439 wide, drops the result to 1.
TEST(WindowSize, StartsAtTheLargestScaleThatFitsUpToTwo) {
  const struct {
    int w, h, want;
  } cases[] = {
      {1920, 1040, 2},  // a full HD desktop less its panel
      {1440, 848, 2},   // just room for 1440 x 800 and a title bar
      {1440, 847, 1},  {1439, 1040, 1},
      {1280, 800, 1},  {3840, 2100, 2},  // more room changes nothing: at most 2 to start with
      {640, 480, 1},  // too small even for 1: still 1 (the window may hang over the edge)
      {0, 0, 1},      // unknown
  };
  for (const auto& c : cases)
    EXPECT_EQ(window::startScale(c.w, c.h), c.want) << c.w << " x " << c.h;
}

}  // namespace
}  // namespace pp::app
