// The browser's keys as the keyboard of the model delivers them.
//
// A pure mapping from what a keydown event says (its `key` and `code` strings and the modifier
// flags) to a key press or the break request, so that every case can be checked without a
// browser. The page's hidden text field and its on-screen keys go through it too.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/host.hpp"
#include "hosts/shared/key_event.hpp"

namespace pp::web {

// Modifier flags as the page passes them.
enum Modifier : unsigned {
  kShift = 1,
  kCtrl = 2,
  kAlt = 4,
  kMeta = 8,
};

struct BrowserKey {
  std::string_view key;   // KeyboardEvent.key: "a", "Γ", "Enter", "ArrowUp", "F5", "Dead", ...
  std::string_view code;  // KeyboardEvent.code: "KeyC", "Backslash", ... (may be empty)
  unsigned modifiers = 0;
};

// Maps one keydown. Ctrl+\ is the break key; Ctrl with a letter gives that letter's control
// code as a terminal does (Ctrl+C is 3), whatever the layout; typed text goes through code page
// 737, and a character without a code there is nobody's key. A key that is not the program's
// (shortcuts, dead keys, modifiers alone) maps to nothing and stays the browser's.
KeyEvent mapKey(const BrowserKey& k);

}  // namespace pp::web
