// The terminal's keys as the keyboard of the model delivers them.
//
// A pure mapping from what the curses wide-character read returned to a key press, the break
// request or a resize notice, so that every case can be checked without a terminal.
#pragma once

#include <cstdint>
#include <optional>

#include <wchar.h>

#include "console/host.hpp"

namespace pp::terminal {

struct Decoded {
  enum Kind : std::uint8_t {
    kKey,     // `key` is the key press
    kBreak,   // the break key: a request, never a key
    kResize,  // the terminal's size changed
  } kind = kKey;
  KeyPress key{};
  friend bool operator==(const Decoded&, const Decoded&) = default;
};

// The byte the break key (Ctrl+\) sends in raw mode.
inline constexpr wint_t kBreakByte = 0x1C;

// Maps one result of the wide-character read: `result` is OK, KEY_CODE_YES or ERR, `ch` the
// character or the function-key code. Nothing for ERR, for keys the keyboard has no code for,
// and for characters outside code page 737.
std::optional<Decoded> decodeKey(int result, wint_t ch);

}  // namespace pp::terminal
