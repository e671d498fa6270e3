// The window's keys as the keyboard of the model delivers them.
//
// A pure mapping from SDL's keyboard events to key presses, the break request and the full
// screen toggle, so that every case can be checked without a display. Typed characters come
// from SDL's text input, which follows the keyboard layout (a Greek layout gives Greek
// letters); the keys that type nothing (arrows, function keys, Enter, Esc, Ctrl+letter...) come
// from the key-down events, each once.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "console/host.hpp"
#include "hosts/shared/key_event.hpp"

namespace pp::window {

class KeyMap {
 public:
  // Appends to `out` what `event` means; most events mean nothing. Events must come in the
  // order SDL delivers them: a key-down that gives a key may be followed by a text event for
  // the same key on some systems, and that text is then dropped.
  void feed(const SDL_Event& event, std::vector<KeyEvent>& out);

 private:
  void keyDown(const SDL_KeyboardEvent& key, std::vector<KeyEvent>& out);
  void text(const char* utf8, std::vector<KeyEvent>& out) const;

  // The character of a Ctrl+letter just delivered from its key-down (lower case), 0 for none.
  char delivered_ = 0;
};

}  // namespace pp::window
