// The key reads, the break key and the numeric entry.
#include "console/console.hpp"

#include <algorithm>

namespace pp {

// ---- Break key ----------------------------------------------------------------------------------

void Console::breakCheck(bool keysWanted) {
  host_.collect(input_, keysWanted);
  if (input_.breakRequested) actOnBreak();
}

void Console::actOnBreak() {
  input_.keys.clear();
  input_.breakRequested = false;
  endProgram(kExitBreak);
}

std::optional<KeyPress> Console::takeKey(bool wait) {
  for (;;) {
    breakCheck(true);
    if (!input_.keys.empty()) {
      const KeyPress k = input_.keys.front();
      input_.keys.pop_front();
      return k;
    }
    if (!wait) return std::nullopt;
    sleep(kNever, true);
  }
}

// ---- Keys ---------------------------------------------------------------------------------------

std::string Console::pollKey() {
  const std::uint64_t checks = steps_ - pass_.checksAtPoll;
  pass_.checksAtPoll = steps_;
  eventCheck();
  // A break request is acted on here even with no key waiting, so that it also ends a screen
  // that polls without printing.
  breakCheck(true);
  // Whether the pass since the last poll had an effect: what it left in the cells and the
  // cursor (rewriting the same text in the same cells changes nothing), or a tone it queued.
  const bool changed = pass_.queued || pass_.screen != screen_;
  if (changed) pass_.screen = screen_;
  // An idle pass: no key to start from, no effect, nothing looked at that changes with time.
  // Seen twice in a row with the same checks, it is what the loop repeats until something
  // changes; a pass after a key does more (the key's own work, a redraw once it is gone) and
  // must not be taken for it.
  const bool quiet = pass_.begunWithoutKey && !changed && !pass_.timed;
  if (quiet && pass_.lastQuiet == checks) pass_.idle = checks;
  const bool idle = quiet && pass_.idle == checks;
  pass_.lastQuiet = quiet ? std::optional(checks) : std::nullopt;
  const bool queueWatched = pass_.queueWatched;
  pass_.queued = pass_.timed = pass_.queueWatched = false;
  pass_.begunWithoutKey = input_.keys.empty();
  if (!input_.keys.empty()) {
    const KeyPress k = input_.keys.front();
    input_.keys.pop_front();
    if (k.ch != 0) return std::string(1, static_cast<char>(k.ch));
    return std::string{'\0', static_cast<char>(k.scan)};
  }
  // The loop's idle pass sleeps until what it looks at can change. Any other pass without an
  // effect sleeps to the next clock tick, when the clock it may read moves on. A pass that had
  // an effect does not sleep: that would slow down what it does on every pass (a bell in a
  // rewritten field fills the tone queue at once).
  if (idle) restUntilChange(checks, queueWatched);
  else if (!changed) host_.sleepUntil((now_ / kStepsPerTick + 1) * kStepsPerTick, true);
  return {};
}

void Console::restUntilChange(std::uint64_t checks, bool queueWatched) {
  // What can change while the idle pass repeats: a key or the break key (the host wakes for
  // them), the ticker's next due tick while it is on, and, for a pass that reads the count of
  // waiting tones, the start of the next one. Nothing else it looks at moves.
  Steps deadline = kNever;
  const TickerState& t = ticker_;
  if (t.on && tickerHandler_) {
    const Steps due = lastTick_ + static_cast<Steps>(std::max(1, t.countdown));
    deadline = t.held ? now_ : due * kStepsPerTick;
  }
  if (queueWatched) {
    if (const auto next = firstWaiting(); next != queue_.end())
      deadline = std::min(deadline, next->start);
  }
  const Steps from = now_;
  host_.sleepUntil(deadline, true);
  sync();
  // The loop would have run its idle pass at every clock tick between, each making the same
  // event checks: counted, as the fatal error text shows their number.
  if (now_ > from) steps_ += ((now_ - 1) / kStepsPerTick - from / kStepsPerTick) * checks;
}

std::string Console::waitKey() {
  eventCheck();
  return std::string(1, static_cast<char>(takeKey(true)->ch));
}

Real Console::inputNumber() {
  eventCheck();
  const bool wasVisible = screen_.cursorVisible;
  screen_.cursorVisible = true;
  std::string line;
  auto eraseLast = [&] {
    line.pop_back();
    putChar(29);
    putChar(' ');
    putChar(29);
  };
  for (;;) {
    const KeyPress k = *takeKey(true);
    if (k.ch >= 32 && k.ch <= 126) {
      if (line.size() < 255) {
        line.push_back(static_cast<char>(k.ch));
        putChar(k.ch);
      }
    } else if (k.ch == 8 || (k.ch == 0 && k.scan == 75)) {
      if (!line.empty()) eraseLast();
    } else if (k.ch == 27) {
      while (!line.empty()) eraseLast();
    } else if (k.ch == 13) {
      break;
    }
  }
  screen_.cursorVisible = wasVisible;  // the shape was never changed
  newLineAction();
  return parseNumber(line);
}

}  // namespace pp
