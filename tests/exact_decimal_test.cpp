// The exact decimal routine against Boost's arbitrary-size integers doing the same sum, over the
// whole exponent range of the working type, at the powers of ten and at the decimal ties.
#include <gtest/gtest.h>

#include <bit>
#include <boost/multiprecision/cpp_int.hpp>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/exact_decimal.hpp"

namespace pp {
namespace {

// ---- The reference -----------------------------------------------------------------------------

// 10^n, by squaring.
boost::multiprecision::cpp_int tenTo(unsigned n) {
  boost::multiprecision::cpp_int result = 1, base = 10;
  for (; n != 0; n >>= 1) {
    if (n & 1) result *= base;
    base *= base;
  }
  return result;
}

// m x 2^e2 as a fraction of big integers, scaled by a power of ten so that its whole part has 16
// digits, rounded halves to even on the remainder.
Decimal16 reference(std::uint64_t m, int e2) {
  namespace mp = boost::multiprecision;
  using mp::cpp_int;
  cpp_int num = m, den = 1;
  if (e2 >= 0) num <<= e2;
  else den <<= -e2;
  const cpp_int low = tenTo(15), high = low * 10;
  const int top = 63 - std::countl_zero(m) + e2;
  int e10 = static_cast<int>(std::floor(top * 0.30102999566398120));
  cpp_int q, r, d;
  for (;;) {
    const int s = 15 - e10;
    const cpp_int scale = tenTo(static_cast<unsigned>(std::abs(s)));
    d = s >= 0 ? den : den * scale;
    mp::divide_qr(s >= 0 ? cpp_int(num * scale) : num, d, q, r);
    if (q >= high) ++e10;
    else if (q < low) --e10;
    else break;
  }
  const cpp_int twice = r * 2;
  if (twice > d || (twice == d && mp::bit_test(q, 0))) ++q;
  if (q == high) {
    q = low;
    ++e10;
  }
  return Decimal16{q.str(), e10};
}

// ---- Values ------------------------------------------------------------------------------------

struct Value {
  std::uint64_t m;
  int e2;
};

// Random mantissas (full, with runs of ones or zeros at the bottom, short) at random exponents
// anywhere in the range, the small numbers at its bottom included.
std::vector<Value> anywhere(std::mt19937_64& rng, int n) {
  std::vector<Value> v;
  for (int i = 0; i < n; ++i) {
    std::uint64_t m = rng() | (std::uint64_t{1} << 63);
    switch (rng() % 4) {
      case 0: m |= (std::uint64_t{1} << (rng() % 40)) - 1; break;
      case 1: m &= ~((std::uint64_t{1} << (rng() % 40)) - 1); break;
      case 2: m >>= rng() % 64; break;
      default: break;
    }
    const int lowest = kExactDecimalMinBit, span = kExactDecimalMaxBit - 63 - lowest + 1;
    int e2 = lowest + static_cast<int>(rng() % static_cast<unsigned>(span));
    // Keeps the leading bit inside the range.
    while (63 - std::countl_zero(m) + e2 > kExactDecimalMaxBit) --e2;
    v.push_back({m, e2});
  }
  return v;
}

// The 64-bit neighbours of every tenth power of ten in the range, where the first digit's
// exponent changes and 9.999...95 rounds up to the next power.
std::vector<Value> nearPowersOfTen() {
  using boost::multiprecision::cpp_int;
  std::vector<Value> v;
  for (int k = -4950; k <= 4931; k += 10) {
    // The 64 leading bits of 10^k: num / den in [2^63, 2^64).
    const cpp_int ten = tenTo(static_cast<unsigned>(std::abs(k)));
    int e2 = static_cast<int>(std::floor(k * 3.3219280948873623)) - 63;
    cpp_int m;
    for (;;) {
      cpp_int num = k >= 0 ? ten : cpp_int(1), den = k >= 0 ? cpp_int(1) : ten;
      if (e2 >= 0) den <<= e2;
      else num <<= -e2;
      m = num / den;
      if (m >= cpp_int(1) << 64) ++e2;
      else if (m < cpp_int(1) << 63) --e2;
      else break;
    }
    const auto mid = static_cast<std::uint64_t>(m);
    for (std::uint64_t d = 0; d < 3; ++d) {
      v.push_back({mid - d, e2});
      if (mid + d + 1 != 0) v.push_back({mid + d + 1, e2});
    }
  }
  return v;
}

// Exact decimal ties: (2q + 1) / 2 x 10^j with 16-digit q, and their binary neighbours.
std::vector<Value> ties(std::mt19937_64& rng, int n) {
  std::vector<Value> v;
  for (int i = 0; i < n; ++i) {
    const std::uint64_t q = 1000000000000000 + rng() % 9000000000000000;
    const int j = static_cast<int>(rng() % 4);  // (2q + 1) 5^j stays below 2^64
    std::uint64_t m = 2 * q + 1;
    for (int k = 0; k < j; ++k) m *= 5;
    v.push_back({m, j - 1});
    v.push_back({m + 1, j - 1});
    v.push_back({m - 1, j - 1});
  }
  return v;
}

// ---- Tests -------------------------------------------------------------------------------------

std::string show(const Decimal16& d) { return d.digits + "E" + std::to_string(d.exponent); }

void expectAsReference(const std::vector<Value>& values) {
  int differences = 0;
  for (const Value& x : values) {
    const Decimal16 want = reference(x.m, x.e2), got = decimal16Of(x.m, x.e2);
    if (want.digits == got.digits && want.exponent == got.exponent) continue;
    if (++differences <= 10)
      ADD_FAILURE() << x.m << " x 2^" << x.e2 << ": " << show(got) << ", want " << show(want);
  }
  EXPECT_EQ(differences, 0) << "of " << values.size();
}

TEST(ExactDecimal, AsTheBigIntegersAnywhereInTheRange) {
  std::mt19937_64 rng(16445);
  expectAsReference(anywhere(rng, 4000));
}

TEST(ExactDecimal, AsTheBigIntegersAtPowersOfTen) { expectAsReference(nearPowersOfTen()); }

TEST(ExactDecimal, AsTheBigIntegersAtDecimalTies) {
  std::mt19937_64 rng(5);
  expectAsReference(ties(rng, 3000));
}

// The ends of the range and a few values worked out by hand.
TEST(ExactDecimal, EndsOfTheRangeAndKnownValues) {
  struct Case {
    std::uint64_t m;
    int e2;
    const char* digits;
    int exponent;
  } cases[] = {
      {1, 0, "1000000000000000", 0},
      {1, -1, "5000000000000000", -1},
      {3, -2, "7500000000000000", -1},
      {12345678901234565, 0, "1234567890123456", 16},  // a tie, kept even
      {12345678901234575, 0, "1234567890123458", 16},  // a tie, rounded up to even
      {99999999999999995, 0, "1000000000000000", 17},  // up to the next power of ten
      {1, kExactDecimalMinBit, "3645199531882475", -4951},
      {std::uint64_t{1} << 63, -16382 - 63, "3362103143112094", -4932},
      {~std::uint64_t{0}, kExactDecimalMaxBit - 63, "1189731495357232", 4932},
  };
  for (const Case& c : cases) {
    const Decimal16 d = decimal16Of(c.m, c.e2);
    EXPECT_EQ(d.digits, c.digits) << c.m << " x 2^" << c.e2;
    EXPECT_EQ(d.exponent, c.exponent) << c.m << " x 2^" << c.e2;
  }
}

}  // namespace
}  // namespace pp
