// The tone queue and its tune parser: entries timed in steps on the host clock, handed to the
// speaker as they are queued.
#include "console/console.hpp"

#include <algorithm>

namespace pp {

namespace {
constexpr int kTuneWhole = 139825 / 120;  // steps in a whole note at the fixed tempo
// C has the largest divisor, so the lowest pitch: an octave runs from C to B. Each shift right
// halves the divisor and raises the note by an octave.
constexpr std::uint32_t kOctaveZero[7] = {10847, 9642, 18078, 16070, 14463, 13559, 12052};  // A-G
}  // namespace

// ---- Sound --------------------------------------------------------------------------------------

std::deque<Console::Entry>::const_iterator Console::firstWaiting() const {
  // An entry that starts exactly at now_ counts as begun. The search relies on queueEntry()
  // appending entries in order of start.
  return std::find_if(queue_.begin(), queue_.end(), [&](const Entry& e) { return e.start > now_; });
}

void Console::queueEntry(std::uint32_t divisor, std::uint32_t sound, std::uint32_t tail) {
  sync();
  while (waiting() >= 32) {
    // Wait until the sounding entry has finished and the next one has begun.
    sleep(firstWaiting()->start, false);
    sync();
  }
  // Entries follow each other without overlap: with now_ 300 and playEnd_ 500, a 144-step sound
  // starts at 500 and moves playEnd_ to 644. If playEnd_ has passed, the sound starts at now_.
  const Steps start = std::max(now_, playEnd_);
  queue_.push_back(Entry{start, divisor, sound, tail});
  playEnd_ = start + sound + tail;
  pass_.queued = true;
  speaker_.schedule(SpeakerEvent{SpeakerEvent::kTone, start, divisor, sound, tail});
}

void Console::waitForQueueEnd() {
  sync();
  while (playEnd_ > now_) {
    sleep(playEnd_, false);
    sync();
  }
}

void Console::tone(int frequency, Real durationTicks) {
  eventCheck();
  // The negated range makes NaN raise too. The upper limit times 32 is 2^31, which still fits 32
  // unsigned bits.
  if (!(durationTicks >= 0 && durationTicks <= 67108864)) raise(kIllegalFunctionCall);
  // A zero duration cancels the queue instead of adding to it, and the frequency is not checked.
  if (durationTicks == 0) {
    sync();
    queue_.clear();
    playEnd_ = now_;
    speaker_.schedule(SpeakerEvent{SpeakerEvent::kSilence, now_, 0, 0, 0});
    return;
  }
  if (frequency < 37) raise(kIllegalFunctionCall);
  const Real steps = nearestEven(durationTicks * 32);
  queueEntry(static_cast<std::uint32_t>(kPitHz / static_cast<std::uint32_t>(frequency)),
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
    // The cap prevents int overflow yet lies above the ranges the callers accept, so huge numbers
    // still raise.
    for (; i < tune.size() && tune[i] >= '0' && tune[i] <= '9'; ++i)
      n = std::min(n * 10 + (tune[i] - '0'), 100000);
    return n;
  };
  for (;;) {
    skipBlanks();
    if (i >= tune.size()) break;
    const char c = upperAscii(tune[i++]);
    if (c >= 'A' && c <= 'G') {
      const std::optional<int> n = number();
      if (n && (*n < 1 || *n > 64)) raise(kIllegalFunctionCall);
      const int length = kTuneWhole / n.value_or(4);
      int total = length, add = length;
      for (;;) {
        skipBlanks();
        if (i >= tune.size() || tune[i] != '.') break;
        ++i;
        // A plain F lasts 1165 / 4 = 291 steps; one dot adds 145 for 436, a second 72 more. An
        // eighth of the total, here 54, becomes the tail.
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
      // The end of the text gives NUL, which raises below, so i stays within the text.
      const char m = i < tune.size() ? upperAscii(tune[i]) : '\0';
      if (m == 'B') tuneBackground_ = true;
      else if (m == 'F') tuneBackground_ = false;
      else raise(kIllegalFunctionCall);
      ++i;
    } else {
      raise(kIllegalFunctionCall);
    }
  }
  // The last mode set decides for the whole call and carries over to later tunes. The wait also
  // covers sounds queued before this tune.
  if (!tuneBackground_) waitForQueueEnd();
}

}  // namespace pp
