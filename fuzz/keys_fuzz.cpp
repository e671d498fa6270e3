// The terminal's key decoder on any result of the curses read.
//
// The terminal host turns input bytes into keys in stages: curses reads the bytes and matches
// the escape sequences, handing back a byte or a function-key code at a time; the host builds
// UTF-8 characters from the bytes (decodeRead), and decodeKey maps each character or code.
// Curses is not pure, so its results are made here from the fuzzer's bytes, in the forms it
// gives them: a single byte, a byte of UTF-8 input built into characters as the host does, a
// character decoded from UTF-8 as a UTF-8 locale does, a function-key code, and any pair at all.
// Whatever the pair, the result must be one a screen can take: an ordinary key has a non-zero code,
// an extended key has code 0 and a scan code, the break comes only from its byte and a resize only
// from the resize code.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>

#include <curses.h>

#include "console/cp737.hpp"
#include "fuzz/key_checks.hpp"
#include "hosts/terminal/keys.hpp"

namespace {

using pp::KeyEvent;
using pp::fuzz::isExtendedScan;
using pp::terminal::decodeKey;
using pp::terminal::decodeRead;
using pp::terminal::Utf8Decoder;

void check(int result, wint_t ch) {
  const std::optional<KeyEvent> d = decodeKey(result, ch);
  if (decodeKey(result, ch) != d) std::abort();  // no state between reads
  if (!d) {
    // Only characters outside code page 737 (or NUL) and unknown function keys are dropped.
    if (result == OK && ch != 0 && ch < 32) std::abort();
    if (result == OK && ch >= 32 && ch != 127 && pp::codeForUnicode(static_cast<char32_t>(ch)) >= 0)
      std::abort();
    return;
  }
  if (result != OK && result != KEY_CODE_YES) std::abort();  // ERR and the like give nothing
  switch (d->kind) {
    case KeyEvent::kBreak:
      if (result != OK || ch != pp::terminal::kBreakByte || d->key != pp::KeyPress{}) std::abort();
      return;
    case KeyEvent::kResize:
      if (result != KEY_CODE_YES || ch != static_cast<wint_t>(KEY_RESIZE)) std::abort();
      return;
    case KeyEvent::kKey: break;
    default: std::abort();
  }
  const pp::KeyPress k = d->key;
  if (k.ch == 0) {
    // An extended key: only from a function-key code, and always with a scan code of its own.
    if (result != KEY_CODE_YES || !isExtendedScan(k.scan)) std::abort();
    return;
  }
  if (result == KEY_CODE_YES) {
    // The function keys that stand for ordinary keys: Backspace, Enter, the keypad's 5.
    const bool known =
        k == pp::KeyPress{8, 14} || k == pp::KeyPress{13, 28} || k == pp::KeyPress{'5', 76};
    if (!known) std::abort();
    return;
  }
  // A character: a control code as itself (DEL as Backspace), any other character as the code
  // whose glyph it is, so that what is typed is what the screen shows back.
  if (ch < 32) {
    if (k.ch != ch) std::abort();
  } else if (ch == 127) {
    if (k != pp::KeyPress{8, 14}) std::abort();
  } else if (pp::kGlyph[k.ch] != static_cast<char32_t>(ch) || k.scan != 0) {
    std::abort();
  }
}

std::uint32_t take32(const std::uint8_t*& p, const std::uint8_t* end) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4 && p < end; ++i) v = (v << 8) | *p++;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The terminal host reads in a UTF-8 locale; the characters of the UTF-8 form come from it.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::abort();
  return 0;
}

// One byte of the byte read through the host's decoder: a character only when it completes one,
// a valid one, mapped as decodeKey maps it.
void checkByte(Utf8Decoder& utf8, std::uint8_t byte) {
  Utf8Decoder alone = utf8;
  const std::optional<char32_t> c = alone.feed(byte);
  const std::optional<KeyEvent> d = decodeRead(byte, utf8);
  if (!c) {
    if (d) std::abort();
    return;
  }
  if (*c > 0x10FFFF || (*c >= 0xD800 && *c <= 0xDFFF)) std::abort();
  if (byte < 0x80 && *c != byte) std::abort();  // a plain byte is always itself
  if (decodeKey(OK, static_cast<wint_t>(*c)) != d) std::abort();
  check(OK, static_cast<wint_t>(*c));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* p = data;
  const std::uint8_t* end = data + size;
  Utf8Decoder utf8;
  while (p < end) {
    const std::uint8_t form = *p++;
    switch (form % 5) {
      case 0:  // one byte as curses gives it in raw mode
        if (p < end) check(OK, *p++);
        break;
      case 4:  // bytes of UTF-8 input, built into characters as the host does
        for (std::size_t n = form / 5 % 8 + 1; n > 0 && p < end; --n) checkByte(utf8, *p++);
        break;
      case 1: {  // a character decoded from UTF-8, or nothing for a broken sequence
        std::mbstate_t state{};
        wchar_t wc = 0;
        const std::size_t n = std::mbrtowc(&wc, reinterpret_cast<const char*>(p),
                                           static_cast<std::size_t>(end - p), &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
          if (p < end) ++p;  // the bad byte is dropped, and the next one read
        } else {
          check(OK, static_cast<wint_t>(wc));
          p += n == 0 ? 1 : n;
        }
        break;
      }
      case 2:  // a function-key code, from the whole range curses uses for them
        if (p < end) check(KEY_CODE_YES, static_cast<wint_t>(KEY_MIN + (form / 5) * 256 + *p++));
        break;
      case 3: {  // any pair at all
        const int result = static_cast<int>(take32(p, end));
        const wint_t ch = static_cast<wint_t>(take32(p, end));
        check(result, ch);
        check(OK, ch);
        check(KEY_CODE_YES, ch);
        break;
      }
    }
  }
  return 0;
}
