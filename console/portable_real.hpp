// The portable form of the working type (console/real.hpp): a number of the x87 extended format
// worked in software, the same on every platform. A sign, a 64-bit mantissa with its
// leading bit explicit and a binary exponent from -16382 to 16383, with the small (denormal)
// numbers below that down to 2^-16445. Every operation rounds its exact result once, to nearest
// with halves to even, at 64 bits, as the x87 does at its 64-bit precision: gradual underflow
// into the small numbers, overflow to an infinity, NaN for 0/0, inf - inf, 0 x inf and inf/inf,
// and signed zeros. Standard C++ only, and 64-bit integers only (a 32-bit compiler has no
// 128-bit one): the wide intermediate results are pairs of 64-bit halves.
#pragma once

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>

#include "console/exact_decimal.hpp"
#include "console/real_ops.hpp"

namespace pp {

class PortableReal {
 public:
  // The format's limits: |x| = mantissa x 2^(exponent - 63) with the mantissa's top bit set; a
  // normal number's exponent lies from kMinExponent to kMaxExponent, a small number's below,
  // its mantissa then holding no bit below 2^kLastBit.
  static constexpr int kMaxExponent = 16383;
  static constexpr int kMinExponent = -16382;
  static constexpr int kLastBit = -16445;

  // ---- Making one ------------------------------------------------------------------------------

  constexpr PortableReal() = default;  // +0

  // Every integer of up to 64 bits is exact.
  template <std::integral I>
  constexpr PortableReal(I n) {  // NOLINT(google-explicit-constructor): a number, as a literal is
    if constexpr (std::is_signed_v<I>) {
      const bool negative = n < 0;
      const auto magnitude = static_cast<std::uint64_t>(n);
      *this = ofUnsigned(negative ? 0 - magnitude : magnitude);
      neg_ = negative;
    } else {
      *this = ofUnsigned(static_cast<std::uint64_t>(n));
    }
  }

  // A double is exact, its small numbers included; so is a float, through it.
  PortableReal(double d) {  // NOLINT(google-explicit-constructor): as a literal is
    // Its bits as an integer; memcpy, as the page's C++ library has no std::bit_cast.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    const bool negative = bits >> 63 != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7ff) {
      *this = fraction != 0 ? nan() : infinity(negative);
      return;
    }
    if (biased == 0) {  // zero, or a small double: fraction x 2^-1074
      *this = ofUnsigned(fraction);
      if (fraction != 0) exp_ -= 1074;
    } else {
      *this = finite(false, (fraction | std::uint64_t{1} << 52) << 11, biased - 1023);
    }
    neg_ = negative;
  }
  PortableReal(float f) : PortableReal(static_cast<double>(f)) {}  // NOLINT: as a literal is

  // Exactly m x 2^e, rounded only where it falls outside the format.
  static constexpr PortableReal fromBinary(std::uint64_t m, int e) {
    if (m == 0) return PortableReal();
    const int s = std::countl_zero(m);
    return rounded(false, e + 63 - s, m << s, 0);
  }

  static constexpr PortableReal infinity(bool negative) { return special(kInfinite, negative); }
  static constexpr PortableReal nan() { return special(kNan, false); }

  // ---- Taking one apart ------------------------------------------------------------------------

  constexpr bool isNan() const { return kind_ == kNan; }
  constexpr bool isInf() const { return kind_ == kInfinite; }
  constexpr bool isZero() const { return kind_ == kZero; }
  constexpr bool isFinite() const { return kind_ == kZero || kind_ == kFinite; }
  constexpr bool negative() const { return neg_; }  // the sign bit, a zero's too
  // Of a finite nonzero number: |x| = mantissa() x 2^(exponent() - 63), the top bit set.
  constexpr std::uint64_t mantissa() const { return mant_; }
  constexpr int exponent() const { return exp_; }

