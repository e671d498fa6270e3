#include "console/console.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pp {

namespace {
constexpr Real kTicksPerSecond = 18.20648193359375L;
constexpr Real kSecondsPerTick = 0.05492549321979919L;
constexpr Steps kTicksPerDay = 1573040;  // the clock starts again from 0 at midnight
constexpr std::uint32_t kPit = 1193182;
constexpr int kTuneWhole = 139825 / 120;  // steps in a whole note at the fixed tempo
constexpr std::uint32_t kOctaveZero[7] = {10847, 9642, 18078, 16070, 14463, 13559, 12052};  // A-G
}  // namespace

Console::Console(Host& host) : host_(host) {
  host_.attach(screen_);
  startFirst_ = screen_.cursorFirst;
  startLast_ = screen_.cursorLast;
  startVisible_ = true;  // the display showed its cursor before the program hid it
  now_ = host_.now();
  lastTick_ = now_ / kStepsPerTick;
}

// ---- Clock, ticker and tone queue bookkeeping -------------------------------------------------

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
    tickerHandler_();
    if (t.inHandler) t.on = true;  // a stop or off inside the handler sticks
    t.inHandler = false;
  }
}

// ---- Break key ------------------------------------------------------------------------------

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

// ---- Text screen ------------------------------------------------------------------------------

void Console::clearScreen() {
  eventCheck();
  for (Cell& c : screen_.cells) c = Cell{' ', attr_};
  screen_.row = screen_.col = 1;
}

void Console::setColor(int foreground, int background) {
  eventCheck();
  if (foreground < 0 || foreground > 31) raise(kIllegalFunctionCall);
  attr_ = static_cast<std::uint8_t>((foreground % 16) | (foreground >= 16 ? 0x80 : 0) |
                                    (attr_ & 0x70));
  if (background < 0 || background > 15) raise(kIllegalFunctionCall);
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((background % 8) << 4));
}

void Console::locate(std::optional<int> row, std::optional<int> column) {
  eventCheck();
  if (row && (*row < 1 || *row > kRows)) raise(kIllegalFunctionCall);
  if (column && (*column < 1 || *column > kCols)) raise(kIllegalFunctionCall);
  if (row) screen_.row = *row;
  if (column) screen_.col = *column;
}

void Console::setCursorVisible(bool visible) {
  eventCheck();
  screen_.cursorVisible = visible;
}

void Console::setCursorShape(std::optional<int> first, std::optional<int> last) {
  eventCheck();
  if ((first && *first > 32) || (last && *last > 32)) return;
  if (first) screen_.cursorFirst = *first;
  if (last) screen_.cursorLast = *last;
}

void Console::scrollUp() {
  auto& cells = screen_.cells;
  std::copy(cells.begin() + kCols, cells.begin() + 24 * kCols, cells.begin());
  std::fill(cells.begin() + 23 * kCols, cells.begin() + 24 * kCols, Cell{' ', attr_});
}

void Console::newLineAction() {
  screen_.col = 1;
  if (screen_.row <= 23) {
    ++screen_.row;
  } else {
    scrollUp();
    screen_.row = 24;
  }
}

void Console::writeCell(std::uint8_t c) {
  screen_.at(screen_.row, screen_.col) = Cell{c, attr_};
  if (++screen_.col > kCols) newLineAction();
}

void Console::putChar(std::uint8_t c) {
  switch (c) {
    case 7:
      queueEntry(1492, 144, 0);
      break;
    case 9:
      for (int n = 8 - (screen_.col - 1) % 8; n > 0; --n) writeCell(' ');
      break;
    case 10:
    case 13:
      newLineAction();
      break;
    case 11:
      screen_.row = screen_.col = 1;
      break;
    case 12:
      for (Cell& cell : screen_.cells) cell = Cell{' ', attr_};
      screen_.row = screen_.col = 1;
      break;
    case 28:
      if (screen_.col < kCols) ++screen_.col;  // at column 80 it stays, on every row
      break;
    case 29:
      if (screen_.col > 1) {
        --screen_.col;
      } else if (screen_.row > 1) {
        --screen_.row;
        screen_.col = kCols;
      }
      break;
    case 30:
      if (screen_.row > 1) --screen_.row;
      break;
    case 31:
      if (screen_.row < 24) ++screen_.row;
      break;
    default:
      writeCell(c);
  }
}

