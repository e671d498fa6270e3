#include "hosts/terminal/keys.hpp"

#include <curses.h>

#include "console/cp737.hpp"
#include "console/keys.hpp"

namespace pp::terminal {

namespace {

using namespace keys;

Decoded plainKey(std::uint8_t ch, std::uint8_t scan) { return Decoded{Decoded::kKey, {ch, scan}}; }
Decoded extendedKey(std::uint8_t scan) { return plainKey(0, scan); }

// Function keys and the editing block: character 0 and the keyboard's scan code.
std::optional<Decoded> decodeFunctionKey(wint_t code) {
  if (code >= static_cast<wint_t>(KEY_F(1)) && code <= static_cast<wint_t>(KEY_F(10)))
    return extendedKey(static_cast<std::uint8_t>(kScanF1 + (code - KEY_F(1))));
  switch (code) {
    case KEY_UP: return extendedKey(kScanUp);
    case KEY_DOWN: return extendedKey(kScanDown);
    case KEY_LEFT: return extendedKey(kScanLeft);
    case KEY_RIGHT: return extendedKey(kScanRight);
    case KEY_HOME: return extendedKey(kScanHome);
    case KEY_END: return extendedKey(kScanEnd);
    case KEY_PPAGE: return extendedKey(kScanPageUp);
    case KEY_NPAGE: return extendedKey(kScanPageDown);
    case KEY_IC: return extendedKey(kScanInsert);
    case KEY_DC: return extendedKey(kScanDelete);
    case KEY_F(11): return extendedKey(kScanF11);
    case KEY_F(12): return extendedKey(kScanF12);
    // The keypad's middle key, where the terminal reports it, is the keypad 5.
    case KEY_B2: return plainKey('5', kScanKeypad5);
    // Terminals differ in which of these their Backspace and Enter keys send.
    case KEY_BACKSPACE: return Decoded{Decoded::kKey, keys::kBackspace};
    case KEY_ENTER: return Decoded{Decoded::kKey, keys::kEnter};
    case KEY_RESIZE: return Decoded{Decoded::kResize, {}};
    default: return std::nullopt;
  }
}

// A character: controls as their codes, the rest through code page 737.
std::optional<Decoded> decodeCharacter(wint_t ch) {
  switch (ch) {
    case kBreakByte: return Decoded{Decoded::kBreak, {}};
    case kCodeEnter: return Decoded{Decoded::kKey, keys::kEnter};
    // Terminals send DEL or BS for the Backspace key; both are the keyboard's Backspace.
    case 127:
    case kCodeBackspace: return Decoded{Decoded::kKey, keys::kBackspace};
    case kCodeTab: return Decoded{Decoded::kKey, keys::kTab};
    case kCodeEsc: return Decoded{Decoded::kKey, keys::kEsc};
    // Ctrl+Space / Ctrl+@ sends NUL; a 0 character would read as an extended key, so it is
    // dropped rather than misread.
    case 0: return std::nullopt;
    default: break;
  }
  if (ch < 32) return plainKey(static_cast<std::uint8_t>(ch), 0);  // Ctrl+letter and the like
  const int code = codeForUnicode(static_cast<char32_t>(ch));
  if (code < 0) return std::nullopt;
  return plainKey(static_cast<std::uint8_t>(code), 0);
}

}  // namespace

std::optional<Decoded> decodeKey(int result, wint_t ch) {
  if (result == KEY_CODE_YES) return decodeFunctionKey(ch);
  if (result == OK) return decodeCharacter(ch);
  return std::nullopt;
}

}  // namespace pp::terminal