  // The nearest float or double, halves to even, straight from the 64 bits (never through a
  // double on the way to a float), the small numbers of that type included; an infinity beyond
  // its range.
  template <std::floating_point F>
  F to() const {
    using L = std::numeric_limits<F>;
    static_assert(L::radix == 2 && L::digits <= 64, "a binary type of at most 64 bits");
    if (kind_ == kNan) return L::quiet_NaN();
    F f = L::infinity();
    if (kind_ == kZero) {
      f = 0;
    } else if (kind_ == kFinite) {
      constexpr int kMinNormal = L::min_exponent - 1, kDigits = L::digits;
      // The exponent of the last bit the type keeps, and the mantissa's bits below it.
      const int last = exp_ - (kDigits - 1) > kMinNormal - (kDigits - 1)
                           ? exp_ - (kDigits - 1)
                           : kMinNormal - (kDigits - 1);
      const int drop = last - (exp_ - 63);  // 64 - digits or more
      std::uint64_t kept = 0;
      if (drop <= 64) {  // else below half the type's smallest number: 0
        const std::uint64_t rest = drop == 64 ? mant_ : mant_ & ((std::uint64_t{1} << drop) - 1);
        const std::uint64_t half = std::uint64_t{1} << (drop - 1);
        kept = drop == 64 ? 0 : mant_ >> drop;
        if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
      }
      f = std::ldexp(static_cast<F>(kept), last);  // exact, or an infinity past the range
    }
    return neg_ ? -f : f;
  }
  explicit operator float() const { return to<float>(); }
  explicit operator double() const { return to<double>(); }

  // Toward zero, as C converts; a value beyond the integer's range, or not finite, gives its
  // nearest limit (0 for NaN), where C leaves the result undefined.
  template <std::integral I>
  requires(!std::same_as<I, bool>) constexpr explicit operator I() const {
    if (kind_ == kNan || kind_ == kZero) return 0;
    std::uint64_t magnitude = ~std::uint64_t{0};  // saturated
    if (kind_ == kFinite && exp_ < 64) magnitude = exp_ < 0 ? 0 : mant_ >> (63 - exp_);
    using L = std::numeric_limits<I>;
    if constexpr (std::is_signed_v<I>) {
      if (neg_) {
        const auto limit = static_cast<std::uint64_t>(L::max()) + 1;
        if (magnitude >= limit) return L::min();
        return static_cast<I>(-static_cast<std::int64_t>(magnitude));
      }
    } else if (neg_) {
      return 0;
    }
    if (magnitude > static_cast<std::uint64_t>(L::max())) return L::max();
    return static_cast<I>(magnitude);
  }
  constexpr explicit operator bool() const { return kind_ != kZero; }

  // ---- Arithmetic ------------------------------------------------------------------------------

  constexpr PortableReal operator-() const {
    PortableReal r = *this;
    if (kind_ != kNan) r.neg_ = !neg_;
    return r;
  }
  constexpr PortableReal operator+() const { return *this; }

  friend constexpr PortableReal operator+(const PortableReal& a, const PortableReal& b) {
    return sum(a, b, b.neg_);
  }
  friend constexpr PortableReal operator-(const PortableReal& a, const PortableReal& b) {
    return sum(a, b, !b.neg_);
  }
  friend constexpr PortableReal operator*(const PortableReal& a, const PortableReal& b) {
    return product(a, b);
  }
  friend constexpr PortableReal operator/(const PortableReal& a, const PortableReal& b) {
    return quotient(a, b);
  }
  constexpr PortableReal& operator+=(const PortableReal& b) { return *this = *this + b; }
  constexpr PortableReal& operator-=(const PortableReal& b) { return *this = *this - b; }
  constexpr PortableReal& operator*=(const PortableReal& b) { return *this = *this * b; }
  constexpr PortableReal& operator/=(const PortableReal& b) { return *this = *this / b; }

  // ---- Comparisons: NaN is unordered, equal to nothing; the two zeros are equal ----------------

  friend constexpr bool operator==(const PortableReal& a, const PortableReal& b) {
    return compare(a, b) == kEqual;
  }
  friend constexpr bool operator!=(const PortableReal& a, const PortableReal& b) {
    return !(a == b);
  }
  friend constexpr bool operator<(const PortableReal& a, const PortableReal& b) {
    return compare(a, b) == kLess;
  }
  friend constexpr bool operator>(const PortableReal& a, const PortableReal& b) { return b < a; }
  friend constexpr bool operator<=(const PortableReal& a, const PortableReal& b) {
    const Order o = compare(a, b);
    return o == kLess || o == kEqual;
  }
  friend constexpr bool operator>=(const PortableReal& a, const PortableReal& b) { return b <= a; }

 private:
  enum Kind : std::uint8_t { kZero, kFinite, kInfinite, kNan };
  enum Order : std::uint8_t { kLess, kEqual, kGreater, kUnordered };

  std::uint64_t mant_ = 0;
  int exp_ = 0;
  Kind kind_ = kZero;
  bool neg_ = false;

