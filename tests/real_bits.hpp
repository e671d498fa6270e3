// A number of either working type taken apart, for the tests that hold the two side by side:
// |x| = mantissa x 2^(exponent - 63), the mantissa's top bit set; the sign kept for 0 and
// infinity; every NaN alike. Each test reads the bits of its own kinds of number into it.
#pragma once

#include <cstdint>

namespace pp {

struct Bits {
  enum Kind { kZero, kFinite, kInfinite, kNan } kind;
  bool negative;
  std::uint64_t mantissa;
  int exponent;
  bool operator==(const Bits&) const = default;
};

}  // namespace pp