void Console::printItem(std::string_view text) {
  if (text.empty()) return;
  if (screen_.col - 1 + static_cast<long>(text.size()) > kCols) newLineAction();  // the fit rule
  for (char c : text) putChar(static_cast<std::uint8_t>(c));
}

void Console::printText(std::string_view text) {
  eventCheck();
  breakCheck(false);
  printItem(text);
}

void Console::printNumber(Real x) {
  eventCheck();
  const std::string text = formatNumber(x);
  breakCheck(false);
  printItem(text);
}

void Console::newLine() {
  eventCheck();
  newLineAction();
}

void Console::tabTo(int n) {
  eventCheck();
  const int target = (n >= 1 && n <= 256) ? (n - 1) % kCols + 1 : 1;
  if (screen_.col > target) newLineAction();
  while (screen_.col != target) writeCell(' ');
}

std::string Console::repeatChar(int n, std::string_view text) {
  eventCheck();
  if (n < 0 || n > static_cast<int>(kMaxText) || text.empty()) raise(kIllegalFunctionCall);
  return std::string(static_cast<std::size_t>(n), text.front());
}

// ---- Keys -------------------------------------------------------------------------------------

std::string Console::pollKey() {
  eventCheck();
  // A break request is acted on here even with no key waiting, so that it also ends a screen
  // that polls without printing.
  breakCheck(true);
  if (!input_.keys.empty()) {
    const KeyPress k = input_.keys.front();
    input_.keys.pop_front();
    if (k.ch != 0) return std::string(1, static_cast<char>(k.ch));
    return std::string{'\0', static_cast<char>(k.scan)};
  }
  // Nothing the program shows can change before the next key or clock tick: sleep till then.
  host_.sleepUntil((now_ / kStepsPerTick + 1) * kStepsPerTick, true);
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

// ---- Sound ------------------------------------------------------------------------------------

void Console::queueEntry(std::uint32_t divisor, std::uint32_t sound, std::uint32_t tail) {
  sync();
  while (tonesWaiting() >= 32) {
    // Wait until the sounding entry has finished and the next one has begun.
    const auto firstWaiting = std::find_if(queue_.begin(), queue_.end(),
                                           [&](const Entry& e) { return e.start > now_; });
    host_.sleepUntil(firstWaiting->start, false);
    sync();
  }
  const Steps start = std::max(now_, playEnd_);
  queue_.push_back(Entry{start, divisor, sound, tail});
  playEnd_ = start + sound + tail;
  host_.speaker(SpeakerEvent{SpeakerEvent::kTone, start, divisor, sound, tail});
}

void Console::waitForQueueEnd() {
  sync();
  while (playEnd_ > now_) {
    host_.sleepUntil(playEnd_, false);
    sync();
  }
}

void Console::tone(int frequency, Real durationTicks) {
  eventCheck();
  if (!(durationTicks >= 0 && durationTicks <= 67108864)) raise(kIllegalFunctionCall);
  if (durationTicks == 0) {
    sync();
    queue_.clear();
    playEnd_ = now_;
    host_.speaker(SpeakerEvent{SpeakerEvent::kSilence, now_, 0, 0, 0});
    return;
  }
  if (frequency < 37) raise(kIllegalFunctionCall);
  const Real steps = std::nearbyint(durationTicks * 32);
  queueEntry(kPit / static_cast<std::uint32_t>(frequency),
             std::max<std::uint32_t>(1, static_cast<std::uint32_t>(steps)), 0);
}

void Console::beep() {
  eventCheck();
  queueEntry(1492, 144, 0);
}

void Console::playTune(std::string_view tune) {
  eventCheck();
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < tune.size() && tune[i] == ' ') ++i;
  };
  auto number = [&]() -> std::optional<int> {
    skipBlanks();
    if (i >= tune.size() || tune[i] < '0' || tune[i] > '9') return std::nullopt;
    int n = 0;
    for (; i < tune.size() && tune[i] >= '0' && tune[i] <= '9'; ++i) n = std::min(n * 10 + (tune[i] - '0'), 100000);
    return n;
  };
  for (;;) {
    skipBlanks();
    if (i >= tune.size()) break;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(tune[i++])));
    if (c >= 'A' && c <= 'G') {
      const std::optional<int> n = number();
      if (n && (*n < 1 || *n > 64)) raise(kIllegalFunctionCall);
      const int length = kTuneWhole / n.value_or(4);
      int total = length, add = length;
      for (;;) {
        skipBlanks();
        if (i >= tune.size() || tune[i] != '.') break;
        ++i;
        add /= 2;
        total += add;
      }
      const int tail = total / 8;
      queueEntry(kOctaveZero[c - 'A'] >> tuneOctave_, static_cast<std::uint32_t>(total - tail),
                 static_cast<std::uint32_t>(tail));
    } else if (c == 'O') {
      const std::optional<int> n = number();
      if (!n || *n > 6) raise(kIllegalFunctionCall);
      tuneOctave_ = *n;
    } else if (c == 'M') {
      skipBlanks();
      const char m = i < tune.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(tune[i]))) : 0;
      if (m == 'B') tuneBackground_ = true;
      else if (m == 'F') tuneBackground_ = false;
      else raise(kIllegalFunctionCall);
      ++i;
    } else {
      raise(kIllegalFunctionCall);
    }
  }
  if (!tuneBackground_) waitForQueueEnd();
}