  static constexpr PortableReal special(Kind kind, bool negative) {
    PortableReal r;
    r.kind_ = kind;
    r.neg_ = negative;
    return r;
  }
  static constexpr PortableReal zero(bool negative) { return special(kZero, negative); }
  static constexpr PortableReal finite(bool negative, std::uint64_t m, int e) {
    PortableReal r;
    r.kind_ = kFinite;
    r.neg_ = negative;
    r.mant_ = m;
    r.exp_ = e;
    return r;
  }
  static constexpr PortableReal ofUnsigned(std::uint64_t n) {
    if (n == 0) return PortableReal();
    const int s = std::countl_zero(n);
    return finite(false, n << s, 63 - s);
  }

  // ---- Rounding --------------------------------------------------------------------------------

  // The exact value (hi x 2^64 + lo) x 2^(e - 127), hi's top bit set and lo's lowest bit set
  // also for whatever nonzero bits lay below it, rounded to the format.
  static constexpr PortableReal rounded(bool negative, int e, std::uint64_t hi, std::uint64_t lo) {
    if (e > kMaxExponent) return infinity(negative);
    // The bits kept: 64, fewer below the smallest normal number, none at all below half the
    // smallest small number.
    const int keep = e >= kMinExponent ? 64 : e - kLastBit + 1;
    if (keep < 0) return zero(negative);
    std::uint64_t q = 0;
    bool half = false, rest = false;
    if (keep == 64) {
      q = hi;
      half = lo >> 63 != 0;
      rest = (lo << 1) != 0;
    } else if (keep == 0) {
      half = true;  // hi's top bit
      rest = (hi << 1) != 0 || lo != 0;
    } else {
      const int s = 64 - keep;  // 1 to 63
      q = hi >> s;
      half = ((hi >> (s - 1)) & 1) != 0;
      rest = (hi & ((std::uint64_t{1} << (s - 1)) - 1)) != 0 || lo != 0;
    }
    const int lastBit = e - keep + 1;  // the exponent of q's lowest bit
    if (half && (rest || (q & 1) != 0)) {
      ++q;
      if (q == 0)
        return e + 1 > kMaxExponent ? infinity(negative)  // 64 ones carried over
                                    : finite(negative, std::uint64_t{1} << 63, e + 1);
    }
    if (q == 0) return zero(negative);
    const int s = std::countl_zero(q);
    const int top = lastBit + 63 - s;
    if (top > kMaxExponent) return infinity(negative);
    return finite(negative, q << s, top);
  }

  // As rounded, but hi:lo need only be nonzero: it is shifted up until hi's top bit is set.
  static constexpr PortableReal normalized(bool negative, int e, std::uint64_t hi,
                                           std::uint64_t lo) {
    if (hi == 0) {
      hi = lo;
      lo = 0;
      e -= 64;
    }
    const int s = std::countl_zero(hi);
    if (s != 0) {
      hi = (hi << s) | (lo >> (64 - s));
      lo <<= s;
      e -= s;
    }
    return rounded(negative, e, hi, lo);
  }

  // ---- The operations --------------------------------------------------------------------------

  // a + b with b's sign taken as bNegative (a - b is a + (-b)).
  static constexpr PortableReal sum(const PortableReal& a, const PortableReal& b, bool bNegative) {
    if (a.kind_ == kNan || b.kind_ == kNan) return nan();
    if (a.kind_ == kInfinite) {
      if (b.kind_ == kInfinite && bNegative != a.neg_) return nan();
      return a;
    }
    if (b.kind_ == kInfinite) return infinity(bNegative);
    if (b.kind_ == kZero) return a.kind_ == kZero ? zero(a.neg_ && bNegative) : a;
    if (a.kind_ == kZero) return finite(bNegative, b.mant_, b.exp_);
    // x is the larger magnitude, y the smaller, shifted to x's scale: hi:lo, with the bits below
    // lo's lowest kept there as one.
    const bool aLarger = a.exp_ > b.exp_ || (a.exp_ == b.exp_ && a.mant_ >= b.mant_);
    const PortableReal& x = aLarger ? a : b;
    const PortableReal& y = aLarger ? b : a;
    const bool xNegative = aLarger ? a.neg_ : bNegative;
    const bool yNegative = aLarger ? bNegative : a.neg_;
    const int d = x.exp_ - y.exp_;
    const std::uint64_t m = y.mant_;
    std::uint64_t yHi = 0, yLo = 0;
    if (d == 0) {
      yHi = m;
    } else if (d < 64) {
      yHi = m >> d;
      yLo = m << (64 - d);
    } else if (d == 64) {
      yLo = m;
    } else if (d < 128) {
      yLo = (m >> (d - 64)) | ((m << (128 - d)) != 0 ? 1 : 0);
    } else {
      yLo = 1;
    }
    if (xNegative == yNegative) {
      std::uint64_t hi = x.mant_ + yHi, lo = yLo;
      int e = x.exp_;
      if (hi < x.mant_) {  // carried out of the top: one bit down, the lowest kept as one
        lo = (lo >> 1) | (hi << 63) | (lo & 1);
        hi = (hi >> 1) | (std::uint64_t{1} << 63);
        ++e;
      }
      return rounded(xNegative, e, hi, lo);
    }
    const std::uint64_t lo = 0 - yLo;
    const std::uint64_t hi = x.mant_ - yHi - (yLo != 0 ? 1 : 0);
    if (hi == 0 && lo == 0) return zero(false);  // an exact 0 is +0 when rounding to nearest
    return normalized(xNegative, x.exp_, hi, lo);
  }

