// The key reads, the break key and the numeric entry.
#include "console/console.hpp"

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
    host_.sleepUntil(kNever, true);
  }
}

// ---- Keys ---------------------------------------------------------------------------------------

std::string Console::pollKey() {
  eventCheck();
  // A break request is acted on here even with no key waiting, so that it also ends a screen
  // that polls without printing.
  breakCheck(true);
  // Whether the pass since the last poll had an effect: what it left in the cells and the
  // cursor (rewriting the same text in the same cells changes nothing), or a tone it queued.
  const bool changed = queuedSincePoll_ || screen_ != polled_;
  if (changed) polled_ = screen_;
  queuedSincePoll_ = false;
  if (!input_.keys.empty()) {
    const KeyPress k = input_.keys.front();
    input_.keys.pop_front();
    if (k.ch != 0) return std::string(1, static_cast<char>(k.ch));
    return std::string{'\0', static_cast<char>(k.scan)};
  }
  // An idle pass: nothing the program shows can change before the next key or clock tick, so
  // it sleeps till then. A pass that had an effect does not: sleeping would slow down what it
  // does on every pass (a bell in a rewritten field fills the tone queue at once).
  if (!changed) host_.sleepUntil((now_ / kStepsPerTick + 1) * kStepsPerTick, true);
  return {};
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
