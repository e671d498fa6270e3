// The page's key map (its C++ half) on any keydown the page can pass: any `key` and `code`
// strings, broken UTF-8 and empty ones included, with any modifiers.
//
// Whatever comes, the result must be one the program can take: nothing with Meta or with Alt
// alone (the system's and the browser's), the break only from Ctrl+\, never the window's
// full-screen toggle nor a resize, an extended key with code 0 and a scan code of its own (F11
// and F12 stay the browser's), a character only when `key` is exactly that one character
// without Ctrl, and a control code only from its named key or with Ctrl.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/cp737.hpp"
#include "fuzz/key_checks.hpp"
#include "hosts/web/key_map.hpp"

namespace {

using pp::KeyEvent;
using pp::web::BrowserKey;

// Names the map looks for, so that the fuzzer meets them more often than by chance.
constexpr std::string_view kKeys[] = {
    "Enter",      "Escape", "Backspace", "Tab",    "ArrowUp",  "ArrowDown", "ArrowLeft",
    "ArrowRight", "Home",   "End",       "PageUp", "PageDown", "Insert",    "Delete",
    "F1",         "F10",    "F11",       "F12",    "Dead",     "Shift",     "\\",
    "a",          "C",      "Γ",         "ς",      "€",        "😀",         "",
};
constexpr std::string_view kCodes[] = {
    "KeyA",   "KeyC", "KeyZ",  "Backslash", "BracketLeft", "BracketRight",
    "Digit1", "Key",  "KeyAB", "",          "Enter",       "IntlBackslash",
};

std::string_view pick(const std::uint8_t*& p, const std::uint8_t* end, std::string& own,
                      const std::string_view* table, std::size_t count) {
  if (p == end) return {};
  const std::uint8_t how = *p++;
  if (how & 1) return table[(how >> 1) % count];
  own.clear();
  for (std::size_t n = (how >> 1) % 9; n > 0 && p < end; --n) own += static_cast<char>(*p++);
  return own;
}

void check(const BrowserKey& k) {
  const KeyEvent e = pp::web::mapKey(k);
  if (pp::web::mapKey(k) != e) std::abort();  // no state
  const bool ctrl = (k.modifiers & pp::web::kCtrl) != 0, alt = (k.modifiers & pp::web::kAlt) != 0;
  const bool meta = (k.modifiers & pp::web::kMeta) != 0;
  if (e == KeyEvent{}) return;  // nobody's key
  if (meta || (alt && !ctrl)) std::abort();
  switch (e.kind) {
    case KeyEvent::kBreak:
      if (!ctrl || alt || (k.code != "Backslash" && k.key != "\\")) std::abort();
      return;
    case KeyEvent::kKey: break;
    default: std::abort();
  }
  const pp::KeyPress p = e.key;
  if (p.ch == 0) {
    if (!pp::fuzz::isExtendedScan(p.scan) || p.scan == pp::keys::kScanF11 ||
        p.scan == pp::keys::kScanF12)
      std::abort();
    return;
  }
  pp::fuzz::expectOrdinaryKey(p);
  if (p.ch < 32) {
    // With Ctrl (and not AltGr), or from the key of that name.
    if (ctrl && !alt) return;
    const bool named = (p == pp::keys::kEnter && k.key == "Enter") ||
                       (p == pp::keys::kEsc && k.key == "Escape") ||
                       (p == pp::keys::kBackspace && k.key == "Backspace") ||
                       (p == pp::keys::kTab && k.key == "Tab");
    if (!named) std::abort();
    return;
  }
  // A character: `key` is exactly it, typed without Ctrl (AltGr is Ctrl with Alt).
  if (ctrl && !alt) std::abort();
  std::size_t i = 0;
  const char32_t u = pp::decodeUtf8(k.key.data(), k.key.size(), i);
  if (i != k.key.size() || u == pp::kBadUtf8 || pp::kGlyph[p.ch] != u) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* p = data;
  const std::uint8_t* end = data + size;
  std::string key, code;
  while (p < end) {
    const unsigned modifiers = *p++ & 15u;
    BrowserKey k;
    k.key = pick(p, end, key, kKeys, std::size(kKeys));
    k.code = pick(p, end, code, kCodes, std::size(kCodes));
    k.modifiers = modifiers;
    check(k);
  }
  return 0;
}
