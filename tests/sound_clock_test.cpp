// The tone queue, tunes, delays, the one-second ticker, random numbers and the error trap, on the
// virtual clock (32 steps a tick).
#include <gtest/gtest.h>

#include "tests/support/harness.hpp"

namespace pp {
namespace {

using namespace test;  // the harness: Rig, the screen readers, attr, cp

TEST(ToneQueue, TenTonesReturnAtOnceAndPlayBackToBack) {
  Rig r;
  for (int f = 500; f <= 5000; f += 500) r.con.tone(f, 1);
  EXPECT_EQ(r.host.time(), 0u);
  const auto& log = r.host.speakerLog();
  ASSERT_EQ(log.size(), 10u);
  for (std::size_t k = 0; k < log.size(); ++k) {
    EXPECT_EQ(log[k].divisor, 1193182u / (500u * (k + 1)));
    EXPECT_EQ(log[k].start, 32 * k);
    EXPECT_EQ(log[k].sound, 32u);
    EXPECT_EQ(log[k].tail, 0u);
  }
}

TEST(ToneQueue, FullQueueWaitsForOneMoreToneToFinish) {
  Rig r;
  std::vector<Steps> returned;
  for (int k = 0; k < 40; ++k) {
    r.con.tone(1000, 1);
    returned.push_back(r.host.time());
  }
  // One sounding and 32 waiting: the 34th call waits till the first has finished, and so on.
  for (int k = 0; k < 33; ++k) EXPECT_EQ(returned[k], 0u) << k;
  for (int k = 33; k < 40; ++k) EXPECT_EQ(returned[k], 32u * (k - 32)) << k;
  EXPECT_EQ(r.con.tonesWaiting(), 32u);
}

TEST(ToneQueue, ArgumentRulesAndSilence) {
  Rig r;
  EXPECT_EQ(r.go([&] { r.con.tone(36, 1); }).error, kIllegalFunctionCall);
  EXPECT_EQ(r.go([&] { r.con.tone(37, -1); }).error, kIllegalFunctionCall);
  EXPECT_EQ(r.go([&] { r.con.tone(37, 67108864.5); }).error, kIllegalFunctionCall);
  r.con.tone(300, 8);
  r.con.tone(400, 1);
  r.con.tone(100, 0);  // silences at once; the frequency is not looked at
  EXPECT_EQ(r.host.speakerLog().back().kind, SpeakerEvent::kSilence);
  EXPECT_EQ(r.con.playbackEnd(), 0u);
  r.con.tone(12, 0);
  // Lengths: the duration times 32, halves to even, at least one step.
  r.con.tone(1000, 0.001);
  EXPECT_EQ(r.host.speakerLog().back().sound, 1u);
  r.con.tone(1000, 4.5 / 32 * 5);  // 22.5 steps: 22
  EXPECT_EQ(r.host.speakerLog().back().sound, 22u);
  r.con.beep();
  EXPECT_EQ(r.host.speakerLog().back().divisor, 1492u);
  EXPECT_EQ(r.host.speakerLog().back().sound, 144u);
}

TEST(Tunes, TheFarewellTunesLengthsAndPitches) {
  Rig r;
  r.con.playTune("MB O1 A12 A12 A12 F.");
  r.con.playTune("mb o1 g12 g 12 g12 e .");  // either case; blanks before the length and dots
  EXPECT_EQ(r.host.time(), 0u);              // background: returns at once
  const auto& log = r.host.speakerLog();
  ASSERT_EQ(log.size(), 8u);
  const std::uint32_t divisors[] = {5423, 5423, 5423, 6779, 6026, 6026, 6026, 7231};
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(log[k].divisor, divisors[k]);
    const bool last = k % 4 == 3;
    EXPECT_EQ(log[k].sound, last ? 382u : 85u);
    EXPECT_EQ(log[k].tail, last ? 54u : 12u);
  }
  EXPECT_EQ(r.con.playbackEnd(), 2u * 727u);
}

TEST(Tunes, ForegroundWaitsAndFaultsRaiseAfterEarlierNotes) {
  Rig r;
  r.con.playTune("O4 C");  // foreground at start-up: waits until played out
  EXPECT_EQ(r.host.time(), 291u);
  EXPECT_EQ(r.host.speakerLog().back().divisor, 18078u >> 4);
  const char* faults[] = {"O7", "A65", "A0", "X", "MX", "O"};
  for (const char* t : faults)
    EXPECT_EQ(r.go([&] { r.con.playTune(t); }).error, kIllegalFunctionCall) << t;
  const std::size_t before = r.host.speakerLog().size();
  r.go([&] { r.con.playTune("MB C D O9 E"); });
  EXPECT_EQ(r.host.speakerLog().size(), before + 2);
}

TEST(Clock, DelayTicks) {
  const struct {
    Real seconds;
    Steps ticks;
  } cases[] = {{0, 0}, {0.1, 2}, {0.2, 4}, {1, 18}, {1.5, 27}};
  for (const auto& c : cases) {
    Rig r(5 * 32);  // on a tick boundary: the wait is exactly n ticks
    r.con.delaySeconds(c.seconds);
    EXPECT_EQ(r.host.time() - 5 * 32, c.ticks * 32) << static_cast<double>(c.seconds);
  }
  Rig mid(5 * 32 + 20);  // within a tick: the first tick ends early
  mid.con.delaySeconds(0.1);
  EXPECT_EQ(mid.host.time(), 7u * 32);
  Rig r;
  EXPECT_EQ(r.go([&] { r.con.delaySeconds(-1); }).error, kIllegalFunctionCall);
  EXPECT_EQ(r.go([&] { r.con.delaySeconds(86401); }).error, kIllegalFunctionCall);
}

// A host whose timers wake late, as a browser tab out of sight does: every sleep lasts 17 ticks
// beyond its deadline.
class LateHost : public VirtualHost {
 public:
  void sleepUntil(Steps deadline, bool wakeOnInput) override {
    VirtualHost::sleepUntil(deadline == kNever ? deadline : deadline + 17 * 32, wakeOnInput);
  }
};

TEST(Clock, DelayCountsTheTicksThatPassedHoweverLateTheHostWakes) {
  LateHost host;
  Console con(host, host);
  con.delaySeconds(1.5);  // 27 ticks: two late wakes, not 27
  EXPECT_GE(host.time(), 27u * 32);
  EXPECT_LE(host.time(), 36u * 32);
}

TEST(Clock, ClockSecondsAndRandomNumbers) {
  Rig r(32 * 18206);
  EXPECT_NEAR(static_cast<double>(r.con.clockSeconds()), 18206 * 0.05492549321979919, 1e-9);
  r.con.reseed(0);
  EXPECT_EQ(r.con.random01(), 0);        // state 1: (1 div 2) / 2^31
  const Real second = r.con.random01();  // state 134775814
  EXPECT_EQ(second, static_cast<Real>(134775814u >> 1) / 2147483648.0);
  for (int k = 0; k < 1000; ++k) {
    const Real x = r.con.random01();
    ASSERT_GE(x, 0);
    ASSERT_LT(x, 1);
  }
}

// A ticker fixture: the handler notes the virtual time of each call.
struct TickerRig : Rig {
  std::vector<Steps> calls;
  std::function<void()> inside;  // what the handler does besides noting the call
  TickerRig() : Rig(0) {}
  void arm(Real seconds = 1) {
    con.tickerArm(seconds, [this] {
      calls.push_back(host.time());
      if (inside) inside();
    });
  }
  // Makes an event check at every clock tick until the virtual time reaches `until`.
  void spin(Steps until) {
    while (host.time() < until) {
      con.eventCheck();
      host.sleepUntil((host.time() / kStepsPerTick + 1) * kStepsPerTick, false);
    }
    con.eventCheck();
  }
  // Makes an event check at every step until `until`, and at once after a check that took time.
  void checkEveryStep(Steps until) {
    for (Steps step = host.time(); host.time() < until; ++step) {
      host.sleepUntil(step, false);
      con.eventCheck();
    }
  }
};

constexpr Steps kTick = 32;

TEST(Ticker, FirstTickAfterOnePeriodThenEveryPeriod) {
  TickerRig t;
  t.arm();
  t.con.tickerOn();
  t.spin(kTick * 60);
  EXPECT_EQ(t.calls, (std::vector<Steps>{kTick * 18, kTick * 36, kTick * 54}));
  EXPECT_EQ(t.go([&] { t.con.tickerArm(-1, [] {}); }).error, kIllegalFunctionCall);
  EXPECT_EQ(t.go([&] { t.con.tickerArm(86401, [] {}); }).error, kIllegalFunctionCall);
}

TEST(Ticker, HeldTickDeliveredAtOnceAfterRearmingButOffDropsIt) {
  for (bool useOff : {false, true}) {
    SCOPED_TRACE(useOff ? "off" : "stop");
    TickerRig t;
    t.arm();
    t.con.tickerOn();
    t.con.tickerStop();
    t.spin(kTick * 30);  // longer than a period while stopped: one tick held
    EXPECT_TRUE(t.calls.empty());
    if (useOff) t.con.tickerOff();
    t.arm();
    t.con.tickerOn();
    t.con.eventCheck();
    if (useOff) {
      EXPECT_TRUE(t.calls.empty());
      t.spin(kTick * 48);
      EXPECT_EQ(t.calls, std::vector<Steps>{kTick * 48});  // a full period after arming
    } else {
      EXPECT_EQ(t.calls, std::vector<Steps>{kTick * 30});  // at the very next check
    }
  }
}

TEST(Ticker, OnAfterOffGoesOnCountingFromWhereItStood) {
  TickerRig t;
  t.arm();
  t.con.tickerOn();
  t.spin(kTick * 10);  // 8 ticks of the period left
  t.con.tickerOff();
  t.spin(kTick * 100);  // the count stands still
  t.con.tickerOn();
  t.spin(kTick * 130);
  EXPECT_EQ(t.calls, (std::vector<Steps>{kTick * 108, kTick * 126}));
}

TEST(Ticker, NeverArmedTickerHoldsNothingWhenStopped) {
  // The table and the calculator stop the ticker; before the first quiz it has never been armed,
  // so the first question's count shows 20 for a full period.
  TickerRig t;
  t.con.tickerStop();
  t.spin(kTick * 40);
  t.arm();
  t.con.tickerOn();
  t.spin(kTick * 58);
  EXPECT_EQ(t.calls, std::vector<Steps>{kTick * 58});
}

TEST(Ticker, TickDueInsideWaitKeyIsDeliveredAfterTheKey) {
  TickerRig t;
  t.arm();
  t.con.tickerOn();
  t.host.pressAt(kTick * 40, keys::ch('k'));
  EXPECT_EQ(t.con.waitKey(), "k");
  EXPECT_TRUE(t.calls.empty());
  t.con.eventCheck();
  EXPECT_EQ(t.calls, std::vector<Steps>{kTick * 40});
}

TEST(Ticker, HandlerIsNeverReenteredAndItsHeldTickFollowsAtOnce) {
  // A period of 2 ticks and a handler that waits 9: ticks fall due inside it. Each call begins
  // at the first check after the one before has returned, not inside it.
  TickerRig t;
  std::vector<Steps> returns;
  t.inside = [&] {
    t.con.delaySeconds(0.5);
    returns.push_back(t.host.time());
  };
  t.arm(0.1);
  t.con.tickerOn();
  t.checkEveryStep(kTick * 40);
  ASSERT_GE(t.calls.size(), 3u);
  EXPECT_EQ(t.calls[0], kTick * 2);
  for (std::size_t k = 1; k < t.calls.size(); ++k) EXPECT_EQ(t.calls[k], returns[k - 1]) << k;
}

TEST(Ticker, OnStopAndOffInsideTheHandler) {
  // On does nothing inside the handler, which turns the ticker on again as it returns; a stop
  // or an off inside it sticks, the stop keeping the next tick for a later on, the off not.
  const struct {
    const char* name;
    void (Console::*call)();
    std::vector<Steps> beforeOn, afterOn;  // calls up to tick 60, then after an on at tick 60
  } cases[] = {
      {"on", &Console::tickerOn, {kTick * 18, kTick * 36, kTick * 54}, {kTick * 72}},
      {"stop", &Console::tickerStop, {kTick * 18}, {kTick * 60, kTick * 72}},
      {"off", &Console::tickerOff, {kTick * 18}, {kTick * 78}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TickerRig t;
    t.inside = [&] { (t.con.*c.call)(); };
    t.arm();
    t.con.tickerOn();
    t.spin(kTick * 60);
    EXPECT_EQ(t.calls, c.beforeOn);
    t.calls.clear();
    t.inside = nullptr;
    t.con.tickerOn();
    t.spin(kTick * 80);
    EXPECT_EQ(t.calls, c.afterOn);
  }
}

TEST(ErrorTrap, OverflowAtTheStoreGoesToTheTrap) {
  Rig r;
  bool trapped = false;
  r.con.errorTrap([&] { trapped = true; });
  Single variable = 0;
  const auto out = r.go([&] { r.con.run([&] { variable = store(1e39); }); });
  EXPECT_TRUE(trapped);
  EXPECT_EQ(out.exitStatus, kExitFarewell);
  EXPECT_EQ(variable, 0);
}

TEST(ErrorTrap, FatalTextWithoutATrapOrInsideIt) {
  for (bool withTrap : {false, true}) {
    Rig r;
    r.con.setColor(2, 1);
    r.con.locate(5, 10);
    if (withTrap) r.con.errorTrap([&] { r.con.locate(0, 0); });  // the trap itself fails: error 5
    const auto out = r.go([&] { r.con.run([&] { raise(kDivisionByZero); }); });
    EXPECT_EQ(out.exitStatus, kExitFatalError);
    const std::string row = test::rowText(r.screen(), 6);
    const std::string expected = withTrap ? "Error 5  at pgm-ctr: " : "Error 11  at pgm-ctr: ";
    EXPECT_EQ(row.substr(0, expected.size()), expected) << row;
    EXPECT_EQ(r.screen().at(6, 1).attr, 7);
  }
}

TEST(EndProgram, ClearsRow25WaitsForSoundAndRestoresTheCursor) {
  Rig r;
  r.con.locate(25, 1);
  r.con.printText("status");
  r.con.playTune("MB O1 A12 A12 A12 F.");
  r.con.locate(3, 4);
  const auto out = r.go([&] { r.con.endProgram(kExitFarewell); });
  EXPECT_EQ(out.exitStatus, kExitFarewell);
  EXPECT_EQ(test::rowText(r.screen(), 25), "");
  EXPECT_EQ(r.host.time(), 727u);
  EXPECT_TRUE(r.screen().cursorVisible);
  EXPECT_EQ(r.host.speakerLog().back().kind, SpeakerEvent::kSilence);
}

}  // namespace
}  // namespace pp
