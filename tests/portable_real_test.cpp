// The portable working type against the x87 itself: where long double is the x87 extended
// format, every operation, comparison and conversion must give the hardware's bits.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "console/native_real.hpp"
#include "console/portable_real.hpp"
#include "tests/real_bits.hpp"

namespace pp {
namespace {

#if PP_LONG_DOUBLE_IS_X87

using POps = RealOps<PortableReal>;
using NOps = RealOps<long double>;

// ---- Both kinds of number as one value --------------------------------------------------------

// Read from the 80 bits in memory: the mantissa with its explicit top bit, then 15 bits of
// biased exponent and the sign (x86 is little-endian).
Bits bitsOf(long double x) {
  std::uint64_t m = 0;
  std::uint16_t se = 0;
  std::memcpy(&m, &x, 8);
  std::memcpy(&se, reinterpret_cast<const char*>(&x) + 8, 2);
  const bool negative = (se & 0x8000) != 0;
  const int biased = se & 0x7fff;
  if (biased == 0x7fff) {
    if ((m << 1) != 0) return {Bits::kNan, false, 0, 0};
    return {Bits::kInfinite, negative, 0, 0};
  }
  if (m == 0) return {Bits::kZero, negative, 0, 0};
  if (biased == 0) {  // a small number: m x 2^-16445, m below 2^63
    const int s = std::countl_zero(m);
    return {Bits::kFinite, negative, m << s, -16382 - s};
  }
  return {Bits::kFinite, negative, m, biased - 16383};
}

Bits bitsOf(const PortableReal& x) {
  if (x.isNan()) return {Bits::kNan, false, 0, 0};
  if (x.isInf()) return {Bits::kInfinite, x.negative(), 0, 0};
  if (x.isZero()) return {Bits::kZero, x.negative(), 0, 0};
  return {Bits::kFinite, x.negative(), x.mantissa(), x.exponent()};
}

std::string show(const Bits& b) {
  static const char* const kKinds[] = {"0", "", "inf", "nan"};
  char buf[80];
  std::snprintf(buf, sizeof buf, "%s%s%016llx*2^%d", b.negative ? "-" : "+", kKinds[b.kind],
                static_cast<unsigned long long>(b.mantissa), b.exponent - 63);
  return buf;
}

// The same value as a software number, made from the bits.
PortableReal soft(long double x) {
  const Bits b = bitsOf(x);
  PortableReal s;
  switch (b.kind) {
    case Bits::kNan: return PortableReal::nan();
    case Bits::kInfinite: return PortableReal::infinity(b.negative);
    case Bits::kFinite: s = PortableReal::fromBinary(b.mantissa, b.exponent - 63); break;
    case Bits::kZero: break;
  }
  return b.negative ? -s : s;
}

long double twoTo(int e) { return std::ldexp(1.0L, e); }

// Every operation and comparison on one pair, in both kinds; the first difference, or "".
std::string differenceOn(long double x, long double y) {
  const PortableReal a = soft(x), b = soft(y);
  const long double n[4] = {x + y, x - y, x * y, x / y};
  const PortableReal s[4] = {a + b, a - b, a * b, a / b};
  for (int k = 0; k < 4; ++k) {
    if (bitsOf(n[k]) != bitsOf(s[k]))
      return show(bitsOf(x)) + " " + "+-*/"[k] + " " + show(bitsOf(y)) + ": x87 " +
             show(bitsOf(n[k])) + ", soft " + show(bitsOf(s[k]));
  }
  const bool nc[6] = {x == y, x != y, x<y, x <= y, x> y, x >= y};
  const bool sc[6] = {a == b, a != b, a<b, a <= b, a> b, a >= b};
  for (int k = 0; k < 6; ++k) {
    if (nc[k] != sc[k])
      return show(bitsOf(x)) + " compared with " + show(bitsOf(y)) + ": comparison " +
             std::to_string(k) + " differs";
  }
  return "";
}

// ---- The hard cases ---------------------------------------------------------------------------

TEST(PortableReal, HardCasesGiveTheX87Bits) {
  const long double one = 1, ulp = twoTo(-63), halfUlp = twoTo(-64);
  const long double inf = INFINITY, nan = NAN;
  const long double tenth = one / 10, fifth = one / 5;  // as the program reads 0.1 and 0.2
  const long double largest = LDBL_MAX, smallestNormal = LDBL_MIN, smallest = LDBL_TRUE_MIN;
  const long double largestSmall = LDBL_MIN - LDBL_TRUE_MIN;
  const long double allOnes = 18446744073709551615.0L;  // 2^64 - 1: 64 ones
  struct Pair {
    long double x, y;
  };
  const std::vector<Pair> pairs = {
      // Halves of the last place: to even, down and up, and just off them.
      {one, halfUlp},
      {one + ulp, halfUlp},
      {one + 2 * ulp, halfUlp},
      {one, halfUlp + twoTo(-126)},
      {one, halfUlp - twoTo(-127)},
      {one, -halfUlp / 2},
      {allOnes, 0.5L},
      {allOnes, 1.5L},
      {9223372036854775808.0L, 0.5L},  // 2^63 + 1/2
      {9223372036854775809.0L, 0.5L},  // 2^63 + 1 + 1/2
      {twoTo(64), -0.5L},              // below a power of two the places halve
      {twoTo(64), -0.25L},
      {twoTo(64), -twoTo(-3)},
      {twoTo(64) + 2, -twoTo(-66)},  // exponents 65 apart, odd and even
      {twoTo(64) + 4, -twoTo(-1) - twoTo(-60)},
      {twoTo(63) + 1, -twoTo(-2) - twoTo(-65)},
      {twoTo(64), -twoTo(-1) - twoTo(-64)},  // 65 apart, a bit beyond the 128 held: below half
      {twoTo(64), twoTo(-1) + twoTo(-64)},
      // The edges of the range: the largest and smallest numbers, overflow and underflow.
      {largest, largest},
      {largest, -largest},
      {largest, twoTo(16383 - 64)},  // half the last place of the largest: up, to infinity
      {largest, twoTo(16383 - 65)},
      {largest, 2},
      {largest, 0.5L},
      {largest, one + ulp},
      {smallestNormal, 2},
      {smallestNormal, 0.5L},
      {smallestNormal, smallestNormal},
      {smallestNormal, -smallest},
      {smallestNormal, one - halfUlp},
      {smallestNormal, one + ulp},
      {largestSmall, smallest},
      {largestSmall, 2},
      {largestSmall, 0.5L},
      {smallest, 2},
      {smallest, 0.5L},  // half the smallest: a tie, to 0
      {smallest, 0.75L},
      {smallest, 1.5L},
      {smallest, 0.4999999999L},
      {smallest, smallest},
      {smallest, -smallest},
      {smallest, largest},
      {smallest * 3, 2},
      {smallest * 3, 4},
      {twoTo(-16382) * 1.75L, 1.0L / 3},
      {twoTo(-8000), twoTo(-8500)},
      {twoTo(8000), twoTo(8500)},
      {twoTo(-8191), twoTo(-8254)},  // the product is the smallest number exactly
      {twoTo(-8191), twoTo(-8255)},
      {twoTo(8191) * (one + ulp), twoTo(8192)},
      // Cancellation, and the signs of zeros.
      {one + ulp, -one},
      {one, -(one - halfUlp)},
      {one / 3, -(one / 3 - twoTo(-65))},
      {tenth, -tenth},
      {-tenth, tenth},
      {0.0L, -0.0L},
      {-0.0L, -0.0L},
      {-0.0L, 0.0L},
      {0.0L, 0.0L},
      {-0.0L, 5},
      {-3, 0.0L},
      // Products and quotients the program meets, and long remainders.
      {123456789, 987654321},
      {1e20L, 1e20L},
      {static_cast<long double>(1e20f), static_cast<long double>(1e20f)},
      {tenth, fifth},
      {0.1L, 0.2L},
      {4294967296.0L, 4294967296.0L},
      {16777217, 1},
      {1e-320L, 1},
      {static_cast<long double>(1e-320), 1},
      {1, 3},
      {2, 3},
      {1, 7},
      {10, 3},
      {22, 7},
      {allOnes, 9223372036854775809.0L},
      {1, allOnes},
      {allOnes, allOnes - 1},
      {one + ulp, one - halfUlp},
      {one - halfUlp, one + ulp},
      {7, 0.1L},
      // Infinities and NaN.
      {inf, inf},
      {inf, -inf},
      {inf, 0.0L},
      {-0.0L, inf},
      {0.0L, 0.0L},
      {inf, 2},
      {-inf, -2},
      {1, 0.0L},
      {-1, 0.0L},
      {1, -0.0L},
      {nan, 1},
      {1, nan},
      {nan, inf},
  };
  for (const Pair& p : pairs) {
    for (const Pair q : {p, Pair{p.y, p.x}, Pair{-p.x, p.y}, Pair{p.x, -p.y}}) {
      const std::string d = differenceOn(q.x, q.y);
      EXPECT_EQ(d, "");
    }
  }
}

// To float and double straight from the 64 bits, at the types' halves and their edges; from
// integers, doubles and floats exactly; to integers toward zero.
TEST(PortableReal, ConversionsGiveTheX87Values) {
  const std::vector<long double> values = {
      0.0L,
      1,
      16777217,
      16777219,
      9007199254740993.0L,          // 2^53 + 1, halfway between two doubles
      9007199254740993.0L + 0.25L,  // above the half
      twoTo(128) - twoTo(103),      // halfway above the largest float: an infinity
      twoTo(128) - twoTo(103) - 1e20L,
      twoTo(1024) - twoTo(970),  // halfway above the largest double
      twoTo(1024) - twoTo(970) - twoTo(960),
      twoTo(-150),  // half the smallest float: to 0
      twoTo(-150) + twoTo(-200),
      3 * twoTo(-151),
      twoTo(-126) - twoTo(-150),  // halfway below the smallest normal float
      twoTo(-1075),               // half the smallest double
      3 * twoTo(-1076),
      twoTo(-1022) - twoTo(-1075),
      twoTo(-1075) - twoTo(-1140),
      1.0L / 3,
      1.0L / 10,
      LDBL_MAX,
      LDBL_MIN,
      LDBL_TRUE_MIN,
      INFINITY,
      9223372036854775807.0L,
      -9223372036854775807.5L,
      2147483647.75L,
      -2147483648.5L,
      65535.999L,
      0.999L,
  };
  for (const long double v : values) {
    for (const long double x : {v, -v}) {
      const PortableReal s = soft(x);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(x)),
                std::bit_cast<std::uint32_t>(static_cast<float>(s)))
          << show(bitsOf(x));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(x)),
                std::bit_cast<std::uint64_t>(static_cast<double>(s)))
          << show(bitsOf(x));
      if (std::fabs(x) < twoTo(63)) {
        EXPECT_EQ(static_cast<std::int64_t>(x), static_cast<std::int64_t>(s)) << show(bitsOf(x));
      }
      if (std::fabs(x) < twoTo(31)) {
        EXPECT_EQ(static_cast<int>(x), static_cast<int>(s)) << show(bitsOf(x));
      }
      if (x >= 0 && x < twoTo(64)) {
        EXPECT_EQ(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(s)) << show(bitsOf(x));
      }
    }
  }
  const std::int64_t integers[] = {0, 1, -1, 16777217, INT64_MAX, INT64_MIN, -9007199254740993};
  for (const std::int64_t n : integers)
    EXPECT_EQ(bitsOf(static_cast<long double>(n)), bitsOf(PortableReal(n))) << n;
  EXPECT_EQ(bitsOf(18446744073709551615.0L), bitsOf(PortableReal(UINT64_MAX)));
  const double doubles[] = {0.1,
                            -0.0,
                            1e-320,
                            DBL_TRUE_MIN,
                            DBL_MIN,
                            DBL_MAX,
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
  for (const double d : doubles)
    EXPECT_EQ(bitsOf(static_cast<long double>(d)), bitsOf(PortableReal(d))) << d;
  for (const float f : {0.1f, FLT_TRUE_MIN, FLT_MAX, -1e20f})
    EXPECT_EQ(bitsOf(static_cast<long double>(f)), bitsOf(PortableReal(f))) << f;
}

