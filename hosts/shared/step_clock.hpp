// Conversions between nanoseconds and the periods of the timer's 1193182 Hz input clock, of
// which a step has 2048. Split at whole seconds, so that days of them cannot overflow.
#pragma once

#include <time.h>

#include <cstdint>

#include "console/timing.hpp"

namespace pp {

inline constexpr std::uint64_t kNsPerSecond = 1000000000;

// Whole timer periods in `ns` nanoseconds (rounded down).
constexpr std::uint64_t pitFromNs(std::uint64_t ns) {
  return ns / kNsPerSecond * kPitHz + ns % kNsPerSecond * kPitHz / kNsPerSecond;
}

// The nanoseconds it takes for `pit` timer periods to pass (rounded up), so that a sleep of
// that long never wakes before them.
constexpr std::uint64_t nsFromPit(std::uint64_t pit) {
  return pit / kPitHz * kNsPerSecond + (pit % kPitHz * kNsPerSecond + kPitHz - 1) / kPitHz;
}

// The host clock: timer periods since local midnight, read once, then carried on by the
// monotonic clock so that it never jumps (a changed wall clock or a new day changes nothing).
// A host and its speaker share one, so that what is heard lines up with what is shown.
class StepClock {
 public:
  StepClock() {
    const std::uint64_t real = read(CLOCK_REALTIME);
    mono0_ = read(CLOCK_MONOTONIC);
    const time_t seconds = static_cast<time_t>(real / kNsPerSecond);
    struct tm local {};
    localtime_r(&seconds, &local);
    const auto sinceMidnight =
        static_cast<std::uint64_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    pit0_ = sinceMidnight * kPitHz + real % kNsPerSecond * kPitHz / kNsPerSecond;
  }
  static std::uint64_t read(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * kNsPerSecond +
           static_cast<std::uint64_t>(ts.tv_nsec);
  }
  std::uint64_t monoNs() const { return read(CLOCK_MONOTONIC); }
  std::uint64_t mono0() const { return mono0_; }
  std::uint64_t pit0() const { return pit0_; }
  std::uint64_t pitNow() const { return pit0_ + pitFromNs(monoNs() - mono0_); }
  // The monotonic moment at which the clock reaches `pit` periods (its start, for one before).
  std::uint64_t monoAt(std::uint64_t pit) const {
    return mono0_ + (pit > pit0_ ? nsFromPit(pit - pit0_) : 0);
  }
  Steps now() const { return pitNow() / kPitPerStep; }
  // The monotonic moment of a sleep's deadline step, or 0 for none: far deadlines (a day is
  // some 50 million steps; kNever is the farthest) are waits for input alone.
  std::uint64_t monoDeadline(Steps deadline) const {
    return deadline < kNever / (2 * kPitPerStep) ? monoAt(deadline * kPitPerStep) : 0;
  }

 private:
  std::uint64_t mono0_ = 0;
  std::uint64_t pit0_ = 0;
};

}  // namespace pp
