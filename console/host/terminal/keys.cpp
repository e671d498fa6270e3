#include "console/host/terminal/keys.hpp"

#include <curses.h>

#include "console/cp737.hpp"

namespace pp::terminal {

namespace {

Decoded key(std::uint8_t ch, std::uint8_t scan) { return Decoded{Decoded::kKey, {ch, scan}}; }
Decoded extended(std::uint8_t scan) { return key(0, scan); }

// Function keys and the editing block: character 0 and the keyboard's scan code.
std::optional<Decoded> decodeFunctionKey(wint_t code) {
  if (code >= static_cast<wint_t>(KEY_F(1)) && code <= static_cast<wint_t>(KEY_F(10)))
    return extended(static_cast<std::uint8_t>(59 + (code - KEY_F(1))));
  switch (code) {
    case KEY_UP: return extended(72);
    case KEY_DOWN: return extended(80);
    case KEY_LEFT: return extended(75);
    case KEY_RIGHT: return extended(77);
    case KEY_HOME: return extended(71);
    case KEY_END: return extended(79);
    case KEY_PPAGE: return extended(73);
    case KEY_NPAGE: return extended(81);
    case KEY_IC: return extended(82);
    case KEY_DC: return extended(83);
    case KEY_F(11): return extended(133);
    case KEY_F(12): return extended(134);
    // The keypad's middle key, where the terminal reports it, is the keypad 5.
    case KEY_B2: return key('5', 76);
    // Terminals differ in which of these their Backspace and Enter keys send.
    case KEY_BACKSPACE: return key(8, 14);
    case KEY_ENTER: return key(13, 28);
    case KEY_RESIZE: return Decoded{Decoded::kResize, {}};
    default: return std::nullopt;
  }
}

// A character: controls as their codes, the rest through code page 737.
std::optional<Decoded> decodeCharacter(wint_t ch) {
  switch (ch) {
    case kBreakByte: return Decoded{Decoded::kBreak, {}};
    case 13: return key(13, 28);
    // Terminals send DEL or BS for the Backspace key; both are the keyboard's Backspace.
    case 127:
    case 8: return key(8, 14);
    case 9: return key(9, 15);
    case 27: return key(27, 1);
    // Ctrl+Space / Ctrl+@ sends NUL; a 0 character would read as an extended key, so it is
    // dropped rather than misread.
    case 0: return std::nullopt;
    default: break;
  }
  if (ch < 32) return key(static_cast<std::uint8_t>(ch), 0);  // Ctrl+letter and the like
  const int code = codeForUnicode(static_cast<char32_t>(ch));
  if (code < 0) return std::nullopt;
  return key(static_cast<std::uint8_t>(code), 0);
}

}  // namespace

std::optional<Decoded> decodeKey(int result, wint_t ch) {
  if (result == KEY_CODE_YES) return decodeFunctionKey(ch);
  if (result == OK) return decodeCharacter(ch);
  return std::nullopt;
}

}  // namespace pp::terminal