// ---- Clock, ticker, random numbers ------------------------------------------------------------

void Console::delaySeconds(Real seconds) {
  eventCheck();
  if (!(seconds >= 0 && seconds <= 86400)) raise(kIllegalFunctionCall);
  const auto n = static_cast<long>(std::nearbyint(seconds * kTicksPerSecond));
  Steps seen = now_ / kStepsPerTick;
  for (long counted = 0; counted < n; ++counted) {
    eventCheck();
    while (now_ / kStepsPerTick == seen) {
      host_.sleepUntil((seen + 1) * kStepsPerTick, false);
      sync();
    }
    seen = now_ / kStepsPerTick;
  }
}

Real Console::clockSeconds() {
  eventCheck();
  return static_cast<Real>((now_ / kStepsPerTick) % kTicksPerDay) * kSecondsPerTick;
}

void Console::tickerArm(Real seconds, std::function<void()> handler) {
  eventCheck();
  if (!(seconds >= 0 && seconds <= 86400)) raise(kIllegalFunctionCall);
  ticker_.period = static_cast<int>(std::nearbyint(seconds * kTicksPerSecond));
  ticker_.countdown = ticker_.period;
  tickerHandler_ = std::move(handler);
}

void Console::tickerOn() {
  eventCheck();
  if (ticker_.inHandler) return;
  ticker_.on = true;
  ticker_.stopped = false;
}

void Console::tickerStop() {
  eventCheck();
  ticker_.stopped = true;
  ticker_.on = false;
  ticker_.inHandler = false;
}

void Console::tickerOff() {
  eventCheck();
  ticker_.on = ticker_.stopped = ticker_.inHandler = ticker_.held = false;
}

void Console::reseed(Real seed) {
  eventCheck();
  const Single f = store(seed);
  std::memcpy(&random_, &f, sizeof random_);
}

Real Console::random01() {
  eventCheck();
  random_ = random_ * 134775813u + 1u;
  return static_cast<Real>(random_ >> 1) / 2147483648.0L;
}

// ---- Errors and the end -----------------------------------------------------------------------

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
  waitForQueueEnd();
  host_.speaker(SpeakerEvent{SpeakerEvent::kSilence, now_, 0, 0, 0});
  screen_.cursorFirst = startFirst_;
  screen_.cursorLast = startLast_;
  screen_.cursorVisible = startVisible_;
  throw ProgramEnd{status};
}

}  // namespace pp