// ---- Random operands over the whole range ------------------------------------------------------

// Numbers of every kind of mantissa (random, a power of two, a power of two and a little, all
// ones, a few bits) at exponents drawn in ways that reach every part of the range: near 1; both
// anywhere with the second close to the first (sums with and without cancellation); pairs whose
// product or quotient lands near the top or in the small numbers; small numbers themselves.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : rng_(seed) {}

  void next(long double& x, long double& y) {
    int ex = 0, ey = 0;
    switch (rng_() % 6) {
      case 0:
        ex = within(-80, 80);
        ey = within(-80, 80);
        break;
      case 1:
        ex = within(-16450, 16383);
        ey = ex + within(-70, 70);
        break;
      case 2:  // a product near overflow
        ex = within(-2, 16383);
        ey = 16383 - ex + within(-3, 2);
        break;
      case 3:  // a quotient near overflow
        ex = within(0, 16383);
        ey = ex - 16383 + within(-2, 3);
        break;
      case 4:  // a product or quotient among the small numbers
        ex = within(-16400, 0);
        ey = rng_() & 1 ? -16382 - ex + within(-70, 5) : ex + 16382 + within(-5, 70);
        break;
      default:
        ex = within(-16450, -16370);
        ey = within(-16450, 16383);
        break;
    }
    x = make(ex);
    y = make(ey);
  }

 private:
  std::mt19937_64 rng_;

  int within(int lo, int hi) {
    return lo + static_cast<int>(rng_() % static_cast<std::uint64_t>(hi - lo + 1));
  }

  long double make(int e) {
    std::uint64_t m = rng_() | std::uint64_t{1} << 63;
    switch (rng_() % 6) {
      case 0: m = std::uint64_t{1} << 63; break;
      case 1: m = std::uint64_t{1} << 63 | (rng_() & 0xff); break;
      case 2: m = ~std::uint64_t{0}; break;
      case 3: m = ~std::uint64_t{0} << (rng_() % 64); break;
      case 4: m = std::uint64_t{1} << 63 | std::uint64_t{1} << (rng_() % 63); break;
      default: break;
    }
    if (e > 16383) e = 16383;
    const long double v = std::ldexp(static_cast<long double>(m), e - 63);  // rounds the small
    return rng_() & 1 ? -v : v;
  }
};

