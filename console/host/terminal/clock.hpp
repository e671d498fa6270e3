// Conversions between nanoseconds and the periods of the timer's 1193182 Hz input clock, of
// which a step has 2048. Split at whole seconds, so that days of them cannot overflow.
#pragma once

#include <cstdint>

namespace pp::terminal {

inline constexpr std::uint64_t kPitHz = 1193182;
inline constexpr std::uint64_t kNsPerSecond = 1000000000;
inline constexpr std::uint64_t kPitPerStep = 2048;

// Whole timer periods in `ns` nanoseconds (rounded down).
constexpr std::uint64_t pitFromNs(std::uint64_t ns) {
  return ns / kNsPerSecond * kPitHz + ns % kNsPerSecond * kPitHz / kNsPerSecond;
}

// The nanoseconds it takes for `pit` timer periods to pass (rounded up), so that a sleep of
// that long never wakes before them.
constexpr std::uint64_t nsFromPit(std::uint64_t pit) {
  return pit / kPitHz * kNsPerSecond + (pit % kPitHz * kNsPerSecond + kPitHz - 1) / kPitHz;
}

}  // namespace pp::terminal
