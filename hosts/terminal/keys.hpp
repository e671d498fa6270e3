// The terminal's keys as the keyboard of the model delivers them.
//
// A pure mapping from what the curses read returned to a key press, the break request or a
// resize notice, so that every case can be checked without a terminal. The read takes bytes and
// the characters are built here: the wide-character read of curses drops the keys that follow a
// broken UTF-8 sequence in the same read (a cut Greek letter, then "5" and Enter, gave nothing).
#pragma once

#include <cstdint>
#include <optional>

#include <wchar.h>

#include "console/host.hpp"
#include "hosts/shared/key_event.hpp"

namespace pp::terminal {

// The byte the break key (Ctrl+\) sends in raw mode.
inline constexpr wint_t kBreakByte = 0x1C;

// Maps one result of the wide-character read: `result` is OK, KEY_CODE_YES or ERR, `ch` the
// character or the function-key code. Nothing for ERR, for keys the keyboard has no code for,
// and for characters outside code page 737.
std::optional<KeyEvent> decodeKey(int result, wint_t ch);

// Builds characters from the bytes of the terminal's UTF-8 input, one byte at a time. A byte
// that cannot go on with the character begun drops that character, never what follows: a lead
// byte or a plain one starts afresh, and stray, overlong, surrogate and out-of-range sequences
// give nothing.
class Utf8Decoder {
 public:
  // The character that `byte` completes, if any.
  std::optional<char32_t> feed(std::uint8_t byte);

 private:
  char32_t partial_ = 0;
  char32_t least_ = 0;  // the smallest code point of the sequence's length; below is overlong
  int left_ = 0;        // continuation bytes still to come
};

// Maps one result of the byte read (wgetch): a function-key code, or a byte that `utf8` builds
// into a character, mapped as decodeKey does. Nothing for ERR and for a byte that completes no
// character.
std::optional<KeyEvent> decodeRead(int result, Utf8Decoder& utf8);

// A key's escape sequence, after its Esc, and the curses code of the key.
struct KeySequence {
  const char* afterEsc;
  int code;
};

// The cursor keys, Home and End in both their forms, the keypad's application one (SS3) and the
// ordinary one (CSI): terminals that ignore the keypad's mode, or sit behind another program,
// send the one their description does not name.
extern const KeySequence kCursorSequences[14];

}  // namespace pp::terminal
