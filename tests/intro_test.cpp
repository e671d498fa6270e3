// The intro animation: the digit rain and its edge cases, the band, the title letters and their
// pace, the credit line, the key that ends it; and the start-up sequence it opens.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "flow/flow.hpp"
#include "game/game.hpp"
#include "tests/support/harness.hpp"

namespace pp {
namespace {

using namespace test;  // the harness: Rig, the screen readers, attr, cp

// The generator's rule worked out on its own: the state is the bit pattern of the seed as a
// single, each draw makes it state * 134775813 + 1 mod 2^32 and gives (state div 2) / 2^31.
struct Generator {
  std::uint32_t state;
  // memcpy, not std::bit_cast: the tests also build with emscripten's libc++, which lacks it.
  explicit Generator(float seed) { std::memcpy(&state, &seed, sizeof state); }
  std::uint32_t next() { return state = state * 134775813u + 1u; }
  Real value() { return static_cast<Real>(next() >> 1) / 2147483648.0; }
  // 1 + floor(n * value), exactly, in whole numbers.
  int from1(int n) { return 1 + static_cast<int>((std::uint64_t(n) * (next() >> 1)) >> 31); }
};

struct Drop {
  int row, col, digit, colour;
};

// The 500 drops a seed gives: row, column, digit and colour, drawn in that order.
std::vector<Drop> Rain(float seed) {
  Generator g(seed);
  std::vector<Drop> drops;
  for (int i = 0; i < 500; ++i) {
    Drop d;
    d.row = g.from1(24);
    d.col = g.from1(79);
    d.digit = g.from1(9);
    d.colour = g.from1(30);
    drops.push_back(d);
  }
  return drops;
}

// The first whole-number seed whose rain passes the test.
template <typename Pred>
float SeedWhere(Pred pred) {
  for (int k = 1; k < 10000000; ++k)
    if (pred(Rain(static_cast<float>(k)))) return static_cast<float>(k);
  ADD_FAILURE() << "no seed found";
  return 0;
}

// True when a drop written at (row, col) lands clear of the band and of row 24 once the screen
// has scrolled by one row.
bool ClearAfterScroll(const Drop& d) {
  if (d.row < 2 || d.col > 75) return false;
  const int row = d.row - 1;
  return !(row >= 11 && row <= 13 && d.col + 2 >= 18 && d.col <= 67);
}

std::string Digit(const Drop& d) { return " " + std::to_string(d.digit) + " "; }

constexpr const char* kTitle[] = {"Π", "Ρ", "Ο", "Π", "Α", "Ι", "Δ", "Ε", "Ι", "Α"};

// How many title letters stand on row 12.
int LettersShown(const Screen& s) {
  int n = 0;
  for (int k = 0; k < 10; ++k) n += cells(s, 12, 23 + 4 * k, 1) == kTitle[k];
  return n;
}

TEST(Intro, BandTitleAndCreditLine) {
  Rig r;
  r.con.reseed(12345);
  r.host.pressAt(5000, keys::ch('x'));
  const Screen before = r.screen();
  const auto out = r.go([&] { IntroAnimation(r.con); });
  EXPECT_FALSE(out.error || out.stopped || out.exitStatus);

  std::string title = "     ";
  for (const char* letter : kTitle) title += std::string(letter) + "   ";
  title += "     ";  // columns 60 to 67
  EXPECT_EQ(cells(r.screen(), 11, 18, 50), std::string(50, ' '));
  EXPECT_EQ(cells(r.screen(), 12, 18, 50), title);
  EXPECT_EQ(cells(r.screen(), 13, 18, 50), std::string(50, ' '));
  for (int row = 11; row <= 13; ++row)
    EXPECT_TRUE(test::allAttr(r.screen(), row, 18, 50, attr(15, 0)));

  EXPECT_EQ(cells(r.screen(), 24, 48, 31), "  Από τον Ψηφιοπλαστουργίδη    ");
  EXPECT_TRUE(test::allAttr(r.screen(), 24, 48, 31, attr(15, 0)));
  for (int col = 1; col <= 80; ++col)
    EXPECT_EQ(r.screen().at(25, col), before.at(25, col));  // never written

  // Four draws for each of the 500 drops: the next draw is the generator's 2001st.
  Generator g(12345);
  for (int i = 0; i < 2000; ++i) g.next();
  EXPECT_EQ(r.con.random01(), g.value());
}

TEST(Intro, TitleLettersComeTwoTicksApart) {
  // From a tick boundary every pause lasts two whole ticks; from inside a tick the first pause
  // ends at the second tick boundary, up to one tick early.
  for (Steps start : {Steps{0}, Steps{1000 * 32 + 20}}) {
    Rig r(start);
    r.con.reseed(7);
    r.host.pressAt(start + 5000, keys::ch('x'));
    std::vector<Steps> letterAt;  // when each letter was first seen
    std::optional<Steps> creditAt;
    r.host.stopWhen([&] {
      const int n = LettersShown(r.screen());
      while (static_cast<int>(letterAt.size()) < n) letterAt.push_back(r.host.time());
      if (!creditAt && cells(r.screen(), 24, 50, 3) == "Από") creditAt = r.host.time();
      return false;
    });
    r.go([&] { IntroAnimation(r.con); });
    const Steps tick = start / 32;
    ASSERT_EQ(letterAt.size(), 10u);
    EXPECT_EQ(letterAt[0], start);  // right after the band: the rain takes no time
    for (int k = 1; k < 10; ++k) EXPECT_EQ(letterAt[k], (tick + 2 * k) * 32) << k;
    ASSERT_TRUE(creditAt);
    EXPECT_EQ(*creditAt, (tick + 20) * 32);  // one pause after the last letter
    EXPECT_EQ(r.host.time(), start + 5000);  // then the wait for the key
  }
}

TEST(Intro, DropsAtTheEndOfRow24ScrollTheScreen) {
  for (int column : {79, 78}) {
    SCOPED_TRACE(column);
    // The last drop at (24, column), not in the credit line's colour, and the one before it
    // where the scroll's move is plain to see.
    const float seed = SeedWhere([&](const std::vector<Drop>& d) {
      return d[499].row == 24 && d[499].col == column && d[499].colour != 15 &&
             ClearAfterScroll(d[498]);
    });
    const std::vector<Drop> drops = Rain(seed);
    const Drop& last = drops[499];
    const Drop& before = drops[498];
    Rig r;
    r.con.reseed(seed);
    r.host.press(keys::ch('x'));
    r.go([&] { IntroAnimation(r.con); });
    const Screen& s = r.screen();
    const std::uint8_t fill = attr(last.colour, 0);  // the row the scroll brings in

    // Everything moved up one row, the drop before the last included.
    EXPECT_EQ(cells(s, before.row - 1, before.col, 3), Digit(before));
    EXPECT_TRUE(test::allAttr(s, before.row - 1, before.col, 3, attr(before.colour, 0)));
    if (column == 79) {
      // It did not fit: the new row 24 takes it at columns 1 to 3.
      EXPECT_EQ(cells(s, 24, 1, 3), Digit(last));
      EXPECT_TRUE(test::allAttr(s, 24, 1, 3, fill));
      EXPECT_EQ(cells(s, 24, 4, 44), std::string(44, ' '));
      EXPECT_TRUE(test::allAttr(s, 24, 4, 44, fill));
    } else {
      // Written at columns 78 to 80, then moved up with the rest.
      EXPECT_EQ(cells(s, 23, 78, 3), Digit(last));
      EXPECT_TRUE(test::allAttr(s, 23, 78, 3, fill));
      EXPECT_EQ(cells(s, 24, 1, 47), std::string(47, ' '));
      EXPECT_TRUE(test::allAttr(s, 24, 1, 47, fill));
    }
    // The credit line blanks columns 48 to 78 only.
    EXPECT_EQ(cells(s, 24, 79, 2), "  ");
    EXPECT_TRUE(test::allAttr(s, 24, 79, 2, fill));
    EXPECT_EQ(rowText(s, 25), "");
  }
}

TEST(Intro, KeysDuringTheRain) {
  const struct {
    std::vector<KeyPress> keys;
    Text name;
  } cases[] = {
      // The first key ends the wait; the second is the name entry's first typed key.
      {{keys::ch('x'), keys::ch('b'), keys::kEnter}, "B"},
      // An extended key is taken whole: its scan code is not left behind for the name.
      {{keys::kLeft, keys::kEnter}, ""},
      {{keys::kF1, keys::kEnter}, ""},
  };
  for (const auto& c : cases) {
    Rig r;
    r.con.reseed(99);
    for (KeyPress k : c.keys) r.host.pressAt(0, k);
    r.go([&] { IntroAnimation(r.con); });
    EXPECT_EQ(r.host.time(), 640u);  // ten pauses of two ticks, and no wait for the key
    const auto out = r.go([&] { NameEntry(r.con, r.run); });
    EXPECT_FALSE(out.error || out.stopped);
    EXPECT_EQ(r.run.playerName, c.name);
  }
}

// ---- Start-up -----------------------------------------------------------------------------

TEST(StartUp, ClearTrapReseedIntroNameMenu) {
  // A start time whose clock reading seeds a rain with a last drop that stays in view.
  const auto seedAt = [](Steps tick) {
    return static_cast<float>(static_cast<Real>(tick % 1573040) * kSecondsPerTick);
  };
  Steps tick = 500000;
  for (;; ++tick) {
    const Drop d = Rain(seedAt(tick))[499];
    if (d.row <= 23 && d.col <= 77 &&
        !(d.row >= 11 && d.row <= 13 && d.col + 2 >= 18 && d.col <= 67))
      break;
  }
  const Drop last = Rain(seedAt(tick))[499];

  Rig r(tick * 32 + 5);
  r.host.pressAt(r.host.time() + 1000, keys::ch('x'));
  r.host.typeAt(r.host.time() + 2000, "nikos");
  r.host.pressAt(r.host.time() + 3000, keys::kEnter);
  // What each wait shows: the intro, the name entry, the menu, in this order and once each.
  std::vector<std::string> phases;
  r.host.stopWhen([&] {
    const Screen& s = r.screen();
    std::string phase = LettersShown(s) > 0                             ? "intro"
                        : cells(s, 5, 20, 13) == "Πως σε λένε ;"        ? "name"
                        : cells(s, 7, 30, 20) == "Τι θέλεις να κάνεις " ? "menu"
                                                                        : "other";
    if (phase == "intro" && phases.empty()) {
      EXPECT_EQ(cells(s, last.row, last.col, 3), Digit(last));  // seeded from the clock
      EXPECT_TRUE(test::allAttr(s, last.row, last.col, 3, attr(last.colour, 0)));
    }
    if (phases.empty() || phases.back() != phase) phases.push_back(phase);
    return false;
  });
  const auto out = r.go([&] { StartUp(r.con, r.run, GameActivities()); });
  EXPECT_EQ(out.stopped, StopRun::kScriptExhausted);  // at the menu's wait for a key
  EXPECT_EQ(phases, (std::vector<std::string>{"intro", "name", "menu"}));
  EXPECT_EQ(cells(r.screen(), 7, 30, 26), "Τι θέλεις να κάνεις NIKOS;");
}

}  // namespace
}  // namespace pp
