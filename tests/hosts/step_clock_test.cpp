// Nanoseconds and timer periods: exact over a whole day, and a sleep never ends early.
#include <gtest/gtest.h>

#include "hosts/shared/step_clock.hpp"

namespace pp {
namespace {

TEST(StepClock, WholeSecondsAndDaysConvertExactly) {
  EXPECT_EQ(pitFromNs(kNsPerSecond), kPitHz);
  EXPECT_EQ(pitFromNs(86400 * kNsPerSecond), 86400 * kPitHz);  // no overflow in a day
  EXPECT_EQ(pitFromNs(30 * 86400 * kNsPerSecond), 30 * 86400 * kPitHz);
  EXPECT_EQ(nsFromPit(kPitHz), kNsPerSecond);
  EXPECT_EQ(pitFromNs(999999999), kPitHz - 1);
}

// The wait computed for a deadline is the shortest one that reaches it.
TEST(StepClock, WaitsReachTheirDeadlineAndNoLater) {
  for (const std::uint64_t base : {std::uint64_t{0}, 86399 * kPitHz, 7 * 86400 * kPitHz}) {
    for (std::uint64_t p = base + 1; p < base + 3 * kPitHz; p += 65537) {
      const std::uint64_t ns = nsFromPit(p);
      ASSERT_GE(pitFromNs(ns), p) << p;
      ASSERT_LT(pitFromNs(ns - 1), p) << p;
    }
  }
}

// A sleep's deadline: a step becomes its monotonic moment, the farthest ones none at all.
TEST(StepClock, DeadlinesBecomeMonotonicMomentsAndFarOnesNone) {
  const StepClock clock;
  const Steps soon = clock.now() + 32;
  EXPECT_EQ(clock.monoDeadline(soon), clock.monoAt(soon * kPitPerStep));
  EXPECT_GT(clock.monoDeadline(soon), clock.monoNs());
  EXPECT_EQ(clock.monoDeadline(kNever), 0u);
  EXPECT_EQ(clock.monoDeadline(kNever / 2), 0u);
}

}  // namespace
}  // namespace pp