TEST(PortableReal, RandomOperandsGiveTheX87Bits) {
  Operands operands(19700101);
  int differences = 0;
  for (int i = 0; i < (1 << 20); ++i) {
    long double x = 0, y = 0;
    operands.next(x, y);
    const std::string d = differenceOn(x, y);
    if (!d.empty() && ++differences <= 10) ADD_FAILURE() << d;
  }
  EXPECT_EQ(differences, 0);
}

// The results of the conversions and of the whole-number rules on random values: floats and
// doubles from any exponent, integers from the integer range, fractions near every half.
TEST(PortableReal, RandomConversionsAndWholeNumbersGiveTheX87Values) {
  std::mt19937_64 rng(42);
  int differences = 0;
  auto check = [&](bool same, const char* what, long double x) {
    if (!same && ++differences <= 10) ADD_FAILURE() << what << " of " << show(bitsOf(x));
  };
  for (int i = 0; i < (1 << 19); ++i) {
    const std::uint64_t m = rng() | std::uint64_t{1} << 63;
    const int range = static_cast<int>(rng() % 3);
    const int e = range == 0   ? static_cast<int>(rng() % 2200) - 1100
                  : range == 1 ? static_cast<int>(rng() % 90) - 10
                               : static_cast<int>(rng() % 300) - 150;
    std::uint64_t mantissa = m;
    if (rng() % 4 == 0) mantissa &= ~std::uint64_t{0} << (rng() % 64);  // fewer bits: halves
    const long double x =
        (rng() & 1 ? -1 : 1) * std::ldexp(static_cast<long double>(mantissa), e - 63);
    const PortableReal s = soft(x);
    check(std::bit_cast<std::uint32_t>(static_cast<float>(x)) ==
              std::bit_cast<std::uint32_t>(static_cast<float>(s)),
          "float", x);
    check(std::bit_cast<std::uint64_t>(static_cast<double>(x)) ==
              std::bit_cast<std::uint64_t>(static_cast<double>(s)),
          "double", x);
    check(bitsOf(NOps::trunc(x)) == bitsOf(POps::trunc(s)), "trunc", x);
    check(bitsOf(NOps::floor(x)) == bitsOf(POps::floor(s)), "floor", x);
    check(bitsOf(NOps::nearestEven(x)) == bitsOf(POps::nearestEven(s)), "nearest", x);
    if (std::fabs(x) < twoTo(63))
      check(static_cast<std::int64_t>(x) == static_cast<std::int64_t>(s), "int64", x);
    const auto d = std::bit_cast<double>(rng());
    check(bitsOf(static_cast<long double>(d)) == bitsOf(PortableReal(d)), "from double", d);
    const auto n = static_cast<std::int64_t>(rng()) >> (rng() % 64);
    check(bitsOf(static_cast<long double>(n)) == bitsOf(PortableReal(n)), "from int64", n);
  }
  EXPECT_EQ(differences, 0);
}

#else

TEST(PortableReal, NeedsTheX87Format) {
  GTEST_SKIP() << "long double is not the x87 extended format here: nothing to compare with";
}

#endif

}  // namespace
}  // namespace pp
