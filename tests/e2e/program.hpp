// Driving the real program in the pty terminal: starting it, getting past the opening, and
// comparing what the terminal shows with texts in the program's own colour numbers.
//
// Colours are given as the program's palette numbers (foreground 0 to 31, 16 and above
// blinking; background 0 to 15) and turned into the terminal colours the host must send through
// the host's own mapping, so that these tests check placement and colour choice, not the table
// of nearest xterm colours (that has tests of its own).
#pragma once

#include <gtest/gtest.h>
#include <locale.h>

#include <sstream>
#include <string>
#include <vector>

#include "hosts/terminal/colours.hpp"
#include "pty/pty_terminal.hpp"
#include "pty/slowness.hpp"

namespace pp::e2e {

// Generous, and more so for a sanitized build and on a busy machine (pty/slowness.hpp): nothing
// here waits this long when all is well.
inline const milliseconds kWait = scaled(milliseconds(5000));

// ---- Colours
// -------------------------------------------------------------------------------------

inline terminal::TermColours onTerminal(int fg, int bg) {
  return terminal::termColours(fg & 15, bg & 7, terminal::Depth::k256);
}
inline Color terminalFg(int fg, int bg) { return Color::indexed(onTerminal(fg, bg).fg); }
inline Color terminalBg(int bg) { return Color::indexed(onTerminal(0, bg).bg); }

// ---- What the screen should show
// -----------------------------------------------------------------

// A text at a place, in foreground `fg` on background `bg` (palette numbers). A blank cell
// shows no foreground, so only its background is compared.
struct Shown {
  int row, col;
  std::string text;  // UTF-8, one character per cell
  int fg, bg;
};

inline std::vector<std::string> utf8Characters(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.emplace_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// Empty when the terminal shows `want`; otherwise what differs, first cell first.
inline std::string difference(const PtyTerminal& t, const Shown& want) {
  const auto chars = utf8Characters(want.text);
  const Color bg = terminalBg(want.bg), fg = terminalFg(want.fg, want.bg);
  const bool blink = want.fg >= 16;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const int col = want.col + static_cast<int>(i);
    const Cell c = t.cell(want.row, col);
    std::string where = "row " + std::to_string(want.row) + " col " + std::to_string(col) + ": ";
    if (c.text != chars[i])
      return where + "'" + c.text + "' where '" + chars[i] + "' belongs; the row reads '" +
             t.rowText(want.row) + "'";
    std::ostringstream os;
    if (c.bg != bg) {
      os << where << "background " << c.bg << ", not " << bg;
      return os.str();
    }
    if (chars[i] == " ") continue;
    if (c.fg != fg) {
      os << where << "foreground " << c.fg << ", not " << fg;
      return os.str();
    }
    if (c.blink != blink) return where + (blink ? "not blinking" : "blinking");
    if (c.bold || c.reverse) return where + "bold or reverse";
  }
  return {};
}

// Waits until every text shows, then reports each one that does not.
inline void expectShown(PtyTerminal& t, const std::vector<Shown>& want,
                        milliseconds timeout = kWait) {
  t.waitFor(
      [&] {
        for (const Shown& s : want)
          if (!difference(t, s).empty()) return false;
        return true;
      },
      timeout);
  for (const Shown& s : want) EXPECT_EQ(difference(t, s), "") << t.screenText();
}

inline bool rowIsBlank(const PtyTerminal& t, int row) {
  return t.rowText(row) == std::string(static_cast<std::size_t>(t.cols()), ' ');
}

// ---- Starting the program
// ------------------------------------------------------------------------

// The program with `args` (no sound device needed: muted unless the caller says otherwise),
// its standard error kept apart so a test can read it.
inline SpawnOptions program(std::vector<std::string> args = {"--mute"},
                            std::vector<std::string> env = {}) {
  SpawnOptions o;
  o.argv = {PP_BINARY};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  // The program's messages in English whatever the developer's language, unless `env` says.
  o.env = {"LANGUAGE", "LC_MESSAGES=C.UTF-8"};
  o.env.insert(o.env.end(), env.begin(), env.end());
  o.separateStderr = true;
  return o;
}

// Every variable that chooses the messages' language, removed, then `env` applied.
inline std::vector<std::string> localeEnv(std::vector<std::string> env) {
  std::vector<std::string> all{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG"};
  all.insert(all.end(), env.begin(), env.end());
  return all;
}

// The tests of the Greek messages need the Greek locale itself; ./build.sh test makes it where
// it is missing.
inline void requireGreekLocale() {
  const locale_t greek = newlocale(LC_ALL_MASK, "el_GR.UTF-8", nullptr);
  ASSERT_NE(greek, nullptr) << "the locale el_GR.UTF-8 is not installed here; make it with: "
                               "localedef -i el_GR -f UTF-8 el_GR.UTF-8 (./build.sh test does)";
  freelocale(greek);
}

// ---- The opening and the menu
// --------------------------------------------------------------------

inline const std::string kCredit = "Από τον Ψηφιοπλαστουργίδη";
inline const std::string kNamePrompt = "Πως σε λένε ;  ";

// The menu with `name` in its first line, as the menu's table gives it (background 8).
inline std::vector<Shown> menuLines(const std::string& name) {
  return {
      {7, 30, "Τι θέλεις να κάνεις " + name + ";", 4, 8},
      {10, 20, "1/.       Nα δεις τον Πίνακα της Προπαίδειας ;", 1, 8},
      {12, 20, "2/.       Να δεις την Κλίμακα της Προπαίδειας ;", 14, 8},
      {14, 20, "3/.       Να σου κάνω ερωτήσεις ;", 6, 8},
      {16, 20, "4/.       Να μου κάνεις ερωτήσεις ;", 3, 8},
      {18, 20, "0/.       Να βγείς από το πρόγραμμα ;", 2, 8},
      {21, 30, "Διάλεξε ....", 20, 8},
  };
}

// Waits for the end of the intro (the credit line) and presses a key.
inline void passIntro(PtyTerminal& t) {
  ASSERT_TRUE(t.waitForText(24, 50, kCredit, kWait)) << t.screenText();
  t.send(" ");
}

// From the start to the menu: past the intro, `typed` as the name, Enter; waits for the menu
// with `shownName` in its first line.
inline void reachMenu(PtyTerminal& t, const std::string& typed = "nikos",
                      const std::string& shownName = "NIKOS") {
  ASSERT_NO_FATAL_FAILURE(passIntro(t));
  ASSERT_TRUE(t.waitForText(5, 20, kNamePrompt, kWait)) << t.screenText();
  t.send(typed);
  t.send(keys::kEnter);
  ASSERT_TRUE(t.waitForText(7, 30, "Τι θέλεις να κάνεις " + shownName + ";", kWait))
      << t.screenText();
  ASSERT_TRUE(t.waitForText(21, 30, "Διάλεξε ....", kWait)) << t.screenText();
}

// Presses a menu key and waits for the activity's first text.
inline void choose(PtyTerminal& t, std::string_view key, int row, int col, std::string_view text) {
  t.send(key);
  ASSERT_TRUE(t.waitForText(row, col, text, kWait)) << t.screenText();
}

// Back at a freshly drawn menu.
inline void expectMenu(PtyTerminal& t, const std::string& name = "NIKOS") {
  expectShown(t, menuLines(name));
}

// ---- The end
// -------------------------------------------------------------------------------------

// The program has ended with `code`, and the terminal is as it was before it started: the
// alternate screen left, the cursor shown, the modes restored, nothing left on the main screen.
inline void expectEndedAndRestored(PtyTerminal& t, int code,
                                   milliseconds timeout = scaled(milliseconds(10000))) {
  const auto status = t.waitExit(timeout);
  ASSERT_TRUE(status) << "still running\n" << t.screenText();
  EXPECT_EQ(*status, (ExitStatus{true, code, 0}));
  EXPECT_FALSE(t.altScreen());
  EXPECT_TRUE(t.cursor().visible);
  ASSERT_TRUE(t.termiosAfter());
  EXPECT_TRUE(sameTermios(t.termiosBefore(), *t.termiosAfter()))
      << termiosDifference(t.termiosBefore(), *t.termiosAfter());
  for (int row = 1; row <= t.rows(); ++row)
    EXPECT_TRUE(rowIsBlank(t, row)) << "the main screen, row " << row << ": " << t.rowText(row);
}

}  // namespace pp::e2e
