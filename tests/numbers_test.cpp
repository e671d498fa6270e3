// The number rules: the printed format, reading a number, and the whole-number rules.
#include <gtest/gtest.h>

#include <cmath>

#include "console/numbers.hpp"

namespace pp {
namespace {

TEST(NumberFormat, TableOfValues) {
  const Single onePointOne = 1.1f;
  const struct { Real value; const char* text; } cases[] = {
      {8, " 8 "},
      {-3, "-3 "},
      {100, " 100 "},
      {7.5L, " 7.5 "},
      {0.5L, " .5 "},
      {0.05L, " 5E-002 "},
      {1e20L, " 1E+020 "},
      {3 * static_cast<Real>(onePointOne), " 3.300000071525574 "},
      {0, " 0 "},
      {-7.5L, "-7.5 "},
      {4503599627370495.0L, " 4503599627370495 "},  // the largest whole number printed whole
      {4503599627370496.0L, " 4503599627370496 "},  // 16 digits, exponent 0
      {1e16L, " 1E+016 "},
      {static_cast<Real>(1e20f) * static_cast<Real>(1e20f), " 1.000000040081755E+040 "},
      {0.125L, " .125 "},
      {1234.5L, " 1234.5 "},
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << static_cast<double>(c.value);
}

TEST(NumberFormat, InfiniteOrUndefinedIsOverflow) {
  for (Real v : {static_cast<Real>(INFINITY), static_cast<Real>(NAN)}) {
    try {
      formatNumber(v);
      FAIL();
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code, kOverflow);
    }
  }
}

TEST(ParseNumber, TableOfTexts) {
  const struct { const char* text; Real value; } cases[] = {
      {"12X", 12},
      {"12E", 0},
      {"12E+", 0},
      {"12Ex", 0},
      {"1e3", 1000},
      {"1D2", 100},
      {"&H1F", 31},
      {"&h1f", 31},
      {"&HFFFF", -1},
      {"&H10000", 0},
      {"&H", 0},
      {"&O17", 15},
      {"&Q17", 15},
      {"&17", 15},
      {"&B101", 5},
      {".5", 0.5L},
      {"-.5", -0.5L},
      {"- 5", 0},
      {"1 2", 1},
      {"  \t\n7", 7},
      {"+4", 4},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {".", 0},
      {"3.5", 3.5L},
      {"1,5", 1},
      {"0000000000000000005", 0},   // 19 digits
      {"000000000000000005", 5},    // 18 digits
      {"123456789.1234567890", 0},  // 19 digits, counted across the point
      {"1E306", 1e306L},
      {"1E307", 0},                 // beyond the decimal exponent limit
      {"1.5E-306", 0},               // shifted to 15E-307: beyond the limit
      {"1E0000000000000000000000000000000005", 100000},  // leading zeros count as digits only when > 324
      {"1E325", 0},                 // exponent digits past 324
      {"100E-308", 0},
      {"1.5E306", 1.5e306L},
      // 18 digits all behind the point shift the exponent back by 18: the exponent digits may
      // reach 324, but not pass it.
      {".000000000000000001E324", 1e306L},
      {".000000000000000001E325", 0},
      {"1E-306", 1e-306L},
      {"1E-307", 0},
      {"&H8000", -32768},
      {"&HFFFF0", 0},  // above 65535
  };
  for (const auto& c : cases) {
    const Real got = parseNumber(c.text);
    if (c.value == 0) {
      EXPECT_EQ(got, 0) << c.text;
    } else {
      EXPECT_NEAR(static_cast<double>(got / c.value), 1.0, 1e-15) << c.text;
    }
  }
}

TEST(WholeNumbers, Rules) {
  const struct { Real x; int round; Real trunc, floor; } cases[] = {
      {2.5L, 2, 2, 2},   {3.5L, 4, 3, 3},   {-0.5L, 0, 0, -1}, {0.5L, 0, 0, 0},
      {1.5L, 2, 1, 1},   {-2.7L, -3, -2, -3}, {-2.5L, -2, -2, -3}, {32767, 32767, 32767, 32767},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roundInt(c.x), c.round) << static_cast<double>(c.x);
    EXPECT_EQ(truncInt(c.x), c.trunc) << static_cast<double>(c.x);
    EXPECT_EQ(floorInt(c.x), c.floor) << static_cast<double>(c.x);
  }
  for (Real bad : {32767.5L, -32769.0L, 1e10L}) EXPECT_THROW(roundInt(bad), RuntimeError);
}

TEST(Store, RoundsToSingleAndOverflowsBeyondIt) {
  EXPECT_EQ(store(1e20L), 1e20f);
  EXPECT_EQ(store(0.1L), 0.1f);
  EXPECT_EQ(store(-3.4e38L), -3.4e38f);
  for (Real big : {1e39L, -1e39L}) {
    try {
      store(big);
      FAIL();
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code, kOverflow);
    }
  }
  // What the player typed counts as 0 instead.
  EXPECT_EQ(storeTyped(parseNumber("1E39")), 0.0f);
  EXPECT_EQ(storeTyped(parseNumber("12")), 12.0f);
}

TEST(Texts, UpperAsciiAndLength) {
  EXPECT_EQ(upperAscii("abc xyz"), "ABC XYZ");
  const std::string greek = "\xE0\x98";  // small omega and small alpha in code page 737
  EXPECT_EQ(upperAscii(greek), greek);
  std::string t(kMaxText - 1, 'a');
  appendText(t, "b");
  EXPECT_EQ(t.size(), kMaxText);
  EXPECT_THROW(appendText(t, "c"), RuntimeError);
}

}  // namespace
}  // namespace pp
