// The browser's keys as the keyboard delivers them: keydown events (and the page's own key
// names) to key presses and the break request.
#include <gtest/gtest.h>

#include "console/keys.hpp"
#include "hosts/web/key_map.hpp"

namespace pp::web {
namespace {

struct KeyCase {
  const char* name;
  BrowserKey event;
  KeyEvent want;
};

KeyEvent key(int ch, int scan) {
  return {KeyEvent::kKey, {static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(scan)}};
}
constexpr KeyEvent kBreak{KeyEvent::kBreak, {}};
constexpr KeyEvent kNobody{};

TEST(WebKeys, MapsEveryKindOfKey) {
  const KeyCase cases[] = {
      // The extended keys the screens rely on, and the rest of the editing block.
      {"up", {"ArrowUp", "ArrowUp", 0}, key(0, keys::kScanUp)},
      {"down", {"ArrowDown", "ArrowDown", 0}, key(0, keys::kScanDown)},
      {"left", {"ArrowLeft", "ArrowLeft", 0}, key(0, keys::kScanLeft)},
      {"right", {"ArrowRight", "ArrowRight", 0}, key(0, keys::kScanRight)},
      {"shifted arrow", {"ArrowUp", "ArrowUp", kShift}, key(0, keys::kScanUp)},
      {"home", {"Home", "Home", 0}, key(0, 71)},
      {"page down", {"PageDown", "PageDown", 0}, key(0, 81)},
      {"delete", {"Delete", "Delete", 0}, key(0, 83)},
      {"F1", {"F1", "F1", 0}, key(0, 59)},
      {"F5", {"F5", "F5", 0}, key(0, 63)},
      {"F10", {"F10", "F10", 0}, key(0, 68)},
      {"F11 stays the browser's", {"F11", "F11", 0}, kNobody},
      {"F12 stays the browser's", {"F12", "F12", 0}, kNobody},
      // Editing keys, also as the touch keys send them (no code).
      {"enter", {"Enter", "Enter", 0}, key(13, 28)},
      {"keypad enter", {"Enter", "NumpadEnter", 0}, key(13, 28)},
      {"touch enter", {"Enter", "", 0}, key(13, 28)},
      {"backspace", {"Backspace", "Backspace", 0}, key(8, 14)},
      {"escape", {"Escape", "Escape", 0}, key(27, 1)},
      {"tab", {"Tab", "Tab", 0}, key(9, 15)},
      // Ctrl: the break key, control codes by the key's place whatever the layout.
      {"ctrl+backslash", {"\\", "Backslash", kCtrl}, kBreak},
      {"ctrl+backslash without a code", {"\\", "", kCtrl}, kBreak},
      {"ctrl+shift+backslash", {"|", "Backslash", kCtrl | kShift}, kBreak},
      {"ctrl+c", {"c", "KeyC", kCtrl}, key(3, 0)},
      {"ctrl+c on a Greek layout", {"ψ", "KeyC", kCtrl}, key(3, 0)},
      {"ctrl+a", {"a", "KeyA", kCtrl}, key(1, 0)},
      {"ctrl+z", {"z", "KeyZ", kCtrl}, key(26, 0)},
      {"ctrl+h is backspace", {"h", "KeyH", kCtrl}, key(8, 14)},
      {"ctrl+m is enter", {"m", "KeyM", kCtrl}, key(13, 28)},
      {"ctrl+[ is escape", {"[", "BracketLeft", kCtrl}, key(27, 1)},
      {"ctrl+digit is nothing", {"5", "Digit5", kCtrl}, kNobody},
      {"ctrl+arrow is nothing", {"ArrowLeft", "ArrowLeft", kCtrl}, kNobody},
      // Typed text through code page 737.
      {"digit", {"7", "Digit7", 0}, key('7', 0)},
      {"space", {" ", "Space", 0}, key(' ', 0)},
      {"capital latin", {"N", "KeyN", kShift}, key('N', 0)},
      {"capital alpha", {"Α", "KeyA", kShift}, key(128, 0)},
      {"small omega", {"ω", "KeyV", 0}, key(224, 0)},
      {"final sigma", {"ς", "KeyW", 0}, key(170, 0)},
      {"alpha with tonos", {"ά", "KeyA", 0}, key(225, 0)},
      {"AltGr text (ctrl+alt)", {"€", "KeyE", kCtrl | kAlt}, kNobody},
      {"AltGr backslash types it", {"\\", "Minus", kCtrl | kAlt}, key('\\', 0)},
      {"no-break space", {"\xC2\xA0", "Space", 0}, key(255, 0)},
      // Nobody's: outside code page 737, dead keys, lone modifiers, the system's shortcuts.
      {"euro sign", {"€", "KeyE", 0}, kNobody},
      {"two characters", {"ab", "", 0}, kNobody},
      {"dead key", {"Dead", "Semicolon", 0}, kNobody},
      {"composing", {"Process", "KeyA", 0}, kNobody},
      {"virtual keyboard", {"Unidentified", "", 0}, kNobody},
      {"shift alone", {"Shift", "ShiftLeft", kShift}, kNobody},
      {"alt+left goes back", {"ArrowLeft", "ArrowLeft", kAlt}, kNobody},
      {"alt+letter", {"f", "KeyF", kAlt}, kNobody},
      {"meta+c", {"c", "KeyC", kMeta}, kNobody},
      {"empty", {"", "", 0}, kNobody},
      {"empty, with nothing behind it", {std::string_view{}, {}, 0}, kNobody},
      {"broken UTF-8", {"\xCE", "", 0}, kNobody},
      {"a control character as text", {"\x07", "", 0}, kNobody},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(mapKey(c.event), c.want) << c.name;
  }
}

}  // namespace
}  // namespace pp::web
