// The console's core: the start, and the bookkeeping that brings the clock, the ticker's
// countdown and the tone queue up to the host's time, with the event check built on it.
#include "console/console.hpp"

#include <algorithm>

namespace pp {

Console::Console(Host& host, Speaker& speaker) : host_(host), speaker_(speaker) {
  host_.attach(screen_);
  startFirst_ = screen_.cursorFirst;
  startLast_ = screen_.cursorLast;
  startVisible_ = true;  // the display showed its cursor before the program hid it
  pass_.screen = screen_;
  now_ = host_.now();
  lastTick_ = now_ / kStepsPerTick;
}

// ---- Clock, ticker and tone queue bookkeeping ---------------------------------------------------

void Console::sync() {
  now_ = std::max(now_, host_.now());
  const Steps tick = now_ / kStepsPerTick;
  if (tick > lastTick_) {
    Steps n = tick - lastTick_;
    lastTick_ = tick;
    TickerState& t = ticker_;
    // A ticker that was never armed has no period to count: stopping it holds nothing.
    if ((t.on || t.stopped || t.inHandler) && tickerHandler_) {
      if (t.period <= 0) {
        t.held = true;
      } else if (n >= static_cast<Steps>(t.countdown)) {
        t.held = true;
        n -= static_cast<Steps>(t.countdown);
        t.countdown = t.period - static_cast<int>(n % static_cast<Steps>(t.period));
      } else {
        t.countdown -= static_cast<int>(n);
      }
    }
  }
  while (!queue_.empty()) {
    const Entry& e = queue_.front();
    if (e.start + e.sound + e.tail > now_) break;
    queue_.pop_front();
  }
}

std::size_t Console::tonesWaiting() {
  pass_.queueWatched = true;
  return waiting();
}

std::size_t Console::waiting() {
  sync();
  std::size_t n = 0;
  for (auto it = queue_.rbegin(); it != queue_.rend() && it->start > now_; ++it) ++n;
  return n;
}

void Console::eventCheck() {
  ++steps_;
  sync();
  TickerState& t = ticker_;
  if (t.held && t.on && tickerHandler_) {
    t.held = false;
    t.on = false;
    t.inHandler = true;
    pass_.timed = true;
    tickerHandler_();
    if (t.inHandler) t.on = true;  // a stop or off inside the handler sticks
    t.inHandler = false;
  }
}

void Console::sleep(Steps deadline, bool wakeOnInput) {
  pass_.timed = true;
  host_.sleepUntil(deadline, wakeOnInput);
}

}  // namespace pp
