// The portable form of the working type: a software number with the x87 extended format's
// 64-bit mantissa and exponent range, rounding every operation to nearest with halves to even,
// the same on every platform. Boost.Multiprecision's cpp_bin_float (header-only).
#pragma once

#include <algorithm>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <cmath>
#include <cstdint>
#include <limits>

#include "console/exact_decimal.hpp"
#include "console/real_ops.hpp"

namespace pp {

namespace mp = boost::multiprecision;
// 64 binary digits, exponents -16382 to 16383.
using PortableBackend =
    mp::backends::cpp_bin_float<64, mp::backends::digit_base_2, void, std::int16_t, -16382, 16383>;
// Without expression templates: every operation is evaluated, and rounded, on its own, as the
// x87 does it.
using PortableReal = mp::number<PortableBackend, mp::et_off>;

}  // namespace pp

// ---- A mended difference --------------------------------------------------------------------
// Boost 1.74 rounds a difference wrongly when the two exponents lie exactly 65 apart (the
// mantissa's 64 bits and one): it takes the exact result for the point halfway below the larger
// operand and rounds that tie to even, so an odd larger operand loses one unit in the last place
// (x - y with y a little above 2^-65 x gives the number below x instead of x). Later versions
// decrement only when the larger operand is a power of two and the smaller one is not, which is
// the rule below. Every sum of opposite signs and every difference comes through here; as a
// non-template function of this exact backend, it is preferred to Boost's template.
namespace boost::multiprecision::backends {

inline void do_eval_subtract(pp::PortableBackend& res, const pp::PortableBackend& a,
                             const pp::PortableBackend& b) {
  using B = pp::PortableBackend;
  const auto finite = [](const B& x) {
    return x.exponent() >= B::min_exponent && x.exponent() <= B::max_exponent;
  };
  constexpr int kGap = static_cast<int>(B::bit_count) + 1;
  const int gap = finite(a) && finite(b) ? a.exponent() - b.exponent() : 0;
  if (gap != kGap && gap != -kGap) {
    do_eval_subtract<64, digit_base_2, void, std::int16_t, -16382, 16383>(res, a, b);
    return;
  }
  // |a - b| is the larger magnitude less something below half a unit of its last place; it
  // rounds back to the larger one, except below a power of two, where the units are halved.
  const B& large = gap > 0 ? a : b;
  const B& small = gap > 0 ? b : a;
  const bool negative = gap > 0 ? a.sign() : !a.sign();
  const bool powerOfTwo = eval_lsb(large.bits()) == B::bit_count - 1;
  const bool smallPowerOfTwo = eval_lsb(small.bits()) == B::bit_count - 1;
  res = large;  // may be a or b itself
  if (powerOfTwo && !smallPowerOfTwo) {
    res.bits() = ~static_cast<boost::ulong_long_type>(0);  // the number just below 2^e
    // Both are finite and 65 apart, so the larger exponent less one is still one.
    res.exponent() = static_cast<B::exponent_type>(res.exponent() - 1);
  }
  res.sign() = negative;
}

}  // namespace boost::multiprecision::backends

namespace pp {

template <>
struct RealOps<PortableReal> {
  using B = PortableBackend;

  static bool isNan(const PortableReal& x) { return x.backend().exponent() == B::exponent_nan; }
  static bool isInf(const PortableReal& x) {
    return x.backend().exponent() == B::exponent_infinity;
  }
  static bool isFinite(const PortableReal& x) { return !isNan(x) && !isInf(x); }

  // Boost gives a whole result of 0 the positive sign; C keeps the sign of the argument.
  static PortableReal withSignOf(PortableReal r, const PortableReal& x) {
    if (r == 0 && r.backend().sign() != x.backend().sign()) r = -r;
    return r;
  }
  static PortableReal floor(const PortableReal& x) {
    return isFinite(x) ? withSignOf(mp::floor(x), x) : x;
  }
  static PortableReal trunc(const PortableReal& x) {
    return isFinite(x) ? withSignOf(mp::trunc(x), x) : x;
  }
  static PortableReal abs(const PortableReal& x) { return mp::abs(x); }

  // Boost's round() takes halves away from zero: the rule is worked out from floor. The
  // fraction x - floor(x) is exact, and so are floor(x) + 1 and the halving.
  static PortableReal nearestEven(const PortableReal& x) {
    if (!isFinite(x)) return x;
    const PortableReal f = floor(x);
    const PortableReal fraction = x - f;
    PortableReal r = f;
    if (fraction > 0.5 || (fraction == 0.5 && floor(f / 2) * 2 != f)) r = f + 1;
    return withSignOf(r, x);
  }

  static PortableReal fromBinary(std::uint64_t m, int e) { return mp::ldexp(PortableReal(m), e); }

  // |x| = mantissa(x) x 2^(exponent(x) - 63), the mantissa's top bit set; x finite, nonzero.
  static std::uint64_t mantissa(const PortableReal& x) {
    boost::ulong_long_type m = 0;
    eval_convert_to(&m, x.backend().bits());
    return m;
  }
  static int exponent(const PortableReal& x) { return x.backend().exponent(); }

  // Rounds the 64-bit mantissa once, at the last bit a single keeps: 24 bits from the leading
  // one, none below 2^-149 (the small singles keep fewer).
  static Single toSingle(const PortableReal& x) {
    if (isNan(x)) return std::numeric_limits<Single>::quiet_NaN();
    const bool negative = x.backend().sign();
    Single f = std::numeric_limits<Single>::infinity();
    if (x == 0) {
      f = 0;
    } else if (!isInf(x)) {
      const std::uint64_t m = mantissa(x);
      const int e = exponent(x);
      const int last = std::max(e - 23, -149);  // the exponent of the single's last bit
      const int drop = last - (e - 63);         // bits of the mantissa below it, 40 or more
      std::uint64_t kept = 0;
      if (drop <= 64) {
        const std::uint64_t rest = drop == 64 ? m : m & ((std::uint64_t{1} << drop) - 1);
        const std::uint64_t half = std::uint64_t{1} << (drop - 1);
        kept = drop == 64 ? 0 : m >> drop;
        if (rest > half || (rest == half && (kept & 1))) ++kept;
      }                                                 // else below half the smallest single: 0
      f = std::ldexp(static_cast<Single>(kept), last);  // exact, or an infinity past the range
    }
    return negative ? -f : f;
  }

  // The exact value m x 2^(e - 63), rounded by the exact decimal routine.
  static Decimal16 decimal16(const PortableReal& x) {
    return decimal16Of(mantissa(x), exponent(x) - 63);
  }
};

}  // namespace pp
