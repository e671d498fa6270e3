// The terminal's keys as the keyboard delivers them.
#include <gtest/gtest.h>

#include <curses.h>

#include "hosts/terminal/keys.hpp"

namespace pp::terminal {
namespace {

struct KeyCase {
  const char* name;
  int result;
  wint_t ch;
  std::optional<Decoded> want;
};

Decoded key(int ch, int scan) {
  return {Decoded::kKey, {static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(scan)}};
}

TEST(TerminalKeys, MapsEveryKindOfKey) {
  const KeyCase cases[] = {
      // The extended keys the screens rely on: character 0 and the scan code.
      {"up", KEY_CODE_YES, KEY_UP, key(0, 72)},
      {"down", KEY_CODE_YES, KEY_DOWN, key(0, 80)},
      {"left", KEY_CODE_YES, KEY_LEFT, key(0, 75)},
      {"right", KEY_CODE_YES, KEY_RIGHT, key(0, 77)},
      {"home", KEY_CODE_YES, KEY_HOME, key(0, 71)},
      {"page up", KEY_CODE_YES, KEY_PPAGE, key(0, 73)},
      {"end", KEY_CODE_YES, KEY_END, key(0, 79)},
      {"page down", KEY_CODE_YES, KEY_NPAGE, key(0, 81)},
      {"insert", KEY_CODE_YES, KEY_IC, key(0, 82)},
      {"delete", KEY_CODE_YES, KEY_DC, key(0, 83)},
      {"F1", KEY_CODE_YES, static_cast<wint_t>(KEY_F(1)), key(0, 59)},
      {"F10", KEY_CODE_YES, static_cast<wint_t>(KEY_F(10)), key(0, 68)},
      // Editing keys, whichever form the terminal sends.
      {"enter as CR", OK, 13, key(13, 28)},
      {"keypad enter", KEY_CODE_YES, KEY_ENTER, key(13, 28)},
      {"backspace as DEL", OK, 127, key(8, 14)},
      {"backspace as BS", OK, 8, key(8, 14)},
      {"backspace as a key code", KEY_CODE_YES, KEY_BACKSPACE, key(8, 14)},
      {"tab", OK, 9, key(9, 15)},
      {"escape", OK, 27, key(27, 1)},
      // Control characters: Ctrl+C is an ordinary key, Ctrl+\ is the break.
      {"ctrl+a", OK, 1, key(1, 0)},
      {"ctrl+c", OK, 3, key(3, 0)},
      {"ctrl+z", OK, 26, key(26, 0)},
      {"ctrl+backslash", OK, 0x1C, Decoded{Decoded::kBreak, {}}},
      {"NUL would pose as an extended key", OK, 0, std::nullopt},
      // Printable characters through code page 737.
      {"digit", OK, '7', key('7', 0)},
      {"space", OK, ' ', key(' ', 0)},
      {"tilde", OK, '~', key('~', 0)},
      {"capital alpha", OK, 0x0391, key(128, 0)},
      {"small omega", OK, 0x03C9, key(224, 0)},
      {"final sigma", OK, 0x03C2, key(170, 0)},
      {"alpha with tonos", OK, 0x03AC, key(225, 0)},
      {"box drawing", OK, 0x2550, key(205, 0)},
      {"no-break space", OK, 0x00A0, key(255, 0)},
      // Nothing for what the keyboard has no code for.
      {"house glyph is never input", OK, 0x2302, std::nullopt},
      {"smiley glyph is never input", OK, 0x263A, std::nullopt},
      {"latin e acute", OK, 0x00E9, std::nullopt},
      {"emoji", OK, 0x1F600, std::nullopt},
      {"unknown function key", KEY_CODE_YES, KEY_MOUSE, std::nullopt},
      {"nothing read", ERR, 0, std::nullopt},
      {"resize", KEY_CODE_YES, KEY_RESIZE, Decoded{Decoded::kResize, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeKey(c.result, c.ch), c.want) << c.name;
}

// Every input must be handled without a fault: a character with no code is dropped, and
// nothing but the break byte gives a break.
TEST(TerminalKeys, EveryCharacterGivesAKeyOrNothing) {
  for (wint_t ch = 0; ch <= 0x10FFFF; ++ch) {
    const auto d = decodeKey(OK, ch);
    if (ch == kBreakByte) continue;
    if (!d) continue;
    ASSERT_EQ(d->kind, Decoded::kKey) << ch;
    ASSERT_NE(d->key.ch, 0) << ch;  // only extended keys have character 0
  }
  for (int code = KEY_MIN; code <= KEY_MAX; ++code) {
    const auto d = decodeKey(KEY_CODE_YES, static_cast<wint_t>(code));
    if (d && d->kind == Decoded::kKey && d->key.ch == 0) {
      ASSERT_NE(d->key.scan, 0) << code;
    }
  }
}

}  // namespace
}  // namespace pp::terminal
