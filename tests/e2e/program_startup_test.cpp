// The conditions the program starts and runs under: no terminal, a terminal it cannot use, a
// locale without UTF-8, and a window that shrinks below 80 x 25 and grows back.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/program.hpp"

namespace pp::e2e {
namespace {

int lineCount(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// ---- Refusing to start
// -----------------------------------------------------------------------------

struct Refusal {
  const char* name;
  SpawnOptions options;
  std::string greek;  // what the one line starts with after "propaideia: " under a Greek locale
};

std::vector<Refusal> refusals() {
  std::vector<Refusal> cases;
  {
    // Without a display too: with one, a start without a terminal opens the window.
    SpawnOptions o = program({"--mute"}, {"DISPLAY", "WAYLAND_DISPLAY"});
    o.stdinFromNull = true;
    cases.push_back({"StdinNotATerminal", o, "χρειάζεται τερματικό"});
  }
  {
    // The shell hands the program a standard output that is a file, keeping the terminal on
    // standard input.
    SpawnOptions o = program({"--mute"}, {"DISPLAY", "WAYLAND_DISPLAY"});
    o.argv = {"/bin/sh", "-c", "exec \"$@\" --mute >/dev/null", "sh"};
    for (auto& word : targetCommand({PP_BINARY})) o.argv.push_back(word);
    cases.push_back({"StdoutNotATerminal", o, "χρειάζεται τερματικό"});
  }
  {
    SpawnOptions o = program();
    o.term = "no-such-terminal";
    cases.push_back(
        {"UnknownTerminalType", o, "ο τύπος τερματικού 'no-such-terminal' είναι άγνωστος"});
  }
  {
    SpawnOptions o = program();
    o.term = "dumb";  // cannot place its cursor
    cases.push_back({"TerminalThatCannotPlaceItsCursor", o,
                     "το τερματικό 'dumb' δεν μπορεί να μετακινήσει τον δρομέα του"});
  }
  {
    SpawnOptions o = program();
    o.term = "";
    cases.push_back({"NoTerminalType", o, "ο τύπος του τερματικού"});
  }
  {
    // The reason is the C library's, in Greek where the locale is there (Debian's locales
    // package brings the C library's translations).
    SpawnOptions o = program({"--record-sound", "/nonexistent/directory/sound.wav"});
    cases.push_back({"UnwritableRecording", o, "/nonexistent/directory/sound.wav: Δεν υπάρχει"});
  }
  {
    SpawnOptions o =
        program({"--mute", "--window"}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    cases.push_back({"WindowWithoutDisplay", o, "δεν ανοίγει παράθυρο"});
  }
  return cases;
}

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class ProgramRefusal : public ::testing::TestWithParam<Refusal> {};

// Status 2 and one line on standard error, with the terminal untouched: nothing drawn, the
// modes as they were.
TEST_P(ProgramRefusal, SaysWhyInOneLineAndLeavesTheTerminalAlone) {
  PtyTerminal t;
  t.spawn(GetParam().options);
  const auto status = t.waitExit(kWait);
  ASSERT_TRUE(status) << t.screenText();
  EXPECT_EQ(*status, (ExitStatus{true, 2, 0}));
  EXPECT_EQ(lineCount(t.stderrText()), 1) << t.stderrText();
  EXPECT_TRUE(t.stderrText().starts_with("propaideia: ")) << t.stderrText();
  EXPECT_EQ(t.bytesReceived(), 0u) << t.rawOutput();
  ASSERT_TRUE(t.termiosAfter());
  EXPECT_TRUE(sameTermios(t.termiosBefore(), *t.termiosAfter()))
      << termiosDifference(t.termiosBefore(), *t.termiosAfter());
  EXPECT_FALSE(std::filesystem::exists("/nonexistent/directory/sound.wav"));
}

// The same line in Greek under a Greek locale.
TEST_P(ProgramRefusal, SaysWhyInGreekUnderAGreekLocale) {
  ASSERT_NO_FATAL_FAILURE(requireGreekLocale());
  SpawnOptions o = GetParam().options;
  for (const std::string& e : localeEnv({"LANG=el_GR.UTF-8"})) o.env.push_back(e);
  PtyTerminal t;
  t.spawn(o);
  const auto status = t.waitExit(kWait);
  ASSERT_TRUE(status) << t.screenText();
  EXPECT_EQ(*status, (ExitStatus{true, 2, 0}));
  EXPECT_EQ(lineCount(t.stderrText()), 1) << t.stderrText();
  EXPECT_TRUE(t.stderrText().ends_with('\n')) << t.stderrText();
  EXPECT_TRUE(t.stderrText().starts_with("propaideia: " + GetParam().greek)) << t.stderrText();
}

INSTANTIATE_TEST_SUITE_P(Each, ProgramRefusal, ::testing::ValuesIn(refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramOptions, UnknownOptionGivesTheUsageAndStatus2) {
  PtyTerminal t;
  t.spawn(program({"--frobnicate"}));
  const auto status = t.waitExit(kWait);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (ExitStatus{true, 2, 0}));
  EXPECT_TRUE(t.stderrText().starts_with("propaideia: unknown option '--frobnicate'\nusage:"))
      << t.stderrText();
  EXPECT_EQ(t.bytesReceived(), 0u);
}

// ---- A locale without UTF-8
// ------------------------------------------------------------------------

std::string localeName(const ::testing::TestParamInfo<std::vector<std::string>>& info) {
  const char* names[] = {"LangC", "LcAllC", "LocaleNotInstalled"};
  return names[info.index];
}

class ProgramLocale : public ::testing::TestWithParam<std::vector<std::string>> {};

// The Greek still shows, and typed Greek still arrives, through C.UTF-8.
TEST_P(ProgramLocale, ShowsAndTakesGreekThroughCUtf8) {
  PtyTerminal t;
  t.spawn(program({"--mute"}, GetParam()));
  ASSERT_TRUE(t.waitForText(24, 50, kCredit, kWait)) << t.screenText() << t.stderrText();
  EXPECT_TRUE(t.waitForText(12, 23, "Π   Ρ   Ο   Π   Α   Ι   Δ   Ε   Ι   Α", kWait));
  t.send(" ");
  ASSERT_TRUE(t.waitForText(5, 20, kNamePrompt, kWait)) << t.screenText();
  t.send("Σοφία");
  expectShown(t, {{5, 35, "Σοφία", 1, 11}});
  t.send(keys::kEnter);
  expectMenu(t, "Σοφία");  // Greek keeps its case
  t.send(keys::kCtrlBackslash);
  expectEndedAndRestored(t, 130);
  EXPECT_EQ(t.stderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(Each, ProgramLocale,
                         ::testing::Values(std::vector<std::string>{"LANG=C", "LC_ALL", "LC_CTYPE"},
                                           std::vector<std::string>{"LC_ALL=C"},
                                           std::vector<std::string>{"LANG=zz_ZZ.UTF-8", "LC_ALL",
                                                                    "LC_CTYPE"}),
                         localeName);

// ---- The window too small, and big enough again
// ----------------------------------------------------

const std::string kNoticeGreek = "Μεγάλωσε το παράθυρο σε 80 × 25";
const std::string kNoticeEnglish = "Please enlarge the window to 80 × 25";

void expectNotice(PtyTerminal& t) {
  ASSERT_TRUE(t.waitFor(
      [&] {
        return t.rowText(1).starts_with(kNoticeGreek) && t.rowText(2).starts_with(kNoticeEnglish);
      },
      kWait))
      << t.screenText();
  for (int row = 3; row <= t.rows(); ++row) EXPECT_TRUE(rowIsBlank(t, row)) << t.screenText();
}

TEST(ProgramWindow, NoticeWhileTooSmallThenTheWholeScreenAgain) {
  PtyTerminal t;
  t.spawn(program());
  ASSERT_NO_FATAL_FAILURE(reachMenu(t));

  t.resize(20, 60);
  ASSERT_NO_FATAL_FAILURE(expectNotice(t));
  t.resize(25, 80);
  expectMenu(t);
  for (int row : {1, 2, 25}) EXPECT_TRUE(rowIsBlank(t, row)) << t.screenText();

  // The program goes on meanwhile: a key taken while the window is too small opens the table,
  // which shows whole once the window has room again.
  t.resize(20, 60);
  ASSERT_NO_FATAL_FAILURE(expectNotice(t));
  t.send("1");
  EXPECT_TRUE(t.waitForQuiet(milliseconds(300), kWait));
  ASSERT_NO_FATAL_FAILURE(expectNotice(t));
  t.resize(25, 80);
  expectShown(t, {{1, 20, "Π Ι Ν Α Κ Α Σ     Π Ρ Ο Π Α Ι Δ Ε Ι Α Σ", 5, 11},
                  {4, 1, " 1 x  1 =", 1, 11},
                  {4, 10, "   1 ", 4, 11},
                  {24, 65, " 10 x 10 =", 1, 11},
                  {24, 75, " 100 ", 4, 11}});

  // One row short is too small too; a bigger window shows the grid at the top left.
  t.resize(24, 80);
  ASSERT_NO_FATAL_FAILURE(expectNotice(t));
  t.resize(30, 100);
  expectShown(t, {{24, 65, " 10 x 10 =", 1, 11}, {24, 75, " 100 ", 4, 11}});
  EXPECT_TRUE(t.rowText(1, 81).find_first_not_of(' ') == std::string::npos) << t.screenText();
  for (int row = 26; row <= 30; ++row) EXPECT_TRUE(rowIsBlank(t, row)) << t.screenText();

  t.send(" ");
  expectMenu(t);
  t.send(keys::kCtrlBackslash);
  expectEndedAndRestored(t, 130);
}

}  // namespace
}  // namespace pp::e2e
