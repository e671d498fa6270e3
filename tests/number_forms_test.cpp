// The two forms of the working type side by side: the software form must give, bit for bit and
// text for text, what x86's long double gives, so that every platform prints the same numbers.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/native_real.hpp"
#include "console/number_rules.hpp"
#include "console/portable_real.hpp"
#include "tests/real_bits.hpp"

namespace pp {
namespace {

#if PP_LONG_DOUBLE_IS_X87

using Native = NumberRules<long double>;
using Portable = NumberRules<PortableReal>;
using POps = RealOps<PortableReal>;

// ---- Comparing the forms -----------------------------------------------------------------------

Bits bitsOf(long double x) {
  if (std::isnan(x)) return {Bits::kNan, false, 0, 0};
  Bits b{Bits::kFinite, std::signbit(x), 0, 0};
  if (std::isinf(x)) b.kind = Bits::kInfinite;
  if (x == 0) b.kind = Bits::kZero;
  if (b.kind != Bits::kFinite) return b;
  int e = 0;
  b.mantissa = static_cast<std::uint64_t>(std::ldexp(std::frexp(std::fabs(x), &e), 64));
  b.exponent = e - 1;
  return b;
}

Bits bitsOf(const PortableReal& x) {
  if (POps::isNan(x)) return {Bits::kNan, false, 0, 0};
  Bits b{Bits::kFinite, x.negative(), 0, 0};
  if (POps::isInf(x)) b.kind = Bits::kInfinite;
  if (x == 0) b.kind = Bits::kZero;
  if (b.kind != Bits::kFinite) return b;
  b.mantissa = POps::mantissa(x);
  b.exponent = POps::exponent(x);
  return b;
}

std::string show(const Bits& b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%d:%016llx*2^%d", b.negative ? "-" : "+", b.kind,
                static_cast<unsigned long long>(b.mantissa), b.exponent - 63);
  return buf;
}

// The same value in the software form, built from its bits.
PortableReal portable(long double x) {
  const Bits b = bitsOf(x);
  PortableReal p = b.kind == Bits::kFinite ? POps::fromBinary(b.mantissa, b.exponent - 63) : 0;
  return b.negative ? PortableReal(-p) : p;
}

std::uint32_t singleBits(Single f) { return std::bit_cast<std::uint32_t>(f); }

// ---- Typed numbers -----------------------------------------------------------------------------

// Texts the player might type: random digits with point and exponent, and numbers that lie on or
// within a few units of the 18th digit of a point halfway between two singles, where a wider
// working type would store the other single.
class TypedTexts {
 public:
  explicit TypedTexts(std::uint64_t seed) : rng_(seed) {}

  std::string next() {
    switch (pick(4)) {
      case 0: return randomDigits();
      case 1: return nearSingleHalfway();
      case 2: return halfwayInteger();
      default: return decimalTie();
    }
  }

 private:
  std::mt19937_64 rng_;

  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

  // 18 or fewer digits, the point after `whole` of them, an exponent that puts the first digit at
  // 10^lead: the form varies (sign, letter, leading zeros), the value does not.
  std::string write(const std::string& digits, int lead) {
    const int n = static_cast<int>(digits.size());
    const int whole = pick(n + 1);
    std::string t = pick(4) == 0 ? "-" : (pick(8) == 0 ? "+" : "");
    t += digits.substr(0, static_cast<std::size_t>(whole));
    if (whole < n || pick(2)) t += "." + digits.substr(static_cast<std::size_t>(whole));
    const int exponent = lead - (whole - 1);
    if (exponent != 0 || pick(2)) {
      t += "EeDd"[pick(4)];
      t += exponent < 0 ? "-" : (pick(2) ? "+" : "");
      t += std::to_string(std::abs(exponent));
    }
    return t;
  }

  std::string randomDigits() {
    const int n = 1 + pick(18);
    std::string digits;
    for (int i = 0; i < n; ++i) digits += static_cast<char>('0' + pick(10));
    return write(digits, pick(100) - 50);  // mostly within the single range, some beyond it
  }

