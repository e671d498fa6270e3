// The native form of the working type: x86's long double, which is the x87 extended format
// itself, so the hardware does every rounding. Only where PP_LONG_DOUBLE_IS_X87 holds.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/real_ops.hpp"

// The x87 extended format: a 64-bit mantissa and binary exponents -16382 to 16383 (in the
// C library's terms, 2^(LDBL_MIN_EXP - 1) is the smallest normal number). long double is this
// on x86 and x86-64; it is a 113-bit quad on wasm32 and Linux on aarch64, and double on macOS on
// arm64 and with MSVC.
#if LDBL_MANT_DIG == 64 && LDBL_MIN_EXP == -16381 && LDBL_MAX_EXP == 16384
#define PP_LONG_DOUBLE_IS_X87 1
#else
#define PP_LONG_DOUBLE_IS_X87 0
#endif

#if PP_LONG_DOUBLE_IS_X87
namespace pp {

using NativeReal = long double;

template <>
struct RealOps<long double> {
  static bool isNan(long double x) { return std::isnan(x); }
  static bool isInf(long double x) { return std::isinf(x); }
  static long double floor(long double x) { return std::floor(x); }
  static long double trunc(long double x) { return std::trunc(x); }
  static long double abs(long double x) { return std::fabs(x); }
  // The program never leaves the default rounding mode: nearest, halves to even.
  static long double nearestEven(long double x) { return std::nearbyint(x); }
  static long double fromBinary(std::uint64_t m, int e) {
    return std::ldexp(static_cast<long double>(m), e);
  }
  // The FPU rounds to single straight from the extended value.
  static Single toSingle(long double x) { return static_cast<Single>(x); }
  // The C library prints the exact binary value, rounded halves to even.
  static Decimal16 decimal16(long double m) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15Le", m);
    Decimal16 d{std::string(), 0};
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
      if (*p >= '0' && *p <= '9') d.digits += *p;
    d.exponent = static_cast<int>(std::strtol(p + 1, nullptr, 10));  // %Le always writes one
    return d;
  }
};

}  // namespace pp
#endif
