// The random numbers, the error trap with its fatal text, and the end of the program.
#include "console/console.hpp"

#include <cstring>

namespace pp {

// ---- Random numbers -----------------------------------------------------------------------------
void Console::reseed(Real seed) {
  eventCheck();
  pass_.timed = true;
  // The raw bits of the seed as a Single become the generator's state, with no numeric conversion,
  // so equal seeds give equal sequences.
  const Single f = store(seed);
  std::memcpy(&random_, &f, sizeof random_);
}

Real Console::random01() {
  eventCheck();
  pass_.timed = true;
  random_ = random_ * 134775813u + 1u;
  // From a state of 1 the step gives 134775814, the shift halves it to 67387907, and the result is
  // about 0.0314. A state of 0 gives exactly 0.
  return static_cast<Real>(random_ >> 1) / 2147483648.0;  // 2^31
}

// ---- Errors and the end -------------------------------------------------------------------------

void Console::errorTrap(std::function<void()> handler) {
  eventCheck();
  trapHandler_ = std::move(handler);
}

void Console::run(const std::function<void()>& body) {
  int code = 0;
  try {
    body();
    endProgram(kExitFarewell);
  } catch (const RuntimeError& e) {
    code = e.code;
  }
  // Reached only after a RuntimeError, since endProgram leaves by throwing. inTrap_ stays set from
  // here on, so an error inside the handler is fatal instead of starting the handler again.
  if (!trapHandler_ || inTrap_) fatal(code);
  inTrap_ = true;
  try {
    trapHandler_();
  } catch (const RuntimeError& e) {
    fatal(e.code);
  }
  endProgram(kExitFarewell);
}

void Console::fatal(int code) {
  attr_ = 7;
  newLineAction();
  printItem("Error");
  printItem(formatNumber(code));
  printItem(" at pgm-ctr:");
  printItem(formatNumber(static_cast<Real>(steps_)));
  endProgram(kExitFatalError);
}

void Console::endProgram(int status) {
  for (int c = 1; c <= kCols; ++c) screen_.at(25, c) = Cell{' ', attr_};
  // Queued sound plays out first; the silence scheduled next would otherwise cut a background tune
  // short.
  waitForQueueEnd();
  speaker_.schedule(SpeakerEvent{SpeakerEvent::kSilence, now_, 0, 0, 0});
  screen_.cursorFirst = startFirst_;
  screen_.cursorLast = startLast_;
  screen_.cursorVisible = startVisible_;
  throw ProgramEnd{status};
}

}  // namespace pp