  static constexpr PortableReal product(const PortableReal& a, const PortableReal& b) {
    const bool negative = a.neg_ != b.neg_;
    if (a.kind_ == kNan || b.kind_ == kNan) return nan();
    if (a.kind_ == kInfinite || b.kind_ == kInfinite)
      return a.kind_ == kZero || b.kind_ == kZero ? nan() : infinity(negative);
    if (a.kind_ == kZero || b.kind_ == kZero) return zero(negative);
    // The 128-bit product from four 32-bit halves.
    const std::uint64_t a0 = a.mant_ & 0xffffffff, a1 = a.mant_ >> 32;
    const std::uint64_t b0 = b.mant_ & 0xffffffff, b1 = b.mant_ >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t mid = (p00 >> 32) + (p01 & 0xffffffff) + (p10 & 0xffffffff);
    const std::uint64_t lo = (p00 & 0xffffffff) | (mid << 32);
    const std::uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    return normalized(negative, a.exp_ + b.exp_ + 1, hi, lo);
  }

  static constexpr PortableReal quotient(const PortableReal& a, const PortableReal& b) {
    const bool negative = a.neg_ != b.neg_;
    if (a.kind_ == kNan || b.kind_ == kNan) return nan();
    if (a.kind_ == kInfinite) return b.kind_ == kInfinite ? nan() : infinity(negative);
    if (b.kind_ == kInfinite) return zero(negative);
    if (b.kind_ == kZero) return a.kind_ == kZero ? nan() : infinity(negative);
    if (a.kind_ == kZero) return zero(negative);
    // 66 bits of the quotient of the mantissas, floor(ma x 2^65 / mb), from 2^64 to below 2^66,
    // and whether a remainder is left: the whole part (0 or 1), 64 bits of fraction in one long
    // division, then one bit more.
    const std::uint64_t d = b.mant_;
    const std::uint64_t whole = a.mant_ >= d ? 1 : 0;
    std::uint64_t r = a.mant_ - (whole != 0 ? d : 0);  // below d
    const std::uint64_t fraction = divideWide(r, 0, d, r);
    const std::uint64_t next = r >= d - r ? 1 : 0;  // twice the remainder against d
    r = next != 0 ? r - (d - r) : r;
    const std::uint64_t sticky = r != 0 ? 1 : 0;
    const std::uint64_t qHi = whole << 1 | fraction >> 63, qLo = fraction << 1 | next;
    const std::uint64_t hi = (qHi << 62) | (qLo >> 2), lo = (qLo << 62) | sticky;
    return normalized(negative, a.exp_ - b.exp_, hi, lo);
  }

  // (hi x 2^64 + lo) / d with hi below d and d's top bit set: the 64-bit quotient, and the
  // remainder in rest. Two steps of 32-bit digits, each estimated from d's top digit and put
  // right at most twice (long division as Knuth gives it), in 64-bit arithmetic only.
  static constexpr std::uint64_t divideWide(std::uint64_t hi, std::uint64_t lo, std::uint64_t d,
                                            std::uint64_t& rest) {
    constexpr std::uint64_t kDigit = std::uint64_t{1} << 32;
    const std::uint64_t d1 = d >> 32, d0 = d & 0xffffffff;
    const std::uint64_t lo1 = lo >> 32, lo0 = lo & 0xffffffff;
    std::uint64_t q1 = hi / d1, r = hi - q1 * d1;
    while (q1 >= kDigit || q1 * d0 > (r << 32 | lo1)) {
      --q1;
      r += d1;
      if (r >= kDigit) break;
    }
    const std::uint64_t mid = (hi << 32 | lo1) - q1 * d;  // below d, modulo 2^64
    std::uint64_t q0 = mid / d1;
    r = mid - q0 * d1;
    while (q0 >= kDigit || q0 * d0 > (r << 32 | lo0)) {
      --q0;
      r += d1;
      if (r >= kDigit) break;
    }
    rest = (mid << 32 | lo0) - q0 * d;
    return q1 << 32 | q0;
  }

