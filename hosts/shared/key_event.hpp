// What one input event of a host means to the program: a key press, the break request, or a
// change of the host's own (a resized terminal, the window's full screen toggle). Each host's
// pure key map turns its platform's events into these, so that every case can be checked
// without a terminal, a display or a browser.
#pragma once

#include <cstdint>

#include "console/host.hpp"

namespace pp {

struct KeyEvent {
  enum Kind : std::uint8_t {
    kNone,        // nothing for the program (a browser keeps the key for itself)
    kKey,         // `key` is the key press
    kBreak,       // the break key: a request, never a key
    kResize,      // the terminal's size changed
    kFullScreen,  // toggle the window's full screen
  } kind = kNone;
  KeyPress key{};
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Puts a key press or the break request into `in`; false for any other event, which is the
// host's own to act on.
inline bool take(Input& in, const KeyEvent& event) {
  switch (event.kind) {
    case KeyEvent::kKey: in.press(event.key); return true;
    case KeyEvent::kBreak: in.requestBreak(); return true;
    case KeyEvent::kNone:
    case KeyEvent::kResize:
    case KeyEvent::kFullScreen: return false;
  }
  return false;
}

}  // namespace pp
