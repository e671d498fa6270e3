// The timer of the machine the program models, defined once for the model and every host.
//
// The speaker's channel and the clock both count periods of the timer's 1193182 Hz input clock:
// a clock tick is 65536 of them (18.20648193359375 ticks a second) and a step, the unit of every
// sound length and of the hosts' clocks, is 2048 (1/32 of a tick, about 1.716 ms).
#pragma once

#include <cstdint>
#include <limits>

namespace pp {

using Steps = std::uint64_t;

inline constexpr std::uint64_t kPitHz = 1193182;
inline constexpr std::uint64_t kPitPerTick = 65536;
inline constexpr std::uint64_t kPitPerStep = 2048;
inline constexpr Steps kStepsPerTick = kPitPerTick / kPitPerStep;  // 32
inline constexpr double kStepsPerSecond = static_cast<double>(kPitHz) / kPitPerStep;
inline constexpr double kTicksPerSecond = static_cast<double>(kPitHz) / kPitPerTick;  // exact
inline constexpr Steps kNever = std::numeric_limits<Steps>::max();

}  // namespace pp
