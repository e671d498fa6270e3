// The exact decimal routine held to the rounding it promises, checked in whole numbers of any
// size, over the whole exponent range of the working type, at the powers of ten and at the
// decimal ties.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/exact_decimal.hpp"

namespace pp {
namespace {

// ---- The reference -----------------------------------------------------------------------------

// A natural number in 32-bit limbs, the lowest first: only what the reference needs.
class Natural {
 public:
  explicit Natural(std::uint64_t n = 0) {
    for (; n != 0; n >>= 32) limbs_.push_back(static_cast<std::uint32_t>(n));
  }

  Natural operator*(const Natural& b) const {
    Natural r;
    r.limbs_.assign(limbs_.size() + b.limbs_.size(), 0);
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
        const std::uint64_t t = std::uint64_t{limbs_[i]} * b.limbs_[j] + r.limbs_[i + j] + carry;
        r.limbs_[i + j] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      r.limbs_[i + b.limbs_.size()] = static_cast<std::uint32_t>(carry);
    }
    r.trim();
    return r;
  }

  Natural& operator<<=(int bits) {
    if (limbs_.empty()) return *this;
    const int whole = bits / 32, part = bits % 32;
    if (part != 0) {
      std::uint32_t carry = 0;
      for (std::uint32_t& limb : limbs_) {
        const std::uint32_t next = limb >> (32 - part);
        limb = (limb << part) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), static_cast<std::size_t>(whole), 0);
    return *this;
  }

  int bitLength() const {
    if (limbs_.empty()) return 0;
    return static_cast<int>(32 * limbs_.size()) - std::countl_zero(limbs_.back());
  }

  // The 64 bits from the leading one down; the number has at least 64.
  std::uint64_t top64() const {
    const int shift = bitLength() - 64;
    std::uint64_t r = 0;
    for (int bit = 63; bit >= 0; --bit) {
      const int at = shift + bit;
      r |= std::uint64_t{(limbs_[static_cast<std::size_t>(at / 32)] >> (at % 32)) & 1} << bit;
    }
    return r;
  }

  friend int compare(const Natural& a, const Natural& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }

 private:
  std::vector<std::uint32_t> limbs_;

  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
};

// 5^n, each power worked out once.
const Natural& fiveTo(unsigned n) {
  static std::vector<Natural> powers{Natural(1)};
  while (powers.size() <= n) powers.push_back(powers.back() * Natural(5));
  return powers[n];
}

// The sign of m x 2^e2 - (odd / 2) x 10^k, in whole numbers: the powers of five and of two
// each moved to the side where they multiply.
int compareWithHalf(std::uint64_t m, int e2, std::uint64_t odd, int k) {
  Natural left = Natural(m) * fiveTo(static_cast<unsigned>(k < 0 ? -k : 0));
  Natural right = Natural(odd) * fiveTo(static_cast<unsigned>(k > 0 ? k : 0));
  const int s = e2 - (k - 1);
  if (s >= 0) left <<= s;
  else right <<= -s;
  return compare(left, right);
}

// Whether d is m x 2^e2 rounded to 16 significant digits, halves to even: 16 digits D, the
// first not 0, and the value between the points halfway to D's two neighbours, on one of them
// only for an even D. Below 10^15 x 10^k the neighbour is 9999999999999999 x 10^(k - 1), so
// the lower halfway point lies ten times closer.
bool roundsTo(std::uint64_t m, int e2, const Decimal16& d) {
  if (d.digits.size() != 16 || d.digits[0] < '1' || d.digits[0] > '9') return false;
  std::uint64_t digits = 0;
  for (const char c : d.digits) {
    if (c < '0' || c > '9') return false;
    digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
  }
  const int k = d.exponent - 15;
  const bool even = digits % 2 == 0;
  const int lower = digits == 1000000000000000 ? compareWithHalf(m, e2, 20 * digits - 1, k - 1)
                                               : compareWithHalf(m, e2, 2 * digits - 1, k);
  const int upper = compareWithHalf(m, e2, 2 * digits + 1, k);
  return (lower > 0 || (lower == 0 && even)) && (upper < 0 || (upper == 0 && even));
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
  std::vector<Value> v;
  for (int k = -4950; k <= 4931; k += 10) {
    // The 64 leading bits of 10^k = 5^k x 2^k: mid x 2^e2, mid in [2^63, 2^64), rounded down.
    const Natural& five = fiveTo(static_cast<unsigned>(std::abs(k)));
    const int b = five.bitLength();
    std::uint64_t mid = 0;
    int e2 = 0;
    if (k >= 0) {
      Natural widened = five;
      if (b < 64) widened <<= 64 - b;
      mid = widened.top64();
      e2 = k + b - 64;
    } else {
      // floor(2^(63 + b) / 5^-k), bit by bit: the largest mid whose product stays below.
      for (int bit = 63; bit >= 0; --bit) {
        const std::uint64_t candidate = mid | std::uint64_t{1} << bit;
        if ((Natural(candidate) * five).bitLength() <= 63 + b) mid = candidate;
      }
      e2 = k - 63 - b;
    }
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
    const Decimal16 got = decimal16Of(x.m, x.e2);
    if (roundsTo(x.m, x.e2, got)) continue;
    if (++differences <= 10)
      ADD_FAILURE() << x.m << " x 2^" << x.e2 << ": " << show(got) << " is not it rounded";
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
