// The working type of expressions, Real, chosen here and nowhere else.
//
// Expressions are worked out with a 64-bit mantissa, every operation rounded to nearest with
// halves to even, in the x87 extended format's exponent range, so that the program prints the
// same numbers on every platform. Where long double is exactly that format (x86, x86-64) it is
// the working type: the hardware does it at no cost. Elsewhere long double is a 113-bit quad
// (wasm32, Linux on aarch64) or plain double (macOS on arm64, MSVC) and would round differently,
// so the software form of console/portable_real.hpp is used. Defining PP_PORTABLE_REAL (the
// CMake option of that name) asks for the software form on x86 too.
#pragma once

#include "console/native_real.hpp"
#include "console/real_ops.hpp"

#if defined(PP_PORTABLE_REAL) || !PP_LONG_DOUBLE_IS_X87
#include "console/portable_real.hpp"
namespace pp {
using Real = PortableReal;
inline constexpr bool kPortableReal = true;
}  // namespace pp
#else
namespace pp {
using Real = long double;
inline constexpr bool kPortableReal = false;
}  // namespace pp
#endif
