// Numbers as the program holds them: every variable single precision, every expression worked
// out with a 64-bit mantissa, and the three whole-number rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/real.hpp"  // Single, what a variable holds; Real, what expressions are worked in

namespace pp {

// Run-time errors of the program, carried by RuntimeError.
enum ErrorCode : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kDivisionByZero = 11,
  kOutOfTextSpace = 14,
  kTextTooLong = 15,
};

// A run-time error on its way to the error trap.
struct RuntimeError {
  int code;
};

// The longest text the program can hold.
inline constexpr std::size_t kMaxText = 32767;

[[noreturn]] void raise(int code);

// Stores an expression's value in a variable: rounds to single precision (nearest, halves to
// even) and raises overflow when the value lies beyond the single-precision range.
Single store(Real x);

// The largest whole number not above x.
Real floorInt(Real x);
// The whole part of x, toward zero.
Real truncInt(Real x);
// Nearest whole number, halves to even, as a 16-bit signed value; overflow outside it.
int roundInt(Real x);

// What the model's own counts need of Real, spelt the same in both forms of the working type:
// the nearest whole number, halves to even, still a Real (an infinity or NaN stays as it is).
inline Real nearestEven(Real x) { return RealOps<Real>::nearestEven(x); }
// Neither infinite nor undefined.
inline bool isFinite(Real x) { return !RealOps<Real>::isNan(x) && !RealOps<Real>::isInf(x); }
// Exactly m x 2^e: a constant written bit for bit.
inline Real binaryReal(std::uint64_t m, int e) { return RealOps<Real>::fromBinary(m, e); }

// The printed form of a number: sign place, digits, trailing space (" 8 ", "-3 ", " .5 ",
// " 5E-002 "). Raises overflow for an infinite or undefined value.
std::string formatNumber(Real x);

// The leading numeric value of a text, 0 when there is none (the `&` bases, sign, point,
// exponent, the 18-digit and exponent limits). The value keeps the extended precision.
Real parseNumber(std::string_view text);

// Joins two texts, raising "text too long" past the longest text the program holds.
void appendText(std::string& to, std::string_view more);

// The letters a to z become A to Z; everything else, Greek included, stays as it is. The
// program's own rule, whatever the C library's locale would say of the other codes.
constexpr char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string upperAscii(std::string_view text);

}  // namespace pp

namespace pp {
// Stores a number the player typed: like store, but a value beyond the single-precision range
// counts as 0, as other out-of-range entries do, instead of ending the program.
Single storeTyped(Real x);
}  // namespace pp
