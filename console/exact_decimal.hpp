// A binary number to 16 significant decimal digits, exactly rounded, with no library beyond the
// standard one: the software working type prints through it (console/portable_real.hpp).
#pragma once

#include <cstdint>

#include "console/real_ops.hpp"

namespace pp {

// The range decimal16Of takes: every finite nonzero value of the x87 extended format, its small
// (denormal) numbers included, lies in [2^kExactDecimalMinBit, 2^(kExactDecimalMaxBit + 1)).
inline constexpr int kExactDecimalMinBit = -16445;
inline constexpr int kExactDecimalMaxBit = 16383;

// m x 2^e2 rounded to 16 significant digits, halves to even; m nonzero, the value within the
// range above.
Decimal16 decimal16Of(std::uint64_t m, int e2);

}  // namespace pp
