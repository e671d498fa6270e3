// The name entry: the prompt and its field, Backspace, extended and control keys, the long
// names that outgrow the field, the upper-cased name in the menu, and the name too long to hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "flow/flow.hpp"
#include "game/game.hpp"
#include "tests/support/harness.hpp"

namespace pp {
namespace {

using namespace test;  // the harness: Rig, the screen readers, attr, cp

// Keeps the screen as it showed at step `at`: as the last wait at or before it left it.
struct ScreenAt {
  std::optional<Screen> seen;
  ScreenAt(Rig& r, Steps at) {
    r.host.stopWhen([this, &r, at] {
      if (r.host.time() <= at) seen = r.screen();
      return false;
    });
  }
};

// `n` Latin letters, a to z over and over.
std::string Letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST(NameEntry, EnterAtOnceGivesAnEmptyName) {
  Rig r;
  const int lastLine = r.screen().cursorLast;
  r.host.press(keys::kEnter);
  EXPECT_FALSE(r.go([&] { NameEntry(r.con, r.run); }).error);
  EXPECT_EQ(r.run.playerName, "");
  // The screen is left cleared in blue on cyan.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(rowText(r.screen(), row), "");
    EXPECT_TRUE(test::allAttr(r.screen(), row, 1, 80, attr(1, 11)));
  }
  EXPECT_EQ(r.screen().row, 1);
  EXPECT_EQ(r.screen().col, 1);
  // Hidden, with its shape's first line moved to the top and the last one kept.
  EXPECT_FALSE(r.screen().cursorVisible);
  EXPECT_EQ(r.screen().cursorFirst, 0);
  EXPECT_EQ(r.screen().cursorLast, lastLine);
  r.go([&] { MainMenu(r.con, r.run, GameActivities()); });
  EXPECT_EQ(rowText(r.screen(), 7), std::string(29, ' ') + "Τι θέλεις να κάνεις ;");
}

TEST(NameEntry, TypedInLowerCaseShownInCapitalsInTheMenu) {
  Rig r;
  r.host.typeAt(0, "nikos");
  r.host.pressAt(320, keys::kEnter);
  ScreenAt typing(r, 100);
  r.go([&] { NameEntry(r.con, r.run); });
  ASSERT_TRUE(typing.seen);
  const Screen& s = *typing.seen;
  EXPECT_EQ(cells(s, 5, 20, 20), "Πως σε λένε ;  nikos");
  EXPECT_TRUE(test::allAttr(s, 5, 20, 20, attr(1, 11)));
  EXPECT_EQ(s.row, 5);  // back at the field after every rewrite
  EXPECT_EQ(s.col, 35);
  EXPECT_FALSE(s.cursorVisible);
  EXPECT_EQ(r.run.playerName, "NIKOS");
  r.go([&] { MainMenu(r.con, r.run, GameActivities()); });
  EXPECT_EQ(cells(r.screen(), 7, 30, 26), "Τι θέλεις να κάνεις NIKOS;");
}

TEST(NameEntry, KeysAndTheNameTheyGive) {
  using namespace keys;
  const KeyPress kTab{9, 15};
  const struct {
    std::vector<KeyPress> keys;
    const char* field;
    Text name;
  } cases[] = {
      // Backspace on an empty name removes nothing and appends nothing.
      {{kBackspace, ch('a'), kBackspace, kBackspace, ch('b')}, "b", "B"},
      // An extended key appends code 0 (a blank cell) and its scan code; two Backspaces undo it.
      {{ch('a'), ch('b'), kLeft}, "ab K", std::string("AB\0K", 4)},
      {{ch('a'), ch('b'), kLeft, kBackspace}, "ab", std::string("AB\0", 3)},
      {{ch('a'), ch('b'), kLeft, kBackspace, kBackspace}, "ab", "AB"},
      {{kRight, kUp, kDown}, " M H P", std::string("\0M\0H\0P", 6)},
      // Control characters are kept and printed by the print rules: Esc shows its arrow, Tab
      // moves to the next tab stop (column 41).
      {{ch('a'), kEsc, kTab, ch('b')}, "a←    b", "A\x1b\tB"},
      // Greek letters keep their case.
      {{KeyPress{0x98, 0}, KeyPress{0x99, 0}, KeyPress{0x82, 0}, ch('x')}, "αβΓx", cp("αβΓX")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    Rig r;
    for (KeyPress k : c.keys) r.host.pressAt(0, k);
    r.host.pressAt(64, kEnter);
    ScreenAt typed(r, 32);
    r.go([&] { NameEntry(r.con, r.run); });
    ASSERT_TRUE(typed.seen);
    // Twelve cells of the field: what the name leaves free there stays blank.
    const std::string field = c.field;
    const auto shown =
        std::count_if(field.begin(), field.end(), [](char b) { return (b & 0xC0) != 0x80; });
    EXPECT_EQ(cells(*typed.seen, 5, 35, 12), field + std::string(12 - shown, ' '));
    EXPECT_EQ(r.run.playerName, c.name);
  }
}

TEST(NameEntry, BackspaceBlanksOnlyTheFirstTwelveColumns) {
  for (int length : {12, 13, 30, 46}) {
    SCOPED_TRACE(length);
    Rig r;
    const std::string name = Letters(length);
    r.host.typeAt(0, name);
    r.host.pressAt(0, keys::kBackspace);
    r.host.pressAt(64, keys::kEnter);
    ScreenAt after(r, 32);
    r.go([&] { NameEntry(r.con, r.run); });
    const std::string removed = length <= 12 ? " " : name.substr(length - 1);
    EXPECT_EQ(cells(*after.seen, 5, 35, length), name.substr(0, length - 1) + removed);
    EXPECT_EQ(r.run.playerName, upperAscii(name.substr(0, length - 1)));
  }
}

TEST(NameEntry, LongNamesStartOnRow6) {
  for (int length : {47, 100}) {
    SCOPED_TRACE(length);
    Rig r;
    const std::string name = Letters(length);
    r.host.typeAt(0, name);
    r.host.pressAt(64, keys::kEnter);
    ScreenAt typed(r, 32);
    r.go([&] { NameEntry(r.con, r.run); });
    const Screen& s = *typed.seen;
    EXPECT_EQ(cells(s, 5, 35, 46), name.substr(0, 46));  // as the last rewrite that fitted left it
    EXPECT_EQ(rowText(s, 6), name.substr(0, 80));
    EXPECT_EQ(rowText(s, 7), length > 80 ? name.substr(80) : "");
    EXPECT_EQ(s.row, 5);
    EXPECT_EQ(s.col, 35);
    EXPECT_EQ(r.run.playerName.size(), static_cast<std::size_t>(length));
  }
}

TEST(NameEntry, ABellInTheNameFillsTheToneQueueAtOnce) {
  // The field is rewritten on every pass, and each rewrite of a name that holds code 7 beeps.
  // A pass that beeped does not sleep till the next tick: the 32 places of the tone queue fill
  // at once, and from then on each rewrite waits for room, one a beep (144 steps).
  Rig r;
  r.host.press(KeyPress{7, 0});
  r.host.pressAt(1200, keys::kEnter);
  const auto& log = r.host.speakerLog();
  const auto count = [&](const std::function<bool(const SpeakerEvent&)>& which) {
    return std::count_if(log.begin(), log.end(), which);
  };
  std::optional<long> waiting;  // entries queued behind the sounding one, after a second
  r.host.stopWhen([&] {
    if (!waiting && r.host.time() >= 583)
      waiting = count([&](const SpeakerEvent& e) { return e.start > r.host.time(); });
    return false;
  });
  r.go([&] { NameEntry(r.con, r.run); });
  EXPECT_EQ(waiting, 32);
  // 33 at once (one sounding), then one as each of ten beeps ends: the last rewrite, after the
  // poll that read the Enter at step 1296, got its room at step 1440.
  EXPECT_EQ(count([](const SpeakerEvent& e) { return e.divisor == 1492; }), 43);
  EXPECT_EQ(r.host.time(), 1440u);
  EXPECT_EQ(r.run.playerName, "\a");
}

TEST(NameEntry, ANameTooLongToHoldEndsOnTheFarewell) {
  // Alt+A appends two characters, code 0 and its scan code 30 (cursor up), so the 16384th one
  // brings the 32768th character, one too many; printed, they never scroll and stay cheap. The
  // type-ahead takes 4096 keys at a time, so they come in batches a tick apart.
  const KeyPress altA{0, 30};
  Rig r;
  for (int i = 0; i < 16384; ++i) r.host.pressAt(Steps(i / 4096) * 32, altA);
  r.host.pressAt(5 * 32, keys::kEnter);
  bool farewell = false;
  const auto out = r.go([&] {
    r.con.run([&] {
      r.con.errorTrap([&] {
        farewell = true;
        FarewellScreen(r.con, r.run);
      });
      NameEntry(r.con, r.run);
    });
  });
  EXPECT_EQ(out.exitStatus, kExitFarewell);
  EXPECT_TRUE(farewell);
  EXPECT_EQ(r.run.playerName, "");  // the error came before the name was stored
}

}  // namespace
}  // namespace pp