  // A single's halfway point to its upper neighbour, normal or not, to 18 digits, moved by up to
  // three units of the last digit (or not at all: then the text may be the halfway point itself).
  std::string nearSingleHalfway() {
    const Single f = std::bit_cast<Single>(static_cast<std::uint32_t>(rng_() % 0x7f7fffffu));
    const long double half = (static_cast<long double>(f) + std::nextafter(f, INFINITY)) / 2;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17Le", half);  // exact: d.ddd...e+XX, 18 digits
    std::uint64_t d = 0;
    for (const char* p = buf; *p != 'e'; ++p)
      if (*p != '.') d = d * 10 + static_cast<std::uint64_t>(*p - '0');
    const int lead = static_cast<int>(std::strtol(std::strchr(buf, 'e') + 1, nullptr, 10));
    d += static_cast<std::uint64_t>(pick(7) - 3);
    if (d >= 1000000000000000000u) d = 999999999999999999u;
    if (d < 100000000000000000u) d = 100000000000000000u;
    return write(std::to_string(d), lead);
  }

  // A whole number halfway between two singles, written out exactly: a tie to even on storing.
  std::string halfwayInteger() {
    const int e = 24 + pick(36);  // the single's ulp is 2^(e - 23); below 10^18
    const std::uint64_t m = (std::uint64_t{1} << 23) | (rng_() & 0x7fffff);
    const std::uint64_t h = (m << (e - 23)) + (std::uint64_t{1} << (e - 24));
    const std::string digits = std::to_string(h);
    return write(digits, static_cast<int>(digits.size()) - 1);
  }

  // A whole number of 17 or 18 digits whose 17th is a 5 followed by zeros: a decimal tie that the
  // number format rounds to an even 16th digit.
  std::string decimalTie() {
    std::string digits(1, static_cast<char>('1' + pick(9)));
    for (int i = 1; i < 16; ++i) digits += static_cast<char>('0' + pick(10));
    digits += pick(2) ? "5" : "50";
    const int lead = static_cast<int>(digits.size()) - 1;
    return write(digits, pick(2) ? lead : lead + pick(41) - 20);
  }
};

// One case in one form: each text read, each value stored, the product of the stored values, and
// what is printed of the values read and of the product.
struct CaseResult {
  Bits read[2];
  std::uint32_t stored[2];
  std::string printed[3];
  bool operator==(const CaseResult&) const = default;
};

template <class Rules, class T>
CaseResult runCase(const std::string& a, const std::string& b) {
  CaseResult r;
  const T x[2] = {Rules::parseNumber(a), Rules::parseNumber(b)};
  Single s[2];
  for (int i = 0; i < 2; ++i) {
    r.read[i] = bitsOf(x[i]);
    s[i] = Rules::storeTyped(x[i]);
    r.stored[i] = singleBits(s[i]);
    r.printed[i] = Rules::formatNumber(x[i]);
  }
  r.printed[2] = Rules::formatNumber(T(s[0]) * T(s[1]));
  return r;
}

TEST(NumberForms, TypedNumbersReadStoredMultipliedAndPrintedAlike) {
  constexpr int kCases = 100000;
  TypedTexts texts(20240611);
  int differences = 0;
  for (int i = 0; i < kCases; ++i) {
    const std::string a = texts.next(), b = texts.next();
    const CaseResult native = runCase<Native, long double>(a, b);
    const CaseResult soft = runCase<Portable, PortableReal>(a, b);
    if (native == soft) continue;
    if (++differences <= 10) {
      ADD_FAILURE() << "\"" << a << "\" x \"" << b << "\": read " << show(native.read[0]) << " "
                    << show(native.read[1]) << " / " << show(soft.read[0]) << " "
                    << show(soft.read[1]) << ", stored " << std::hex << native.stored[0] << " "
                    << native.stored[1] << " / " << soft.stored[0] << " " << soft.stored[1]
                    << std::dec << ", printed \"" << native.printed[0] << "\" \""
                    << native.printed[1] << "\" \"" << native.printed[2] << "\" / \""
                    << soft.printed[0] << "\" \"" << soft.printed[1] << "\" \"" << soft.printed[2]
                    << "\"";
    }
  }
  std::printf("[ figures  ] %d typed-number cases in both forms, %d differences\n", kCases,
              differences);
  EXPECT_EQ(differences, 0);
}

// ---- Arithmetic and the whole-number rules ---------------------------------------------------

// Operands whose exponents lie up to 70 apart, with mantissas of every kind (random, a power of
// two, a power of two and a little, all ones), both signs: every operation rounds as the x87 does.
TEST(NumberForms, ArithmeticRoundsAlike) {
  std::mt19937_64 rng(7);
  auto operand = [&] {
    std::uint64_t m = rng() | (std::uint64_t{1} << 63);
    switch (rng() % 4) {
      case 0: m = std::uint64_t{1} << 63; break;
      case 1: m = (std::uint64_t{1} << 63) | (rng() & 0xff); break;
      case 2: m = ~std::uint64_t{0}; break;
      default: break;
    }
    const int e = static_cast<int>(rng() % 71) - 98;
    const long double x = std::ldexp(static_cast<long double>(m), e);
    return rng() & 1 ? -x : x;
  };
  int differences = 0;
  for (int i = 0; i < 200000; ++i) {
    const long double x = operand(), y = operand();
    const PortableReal px = portable(x), py = portable(y);
    const long double n[4] = {x + y, x - y, x * y, x / y};
    const PortableReal p[4] = {px + py, px - py, px * py, px / py};
    for (int k = 0; k < 4; ++k) {
      if (bitsOf(n[k]) == bitsOf(p[k])) continue;
      if (++differences <= 10)
        ADD_FAILURE() << "op "
                      << "+-*/"[k] << " on " << show(bitsOf(x)) << ", " << show(bitsOf(y)) << ": "
                      << show(bitsOf(n[k])) << " / " << show(bitsOf(p[k]));
    }
  }
  EXPECT_EQ(differences, 0);
}

// Around the whole numbers and the halves between them, and far from them.
TEST(NumberForms, WholeNumberRulesAlike) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 100000; ++i) {
    long double x;
    switch (rng() % 3) {
      case 0:
        x = static_cast<long double>(static_cast<std::int64_t>(rng() % 80001) - 40000) / 2;
        break;
      case 1: x = std::ldexp(static_cast<long double>(rng()), -static_cast<int>(rng() % 80)); break;
      default:
        x = std::nextafter(static_cast<long double>(static_cast<int>(rng() % 200) - 100) + 0.5L,
                           rng() & 1 ? INFINITY : -INFINITY);
    }
    if (rng() & 1) x = -x;
    const PortableReal p = portable(x);
    ASSERT_EQ(bitsOf(RealOps<long double>::nearestEven(x)), bitsOf(POps::nearestEven(p)))
        << show(bitsOf(x));
    ASSERT_EQ(bitsOf(Native::floorInt(x)), bitsOf(Portable::floorInt(p))) << show(bitsOf(x));
    ASSERT_EQ(bitsOf(Native::truncInt(x)), bitsOf(Portable::truncInt(p))) << show(bitsOf(x));
    int nr = 0, pr = 0;
    try {
      nr = Native::roundInt(x);
    } catch (const RuntimeError& e) {
      nr = -1000000 - e.code;
    }
    try {
      pr = Portable::roundInt(p);
    } catch (const RuntimeError& e) {
      pr = -1000000 - e.code;
    }
    ASSERT_EQ(nr, pr) << show(bitsOf(x));
  }
}

