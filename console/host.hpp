// The two interfaces between the console model and the outside world: the host (display, keys,
// time) and the speaker.
//
// The model does no I/O. It pulls keys and the time from the host, hands it the screen to show,
// hands the speaker the tone queue's entries to sound, and asks the host to sleep whenever the
// program waits. A host is a real terminal, a window, a browser, or the virtual host of the
// tests; a speaker is a sound device, a recording, both, or nothing.
#pragma once

#include <cstdint>
#include <deque>

#include "console/screen.hpp"
#include "console/timing.hpp"

namespace pp {

// One key press as the keyboard delivers it. An extended key has ch 0 and is told by its scan.
struct KeyPress {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// What the host fills in: keys in the order pressed, and the break request.
struct Input {
  static constexpr std::size_t kCapacity = 4096;  // keys beyond it are dropped
  std::deque<KeyPress> keys;
  bool breakRequested = false;

  void press(KeyPress k) {
    if (keys.size() < kCapacity) keys.push_back(k);
  }
  void requestBreak() { breakRequested = true; }
  // Moves the keys, in order, and the break request into `to`, leaving this empty.
  void handTo(Input& to) {
    for (const KeyPress& k : keys) to.press(k);
    keys.clear();
    if (breakRequested) to.requestBreak();
    breakRequested = false;
  }
};

// One entry of the tone queue as the speaker plays it: from step `start`, the pitch
// 1193182 / divisor Hz for `sound` steps (silence when divisor <= 36), then `tail` silent steps.
// A `silence` event stops whatever plays at step `start` and drops what was scheduled after it.
struct SpeakerEvent {
  enum Kind : std::uint8_t { kTone, kSilence } kind = kTone;
  Steps start = 0;
  std::uint32_t divisor = 0;
  std::uint32_t sound = 0;
  std::uint32_t tail = 0;
};

// Display, keys and time. Every call returns at once except sleepUntil, the one call at which a
// host may suspend the program: a browser host gives control back to the page there and resumes
// later, so no other call may block, wait or yield.
class Host {
 public:
  virtual ~Host() = default;

  // The screen the host shows; the console calls this once, before anything else.
  virtual void attach(const Screen& screen) = 0;

  // Steps since local midnight. Never goes back.
  virtual Steps now() = 0;

  // Moves keys and the break request that arrived into `in`. Called very often (at the start of
  // every print, to notice the break key), so it must be cheap; `keysWanted` is true when the
  // program is about to read a key, false when only the break request matters. A host may also
  // use this call to bring a stale display up to date.
  virtual void collect(Input& in, bool keysWanted) = 0;

  // Shows the current screen, then sleeps until step `deadline` or, when `wakeOnInput`, until a
  // key or the break request arrives (whichever comes first). Never spins. The one suspension
  // point: the host may run other work here, the program's state stays as it was.
  virtual void sleepUntil(Steps deadline, bool wakeOnInput) = 0;
};

// The sound side: plays the tone queue's entries on the host's clock. Never waits.
class Speaker {
 public:
  virtual ~Speaker() = default;
  // Schedules a speaker entry (see SpeakerEvent). Events arrive in time order.
  virtual void schedule(const SpeakerEvent& event) = 0;
};

// A speaker that plays nothing.
class NoSpeaker final : public Speaker {
 public:
  void schedule(const SpeakerEvent&) override {}
};

}  // namespace pp
