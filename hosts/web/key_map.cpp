#include "hosts/web/key_map.hpp"

#include <array>

#include "console/cp737.hpp"
#include "console/keys.hpp"

namespace pp::web {

namespace {

KeyEvent press(KeyPress k) { return KeyEvent{KeyEvent::kKey, k}; }

// The named keys the keyboard of the model has. F11 and F12 stay the browser's (full screen,
// the developer tools), as do the keys the model's keyboard lacks.
struct Named {
  std::string_view name;
  KeyPress key;
};
constexpr std::array<Named, 24> kNamed = {{
    {"Enter", keys::kEnter},
    {"Escape", keys::kEsc},
    {"Backspace", keys::kBackspace},
    {"Tab", keys::kTab},
    {"ArrowUp", keys::kUp},
    {"ArrowDown", keys::kDown},
    {"ArrowLeft", keys::kLeft},
    {"ArrowRight", keys::kRight},
    {"Home", keys::extended(keys::kScanHome)},
    {"End", keys::extended(keys::kScanEnd)},
    {"PageUp", keys::extended(keys::kScanPageUp)},
    {"PageDown", keys::extended(keys::kScanPageDown)},
    {"Insert", keys::extended(keys::kScanInsert)},
    {"Delete", keys::extended(keys::kScanDelete)},
    {"F1", keys::extended(keys::kScanF1)},
    {"F2", keys::extended(keys::kScanF1 + 1)},
    {"F3", keys::extended(keys::kScanF1 + 2)},
    {"F4", keys::extended(keys::kScanF1 + 3)},
    {"F5", keys::extended(keys::kScanF1 + 4)},
    {"F6", keys::extended(keys::kScanF1 + 5)},
    {"F7", keys::extended(keys::kScanF1 + 6)},
    {"F8", keys::extended(keys::kScanF1 + 7)},
    {"F9", keys::extended(keys::kScanF1 + 8)},
    {"F10", keys::extended(keys::kScanF10)},
}};

// A control code as the keyboard delivers it: the four with a key of their own keep its scan.
KeyEvent control(std::uint8_t code) {
  switch (code) {
    case keys::kCodeBackspace: return press(keys::kBackspace);
    case keys::kCodeTab: return press(keys::kTab);
    case keys::kCodeEnter: return press(keys::kEnter);
    case keys::kCodeEsc: return press(keys::kEsc);
    default: return press(KeyPress{code, 0});
  }
}

// Ctrl with a key: by its place on the keyboard (`code`), so that a Greek layout's Ctrl+C is
// still 3, as it is in a terminal; the key's text stands in where the browser gives no code.
KeyEvent withCtrl(const BrowserKey& k) {
  if (k.code == "Backslash" || k.key == "\\") return KeyEvent{KeyEvent::kBreak, {}};
  if (k.code.size() == 4 && k.code.starts_with("Key") && k.code[3] >= 'A' && k.code[3] <= 'Z')
    return control(static_cast<std::uint8_t>(k.code[3] - 'A' + 1));
  if (k.code.empty() && k.key.size() == 1) {
    const char c = k.key[0];
    if (c >= 'a' && c <= 'z') return control(static_cast<std::uint8_t>(c - 'a' + 1));
    if (c >= 'A' && c <= 'Z') return control(static_cast<std::uint8_t>(c - 'A' + 1));
  }
  if (k.code == "BracketLeft") return control(keys::kCodeEsc);
  if (k.code == "BracketRight") return control(29);
  return {};
}

}  // namespace

KeyEvent mapKey(const BrowserKey& k) {
  // Meta (the Windows or Command key) belongs to the system; Alt alone to the browser's menus
  // and history (Alt+Left goes back). Ctrl with Alt is AltGr on Windows: it types text.
  const bool ctrl = (k.modifiers & kCtrl) != 0, alt = (k.modifiers & kAlt) != 0;
  if ((k.modifiers & kMeta) != 0) return {};
  if (ctrl && !alt) return withCtrl(k);
  if (alt && !ctrl) return {};

  for (const Named& n : kNamed)
    if (k.key == n.name) return press(n.key);

  // Typed text: exactly one character, through code page 737. (An empty key has no first byte
  // to read.)
  if (k.key.empty()) return {};
  std::size_t i = 0;
  const char32_t u = decodeUtf8(k.key.data(), k.key.size(), i);
  if (i != k.key.size() || u == kBadUtf8 || u < 32) return {};
  const int code = codeForUnicode(u);
  if (code < 0) return {};
  return press(KeyPress{static_cast<std::uint8_t>(code), 0});
}

}  // namespace pp::web
