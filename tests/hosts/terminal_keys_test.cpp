// The terminal's keys as the keyboard delivers them.
#include <gtest/gtest.h>

#include <curses.h>

#include <string>

#include "hosts/terminal/keys.hpp"

namespace pp::terminal {
namespace {

struct KeyCase {
  const char* name;
  int result;
  wint_t ch;
  std::optional<KeyEvent> want;
};

KeyEvent key(int ch, int scan) {
  return {KeyEvent::kKey, {static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(scan)}};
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
      {"ctrl+backslash", OK, 0x1C, KeyEvent{KeyEvent::kBreak, {}}},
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
      {"resize", KEY_CODE_YES, KEY_RESIZE, KeyEvent{KeyEvent::kResize, {}}},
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
    ASSERT_EQ(d->kind, KeyEvent::kKey) << ch;
    ASSERT_NE(d->key.ch, 0) << ch;  // only extended keys have character 0
  }
  for (int code = KEY_MIN; code <= KEY_MAX; ++code) {
    const auto d = decodeKey(KEY_CODE_YES, static_cast<wint_t>(code));
    if (d && d->kind == KeyEvent::kKey && d->key.ch == 0) {
      ASSERT_NE(d->key.scan, 0) << code;
    }
  }
}

// The bytes of the terminal's input, built into characters: a broken sequence gives nothing and
// never swallows what follows it.
TEST(TerminalKeys, Utf8BytesBuildCharactersAndBrokenOnesLoseNothingAfter) {
  const struct {
    const char* name;
    std::string bytes;
    std::u32string want;
  } cases[] = {
      {"ascii", "a5\r", U"a5\r"},
      {"greek, box drawing and a four-byte one", "\xce\xb1\xe2\x94\x8c\xf0\x9f\x98\x80", U"α┌😀"},
      {"a cut sequence, then digits and Enter",
       "\xe2\x94"
       "5\r",
       U"5\r"},
      {"a cut sequence, then a whole one", "\xce\xce\xb1", U"α"},
      {"stray continuations",
       "\x80\xbf"
       "a",
       U"a"},
      {"overlong forms",
       "\xc0\xaf\xe0\x80\xaf"
       "b",
       U"b"},
      {"a surrogate",
       "\xed\xa0\x80"
       "c",
       U"c"},
      {"beyond the last code point",
       "\xf4\x90\x80\x80\xf5\x80\x80\x80"
       "d",
       U"d"},
      {"bytes that start nothing",
       "\xfe\xff"
       "e",
       U"e"},
      {"the largest code point", "\xf4\x8f\xbf\xbf", U"\U0010FFFF"},
  };
  for (const auto& c : cases) {
    Utf8Decoder utf8;
    std::u32string got;
    for (char b : c.bytes)
      if (const auto ch = utf8.feed(static_cast<std::uint8_t>(b))) got += *ch;
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(TerminalKeys, ByteReadsGiveKeysFunctionKeysAndNothingForErr) {
  Utf8Decoder utf8;
  EXPECT_EQ(decodeRead(ERR, utf8), std::nullopt);
  EXPECT_EQ(decodeRead(KEY_UP, utf8), key(0, 72));
  EXPECT_EQ(decodeRead(13, utf8), key(13, 28));
  EXPECT_EQ(decodeRead(0xCE, utf8), std::nullopt);  // α begun
  EXPECT_EQ(decodeRead(0xB1, utf8), key(0x98, 0));  // α is code 152 of code page 737
  EXPECT_EQ(decodeRead(0xCE, utf8), std::nullopt);
  EXPECT_EQ(decodeRead(KEY_LEFT, utf8), key(0, 75));  // a function key between the bytes
  EXPECT_EQ(decodeRead(0x1C, utf8), (KeyEvent{KeyEvent::kBreak, {}}));
}

}  // namespace
}  // namespace pp::terminal