// Rounding to single at its edges: halfway points and their 64-bit neighbours, among the normal
// and the small singles, at the bottom (2^-150) and past the top (2^128 - 2^103).
TEST(NumberForms, StoringRoundsAlikeAtTheEdges) {
  std::vector<long double> values = {
      std::ldexp(1.0L, -150),
      std::ldexp(3.0L, -151),
      std::ldexp(1.0L, -149),
      std::ldexp(1.0L, -126) - std::ldexp(1.0L, -150),  // halfway below the smallest normal
      std::ldexp(1.0L, 128) - std::ldexp(1.0L, 104),    // halfway above the largest single
      16777217,
      16777219,
      FLT_MAX,
      FLT_MIN,
      FLT_TRUE_MIN,
  };
  std::mt19937_64 rng(5);
  for (int i = 0; i < 20000; ++i) {
    // Any finite single below the largest, whose upper neighbour is finite too.
    const Single f = std::bit_cast<Single>(static_cast<std::uint32_t>(rng() % 0x7f7fffffu));
    values.push_back((static_cast<long double>(f) + std::nextafter(f, INFINITY)) / 2);
  }
  for (const long double v : std::vector<long double>(values)) {
    values.push_back(std::nextafter(v, INFINITY));
    values.push_back(std::nextafter(v, 0.0L));
  }
  for (const long double v : values) {
    for (const long double x : {v, -v}) {
      const Single n = RealOps<long double>::toSingle(x), p = POps::toSingle(portable(x));
      ASSERT_EQ(singleBits(n), singleBits(p)) << show(bitsOf(x));
    }
  }
}

#else

TEST(NumberForms, NeedsTheX87Format) {
  GTEST_SKIP() << "long double is not the x87 extended format here: nothing to compare with";
}

#endif

}  // namespace
}  // namespace pp
