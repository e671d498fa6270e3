#include "hosts/window/window_keys.hpp"

#include <cstring>

#include "console/cp737.hpp"
#include "console/keys.hpp"

namespace pp::window {

namespace {

using namespace keys;

KeyEvent press(KeyPress k) { return KeyEvent{KeyEvent::kKey, k}; }

// The extended keys: character 0 and the keyboard's scan code. 0 for a key with none.
std::uint8_t extendedScan(SDL_Keycode sym) {
  if (sym >= SDLK_F1 && sym <= SDLK_F10)
    return static_cast<std::uint8_t>(kScanF1 + (sym - SDLK_F1));
  switch (sym) {
    case SDLK_UP: return kScanUp;
    case SDLK_DOWN: return kScanDown;
    case SDLK_LEFT: return kScanLeft;
    case SDLK_RIGHT: return kScanRight;
    case SDLK_HOME: return kScanHome;
    case SDLK_END: return kScanEnd;
    case SDLK_PAGEUP: return kScanPageUp;
    case SDLK_PAGEDOWN: return kScanPageDown;
    case SDLK_INSERT: return kScanInsert;
    case SDLK_DELETE: return kScanDelete;
    case SDLK_F12: return kScanF12;
    default: return 0;
  }
}

// The keypad's keys with Num Lock off are the editing block's; with it on they type digits,
// which arrive as text.
std::uint8_t keypadScan(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_KP_8: return kScanUp;
    case SDLK_KP_2: return kScanDown;
    case SDLK_KP_4: return kScanLeft;
    case SDLK_KP_6: return kScanRight;
    case SDLK_KP_7: return kScanHome;
    case SDLK_KP_1: return kScanEnd;
    case SDLK_KP_9: return kScanPageUp;
    case SDLK_KP_3: return kScanPageDown;
    case SDLK_KP_0: return kScanInsert;
    case SDLK_KP_PERIOD: return kScanDelete;
    default: return 0;
  }
}

}  // namespace

void KeyMap::feed(const SDL_Event& event, std::vector<KeyEvent>& out) {
  if (event.type == SDL_TEXTINPUT) {
    text(event.text.text, out);
    delivered_ = 0;
    return;
  }
  // Only the text event right after a key-down can belong to it.
  if (event.type != SDL_TEXTEDITING) delivered_ = 0;
  if (event.type == SDL_KEYDOWN) keyDown(event.key, out);
}

void KeyMap::keyDown(const SDL_KeyboardEvent& key, std::vector<KeyEvent>& out) {
  const SDL_Keycode sym = key.keysym.sym;
  const SDL_Scancode code = key.keysym.scancode;
  const Uint16 mod = key.keysym.mod;
  const bool ctrl = (mod & KMOD_CTRL) != 0, alt = (mod & KMOD_ALT) != 0;
  const bool gui = (mod & KMOD_GUI) != 0;

  // Ctrl+\ as in the terminal, and Ctrl+Break as on the PC's own keyboard.
  if (ctrl && !alt &&
      (sym == SDLK_BACKSLASH || code == SDL_SCANCODE_BACKSLASH || sym == SDLK_PAUSE)) {
    out.push_back(KeyEvent{KeyEvent::kBreak, {}});
    return;
  }
  // Held down, a toggle would flicker between the two; only the first press counts.
  const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
  if (sym == SDLK_F11 || (enter && alt && !ctrl)) {
    if (key.repeat == 0) out.push_back(KeyEvent{KeyEvent::kFullScreen, {}});
    return;
  }
  if (enter) return out.push_back(press(kEnter));
  switch (sym) {
    case SDLK_ESCAPE: return out.push_back(press(kEsc));
    case SDLK_BACKSPACE: return out.push_back(press(kBackspace));
    case SDLK_TAB: return out.push_back(press(kTab));
    default: break;
  }
  if (const std::uint8_t scan = extendedScan(sym)) return out.push_back(press(extended(scan)));
  if ((mod & KMOD_NUM) == 0)
    if (const std::uint8_t scan = keypadScan(sym)) return out.push_back(press(extended(scan)));

  // Ctrl+letter gives codes 1 to 26 and no text. The letter is told by the key's place, so
  // that it is the same on a Greek layout, as the PC's keyboard gave it. Ctrl with Alt is left
  // alone: some systems report AltGr, which types text, as that pair.
  if (ctrl && !alt && !gui && code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
    const int n = code - SDL_SCANCODE_A;
    out.push_back(press(KeyPress{static_cast<std::uint8_t>(n + 1), 0}));
    delivered_ = static_cast<char>('a' + n);
  }
}

void KeyMap::text(const char* utf8, std::vector<KeyEvent>& out) const {
  const std::size_t n = std::strlen(utf8);
  std::size_t i = 0;
  // The text of a Ctrl+letter that its key-down already gave, where a system sends both.
  if (delivered_ != 0 && n == 1 && (utf8[0] | 0x20) == delivered_) return;
  while (i < n) {
    const char32_t u = decodeUtf8(utf8, n, i);
    if (u == kBadUtf8) continue;
    // Controls come from the key-down events; SDL sends them as text on no system we know,
    // but one such would arrive twice.
    if (u < 32 || u == 127) continue;
    const int code = codeForUnicode(u);
    if (code < 0) continue;
    out.push_back(press(KeyPress{static_cast<std::uint8_t>(code), 0}));
  }
}

}  // namespace pp::window
