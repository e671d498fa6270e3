// The number rules: the printed format, reading a number, and the whole-number rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "console/numbers.hpp"

namespace pp {
namespace {

TEST(NumberFormat, TableOfValues) {
  const Single onePointOne = 1.1f;
  const struct {
    Real value;
    const char* text;
  } cases[] = {
      {8, " 8 "},
      {-3, "-3 "},
      {100, " 100 "},
      {7.5, " 7.5 "},
      {0.5, " .5 "},
      {0.05, " 5E-002 "},
      {1e20, " 1E+020 "},
      {3 * static_cast<Real>(onePointOne), " 3.300000071525574 "},
      {0, " 0 "},
      {-7.5, "-7.5 "},
      {4503599627370495.0, " 4503599627370495 "},  // the largest whole number printed whole
      {4503599627370496.0, " 4503599627370496 "},  // 16 digits, exponent 0
      {1e16, " 1E+016 "},
      {static_cast<Real>(1e20f) * static_cast<Real>(1e20f), " 1.000000040081755E+040 "},
      {0.125, " .125 "},
      {1234.5, " 1234.5 "},
      // Ties at the 17th digit go to an even 16th, also when that carries into a new digit.
      {1234567890123456.5, " 1234567890123456 "},
      {1234567890123457.5, " 1234567890123458 "},
      {Real(10000000000000005u), " 1E+016 "},
      {Real(10000000000000015u), " 1.000000000000002E+016 "},
      {Real(19999999999999999u) / 2, " 1E+016 "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatNumber(c.value), c.text) << static_cast<double>(c.value);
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
  const struct {
    const char* text;
    Real value;
  } cases[] = {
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
      {".5", 0.5},
      {"-.5", -0.5},
      {"- 5", 0},
      {"1 2", 1},
      {"  \t\n7", 7},
      {"+4", 4},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {".", 0},
      {"3.5", 3.5},
      {"1,5", 1},
      {"0000000000000000005", 0},   // 19 digits
      {"000000000000000005", 5},    // 18 digits
      {"123456789.1234567890", 0},  // 19 digits, counted across the point
      {"1E306", 1e306},
      {"1E307", 0},     // beyond the decimal exponent limit
      {"1.5E-306", 0},  // shifted to 15E-307: beyond the limit
      // Leading zeros of the exponent do not count against its limit.
      {"1E0000000000000000000000000000000005", 100000},
      {"1E325", 0},  // exponent digits past 324
      {"100E-308", 0},
      {"1.5E306", 1.5e306},
      // 18 digits all behind the point shift the exponent back by 18: the exponent digits may
      // reach 324, but not pass it.
      {".000000000000000001E324", 1e306},
      {".000000000000000001E325", 0},
      {"1E-306", 1e-306},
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
  const struct {
    Real x;
    int round;
    Real trunc, floor;
  } cases[] = {
      {2.5, 2, 2, 2}, {3.5, 4, 3, 3},     {-0.5, 0, 0, -1},   {0.5, 0, 0, 0},
      {1.5, 2, 1, 1}, {-2.7, -3, -2, -3}, {-2.5, -2, -2, -3}, {32767, 32767, 32767, 32767},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roundInt(c.x), c.round) << static_cast<double>(c.x);
    EXPECT_EQ(truncInt(c.x), c.trunc) << static_cast<double>(c.x);
    EXPECT_EQ(floorInt(c.x), c.floor) << static_cast<double>(c.x);
  }
  for (Real bad : {32767.5, -32769.0, 1e10}) EXPECT_THROW(roundInt(bad), RuntimeError);
}

TEST(Store, RoundsToSingleAndOverflowsBeyondIt) {
  EXPECT_EQ(store(1e20), 1e20f);
  EXPECT_EQ(store(0.1), 0.1f);
  EXPECT_EQ(store(-3.4e38), -3.4e38f);
  for (Real big : {1e39, -1e39}) {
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

TEST(Store, TypedNumbersNearAHalfwayPointStoreAsWithA64BitMantissa) {
  // Each lies just beside the halfway point between two singles, closer than the 64-bit
  // mantissa resolves: it reads as the halfway point itself, which goes to the even single. A
  // wider working type would keep it on its own side and store the other neighbour.
  EXPECT_EQ(store(parseNumber(".366759374737739563")), 0x1.778fc4p-2f);
  EXPECT_EQ(store(parseNumber("1.44264991395175457D-2")), 0x1.d8ba4p-7f);
  // A whole number halfway between two singles goes to the even one.
  EXPECT_EQ(store(parseNumber("16777217")), 16777216.0f);
  EXPECT_EQ(store(parseNumber("16777219")), 16777220.0f);
}

// The working type rounds each operation once, to 64 bits: also a difference of operands whose
// exponents lie just past the mantissa's reach (a step some software types round twice).
TEST(Arithmetic, DifferenceOfFarApartOperandsRoundsOnce) {
  const Real odd = binaryReal((std::uint64_t{1} << 63) + 1, 0);  // 2^63 + 1, the last bit set
  const Real twoTo63 = binaryReal(1, 63);
  const Real quarterAndABit = binaryReal((std::uint64_t{1} << 63) + 5, -65);  // above 1/4
  EXPECT_EQ(odd - quarterAndABit, odd);
  EXPECT_EQ(-quarterAndABit + odd, odd);
  // Below a power of two the places are halved: the result is the number just below it ...
  EXPECT_EQ(twoTo63 - quarterAndABit, twoTo63 - 0.5);
  // ... unless the difference is the tie, which goes to the even power of two.
  EXPECT_EQ(twoTo63 - 0.25, twoTo63);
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
