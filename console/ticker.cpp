// The clock reading, the waits counted in ticks, and the one-second ticker.
#include "console/console.hpp"

#include <algorithm>

namespace pp {

// 0.05492549321979919 rounded to 64 bits, written bit for bit: a long double literal would be
// rounded twice where long double is wider than the working type.
const Real kSecondsPerTick = binaryReal(0xe0f98dd18804562e, -68);

namespace {
constexpr Steps kTicksPerDay = 1573040;  // the clock starts again from 0 at midnight
}  // namespace

// ---- Clock and ticker ---------------------------------------------------------------------------

void Console::delaySeconds(Real seconds) {
  eventCheck();
  if (!(seconds >= 0 && seconds <= 86400)) raise(kIllegalFunctionCall);
  const auto n = static_cast<long>(nearestEven(seconds * kTicksPerSecond));
  Steps seen = now_ / kStepsPerTick;
  for (long counted = 0; counted < n;) {
    eventCheck();
    while (now_ / kStepsPerTick == seen) {
      sleep((seen + 1) * kStepsPerTick, false);
      sync();
    }
    // Every tick that passed counts, however late the host woke (a browser tab out of sight
    // wakes about once a second).
    const Steps tick = now_ / kStepsPerTick;
    counted += static_cast<long>(std::min<Steps>(tick - seen, static_cast<Steps>(n)));
    seen = tick;
  }
}

Real Console::clockSeconds() {
  eventCheck();
  pass_.timed = true;
  return static_cast<Real>((now_ / kStepsPerTick) % kTicksPerDay) * kSecondsPerTick;
}

void Console::tickerArm(Real seconds, std::function<void()> handler) {
  eventCheck();
  pass_.timed = true;
  if (!(seconds >= 0 && seconds <= 86400)) raise(kIllegalFunctionCall);
  ticker_.period = static_cast<int>(nearestEven(seconds * kTicksPerSecond));
  ticker_.countdown = ticker_.period;
  tickerHandler_ = std::move(handler);
}

void Console::tickerOn() {
  eventCheck();
  pass_.timed = true;
  if (ticker_.inHandler) return;
  ticker_.on = true;
  ticker_.stopped = false;
}

void Console::tickerStop() {
  eventCheck();
  pass_.timed = true;
  ticker_.stopped = true;
  ticker_.on = false;
  ticker_.inHandler = false;
}

void Console::tickerOff() {
  eventCheck();
  pass_.timed = true;
  ticker_.on = ticker_.stopped = ticker_.inHandler = ticker_.held = false;
}

}  // namespace pp
