// What the number rules need of a working type, beyond its arithmetic and comparisons.
//
// A working type holds a 64-bit mantissa and rounds every operation to nearest with halves to
// even, in the exponent range of the x87 extended format. There are two forms of it (the native
// long double of x86 and a software type, see console/real.hpp); each specialises RealOps with
// the same static functions, so that the rules in console/number_rules.hpp are written once.
#pragma once

#include <cstdint>
#include <string>

namespace pp {

using Single = float;  // what a variable holds

// A magnitude rounded to 16 significant decimal digits: |x| = d.ddddddddddddddd x 10^exponent.
struct Decimal16 {
  std::string digits;  // 16 digits, the first not 0
  int exponent;        // the decimal exponent of the first digit
};

// The operations of one form of the working type T:
//   static bool isNan(T), isInf(T)
//   static T floor(T), trunc(T), abs(T)
//   static T nearestEven(T)            nearest whole number, halves to even
//   static T fromBinary(uint64_t m, int e)  exactly m x 2^e
//   static Single toSingle(T)          nearest single, halves to even, straight from the 64-bit
//                                      value; an infinity when beyond the single range
//   static Decimal16 decimal16(T)      of a finite, nonzero magnitude, exactly rounded
template <class T>
struct RealOps;

}  // namespace pp