  static constexpr Order compare(const PortableReal& a, const PortableReal& b) {
    if (a.kind_ == kNan || b.kind_ == kNan) return kUnordered;
    if (a.kind_ == kZero && b.kind_ == kZero) return kEqual;
    if (a.neg_ != b.neg_) return a.neg_ ? kLess : kGreater;
    // The same sign: order the magnitudes, then turn the answer round for negatives.
    Order magnitude = kEqual;
    if (a.kind_ != b.kind_) {
      magnitude = a.kind_ < b.kind_ ? kLess : kGreater;
    } else if (a.kind_ == kFinite && (a.exp_ != b.exp_ || a.mant_ != b.mant_)) {
      magnitude = a.exp_ < b.exp_ || (a.exp_ == b.exp_ && a.mant_ < b.mant_) ? kLess : kGreater;
    }
    if (!a.neg_ || magnitude == kEqual) return magnitude;
    return magnitude == kLess ? kGreater : kLess;
  }
};

// ---- What the number rules ask of it ------------------------------------------------------------

template <>
struct RealOps<PortableReal> {
  static bool isNan(const PortableReal& x) { return x.isNan(); }
  static bool isInf(const PortableReal& x) { return x.isInf(); }
  static bool isFinite(const PortableReal& x) { return x.isFinite(); }

  // Toward zero; a zero keeps the sign of x, as in C.
  static PortableReal trunc(const PortableReal& x) {
    const int e = x.exponent();
    if (!x.isFinite() || x.isZero() || e >= 63) return x;
    if (e < 0) return x.negative() ? -PortableReal() : PortableReal();
    const std::uint64_t whole = x.mantissa() & ~((std::uint64_t{1} << (63 - e)) - 1);
    return signed_(PortableReal::fromBinary(whole, e - 63), x.negative());
  }
  // Down; below zero, one less than trunc wherever a fraction was cut (exact: |x| < 2^63).
  static PortableReal floor(const PortableReal& x) {
    const PortableReal t = trunc(x);
    return x.negative() && t != x ? t - 1 : t;
  }
  static PortableReal abs(const PortableReal& x) { return x.negative() ? -x : x; }

  // The nearest whole number, halves to even; a zero keeps the sign of x.
  static PortableReal nearestEven(const PortableReal& x) {
    const int e = x.exponent();
    if (!x.isFinite() || x.isZero() || e >= 63) return x;
    std::uint64_t q = 0;
    if (e == -1) {
      q = x.mantissa() == std::uint64_t{1} << 63 ? 0 : 1;  // 1/2 goes to 0, above it to 1
    } else if (e >= 0) {
      const int s = 63 - e;  // the bits of the fraction, 1 to 63
      const std::uint64_t m = x.mantissa(), half = std::uint64_t{1} << (s - 1);
      const std::uint64_t rest = m & ((std::uint64_t{1} << s) - 1);
      q = m >> s;
      if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    }
    return signed_(PortableReal(q), x.negative());
  }

  static PortableReal fromBinary(std::uint64_t m, int e) { return PortableReal::fromBinary(m, e); }

  // |x| = mantissa(x) x 2^(exponent(x) - 63), the mantissa's top bit set; x finite, nonzero.
  static std::uint64_t mantissa(const PortableReal& x) { return x.mantissa(); }
  static int exponent(const PortableReal& x) { return x.exponent(); }

  static Single toSingle(const PortableReal& x) { return x.to<Single>(); }

  // The exact value m x 2^(e - 63), rounded by the exact decimal routine.
  static Decimal16 decimal16(const PortableReal& x) {
    return decimal16Of(x.mantissa(), x.exponent() - 63);
  }

 private:
  static PortableReal signed_(const PortableReal& x, bool negative) { return negative ? -x : x; }
};

}  // namespace pp
