#include "hosts/terminal/keys.hpp"

#include <curses.h>

#include "console/cp737.hpp"
#include "console/keys.hpp"

namespace pp::terminal {

const KeySequence kCursorSequences[14] = {
    {"[A", KEY_UP},   {"[B", KEY_DOWN},  {"[C", KEY_RIGHT}, {"[D", KEY_LEFT}, {"OA", KEY_UP},
    {"OB", KEY_DOWN}, {"OC", KEY_RIGHT}, {"OD", KEY_LEFT},  {"[H", KEY_HOME}, {"[F", KEY_END},
    {"OH", KEY_HOME}, {"OF", KEY_END},   {"[1~", KEY_HOME}, {"[4~", KEY_END},
};

namespace {

using namespace keys;

KeyEvent plainKey(std::uint8_t ch, std::uint8_t scan) {
  return KeyEvent{KeyEvent::kKey, {ch, scan}};
}
KeyEvent extendedKey(std::uint8_t scan) { return plainKey(0, scan); }

// Function keys and the editing block: character 0 and the keyboard's scan code.
std::optional<KeyEvent> decodeFunctionKey(wint_t code) {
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
    case KEY_BACKSPACE: return KeyEvent{KeyEvent::kKey, keys::kBackspace};
    case KEY_ENTER: return KeyEvent{KeyEvent::kKey, keys::kEnter};
    case KEY_RESIZE: return KeyEvent{KeyEvent::kResize, {}};
    default: return std::nullopt;
  }
}

// A character: controls as their codes, the rest through code page 737.
std::optional<KeyEvent> decodeCharacter(wint_t ch) {
  switch (ch) {
    case kBreakByte: return KeyEvent{KeyEvent::kBreak, {}};
    case kCodeEnter: return KeyEvent{KeyEvent::kKey, keys::kEnter};
    // Terminals send DEL or BS for the Backspace key; both are the keyboard's Backspace.
    case 127:
    case kCodeBackspace: return KeyEvent{KeyEvent::kKey, keys::kBackspace};
    case kCodeTab: return KeyEvent{KeyEvent::kKey, keys::kTab};
    case kCodeEsc: return KeyEvent{KeyEvent::kKey, keys::kEsc};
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

std::optional<KeyEvent> decodeKey(int result, wint_t ch) {
  if (result == KEY_CODE_YES) return decodeFunctionKey(ch);
  if (result == OK) return decodeCharacter(ch);
  return std::nullopt;
}

std::optional<char32_t> Utf8Decoder::feed(std::uint8_t byte) {
  if (byte >= 0x80 && byte <= 0xBF) {     // a continuation
    if (left_ == 0) return std::nullopt;  // a stray one
    partial_ = partial_ << 6 | (byte & 0x3F);
    if (--left_ > 0) return std::nullopt;
    const bool valid =
        partial_ >= least_ && partial_ <= 0x10FFFF && !(partial_ >= 0xD800 && partial_ <= 0xDFFF);
    return valid ? std::optional<char32_t>(partial_) : std::nullopt;
  }
  left_ = 0;  // whatever was begun is dropped
  if (byte < 0x80) return byte;
  if (byte >= 0xC0 && byte <= 0xDF) {
    partial_ = byte & 0x1F;
    least_ = 0x80;
    left_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    partial_ = byte & 0x0F;
    least_ = 0x800;
    left_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF7) {
    partial_ = byte & 0x07;
    least_ = 0x10000;
    left_ = 3;
  }
  return std::nullopt;  // a lead byte, or one that never starts a character (F8 to FF)
}

std::optional<KeyEvent> decodeRead(int result, Utf8Decoder& utf8) {
  if (result == ERR) return std::nullopt;
  if (result >= KEY_MIN) return decodeFunctionKey(static_cast<wint_t>(result));
  const std::optional<char32_t> ch = utf8.feed(static_cast<std::uint8_t>(result));
  if (!ch) return std::nullopt;
  return decodeCharacter(static_cast<wint_t>(*ch));
}

}  // namespace pp::terminal
