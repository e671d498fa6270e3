// The window's keys: SDL's key and text events as the keyboard of the model delivers them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hosts/window/window_keys.hpp"

namespace pp::window {
namespace {

// ---- Events as SDL delivers them ----------------------------------------------------------------

SDL_Event keyDown(SDL_Keycode sym, SDL_Scancode code, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  // SDL marks auto-repeated key-downs with a nonzero repeat. The table relies on it both ways: a
  // held Right gives a key for each repeat, while a held F11 gives one request.
  e.key.repeat = repeat;
  // The sym depends on the keyboard layout and the scancode on the key's place. They are separate
  // parameters so that a case can make them disagree: sym 0x3c8 with SDL_SCANCODE_C and Ctrl must
  // still give code 3.
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = code;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event keyUp(SDL_Keycode sym, SDL_Scancode code) {
  // Starts from a key-down with no modifiers and no repeat, then overwrites both type and state,
  // so that the two fields agree on a release.
  SDL_Event e = keyDown(sym, code);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  return e;
}

SDL_Event text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The copy stops one byte short of the array, leaving room for the terminator. strncpy fills the
  // rest of that range with zeros, so the short UTF-8 strings used here end properly.
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}

// Scan defaults to 0, as expected for typed characters and Ctrl+letter. Extended keys pass
// character 0 and a scan code, so Up is key(0, 72). The unsigned casts keep codes above 127, such
// as 225, intact.
KeyEvent key(int ch, int scan = 0) {
  return {KeyEvent::kKey, {static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(scan)}};
}
const KeyEvent kBreak{KeyEvent::kBreak, {}};
// Expected for both F11 and Alt+Enter. Like the break, it carries an empty key part, since a
// request types nothing.
const KeyEvent kFull{KeyEvent::kFullScreen, {}};

struct Case {
  const char* name;
  std::vector<SDL_Event> events;  // in the order SDL delivers them, one key press
  // The complete output in order; an empty list means that the events must produce nothing at all.
  std::vector<KeyEvent> want;
};

std::vector<KeyEvent> feedAll(const std::vector<SDL_Event>& events) {
  // A fresh map for each case keeps modifier or key state from leaking into the next one. Within a
  // case a single map sees every event, because the outcome can depend on an earlier one: after
  // Ctrl+C the text "c" adds nothing, but after a release and a plain key-down it gives 'c'.
  KeyMap map;
  std::vector<KeyEvent> out;
  // Results accumulate in out across calls, and one event may add none, one or several: the text
  // "Νί" alone adds codes 140 and 229.
  for (const SDL_Event& e : events) map.feed(e, out);
  return out;
}

// Each case is one press as SDL reports it on X11: a key-down, then the text it typed, if any.
TEST(WindowKeys, MapsEveryKindOfKey) {
  // Several cases differ only in modifiers. Keypad 8 with KMOD_NUM gives just '8', from its text,
  // and without it gives scan 72 from the key-down. Ctrl alone turns a letter into its place in
  // the alphabet, so C gives 3, but Ctrl with right Alt leaves the key to its text, so "έ" gives
  // 226.
  const Case cases[] = {
      // Typed characters come from the text, once; their key-downs give nothing.
      {"digit", {keyDown(SDLK_3, SDL_SCANCODE_3), text("3")}, {key('3')}},
      {"latin letter", {keyDown(SDLK_a, SDL_SCANCODE_A), text("a")}, {key('a')}},
      {"shifted letter", {keyDown(SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT), text("A")}, {key('A')}},
      {"space", {keyDown(SDLK_SPACE, SDL_SCANCODE_SPACE), text(" ")}, {key(' ')}},
      {"greek letter", {keyDown(SDLK_a, SDL_SCANCODE_A), text("α")}, {key(152)}},
      {"greek capital", {keyDown(SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT), text("Ω")}, {key(151)}},
      {"greek with tonos", {text("ά")}, {key(225)}},
      {"final sigma", {keyDown(SDLK_w, SDL_SCANCODE_W), text("ς")}, {key(170)}},
      {"keypad digit, num lock on",
       {keyDown(SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM), text("8")},
       {key('8')}},
      {"a composed text of two", {text("Νί")}, {key(140), key(229)}},
      {"character without a code", {keyDown(SDLK_e, SDL_SCANCODE_E), text("€")}, {}},
      {"broken text", {text("\xce")}, {}},
      // The keys that type nothing, from their key-downs.
      {"enter", {keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN)}, {key(13, 28)}},
      {"keypad enter", {keyDown(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER)}, {key(13, 28)}},
      {"escape", {keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)}, {key(27, 1)}},
      {"backspace", {keyDown(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)}, {key(8, 14)}},
      {"tab", {keyDown(SDLK_TAB, SDL_SCANCODE_TAB)}, {key(9, 15)}},
      {"up", {keyDown(SDLK_UP, SDL_SCANCODE_UP)}, {key(0, 72)}},
      {"down", {keyDown(SDLK_DOWN, SDL_SCANCODE_DOWN)}, {key(0, 80)}},
      {"left", {keyDown(SDLK_LEFT, SDL_SCANCODE_LEFT)}, {key(0, 75)}},
      {"right", {keyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT)}, {key(0, 77)}},
      {"home", {keyDown(SDLK_HOME, SDL_SCANCODE_HOME)}, {key(0, 71)}},
      {"end", {keyDown(SDLK_END, SDL_SCANCODE_END)}, {key(0, 79)}},
      {"page up", {keyDown(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP)}, {key(0, 73)}},
      {"page down", {keyDown(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN)}, {key(0, 81)}},
      {"insert", {keyDown(SDLK_INSERT, SDL_SCANCODE_INSERT)}, {key(0, 82)}},
      {"delete", {keyDown(SDLK_DELETE, SDL_SCANCODE_DELETE)}, {key(0, 83)}},
      {"F1", {keyDown(SDLK_F1, SDL_SCANCODE_F1)}, {key(0, 59)}},
      {"F10", {keyDown(SDLK_F10, SDL_SCANCODE_F10)}, {key(0, 68)}},
      {"F12", {keyDown(SDLK_F12, SDL_SCANCODE_F12)}, {key(0, 134)}},
      {"keypad up, num lock off", {keyDown(SDLK_KP_8, SDL_SCANCODE_KP_8)}, {key(0, 72)}},
      {"keypad delete, num lock off",
       {keyDown(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD)},
       {key(0, 83)}},
      // A held key repeats as the system repeats it.
      {"held right",
       {keyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT),
        keyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, 1),
        keyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, 1)},
       {key(0, 77), key(0, 77), key(0, 77)}},
      {"held digit",
       {keyDown(SDLK_7, SDL_SCANCODE_7), text("7"), keyDown(SDLK_7, SDL_SCANCODE_7, KMOD_NONE, 1),
        text("7")},
       {key('7'), key('7')}},
      // Ctrl+letter: codes 1 to 26 from the key's place, whatever the layout; Ctrl+C is one.
      {"ctrl+c", {keyDown(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL)}, {key(3)}},
      {"ctrl+a", {keyDown(SDLK_a, SDL_SCANCODE_A, KMOD_RCTRL)}, {key(1)}},
      {"ctrl+z", {keyDown(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL)}, {key(26)}},
      {"ctrl+c on a greek layout", {keyDown(0x3c8, SDL_SCANCODE_C, KMOD_LCTRL)}, {key(3)}},
      {"ctrl+c with its text as well",
       {keyDown(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL), text("c")},
       {key(3)}},
      {"ctrl+c, then c",
       {keyDown(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL), keyUp(SDLK_c, SDL_SCANCODE_C),
        keyDown(SDLK_c, SDL_SCANCODE_C), text("c")},
       {key(3), key('c')}},
      {"altgr as ctrl+alt types its text",
       {keyDown(SDLK_e, SDL_SCANCODE_E, KMOD_LCTRL | KMOD_RALT), text("έ")},
       {key(226)}},
      // The break key and the full screen toggle are requests, never keys.
      {"ctrl+backslash", {keyDown(SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, KMOD_LCTRL)}, {kBreak}},
      {"ctrl+break", {keyDown(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_RCTRL)}, {kBreak}},
      {"backslash alone",
       {keyDown(SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH), text("\\")},
       {key('\\')}},
      {"F11", {keyDown(SDLK_F11, SDL_SCANCODE_F11)}, {kFull}},
      {"alt+enter", {keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT)}, {kFull}},
      {"held F11 toggles once",
       {keyDown(SDLK_F11, SDL_SCANCODE_F11), keyDown(SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, 1)},
       {kFull}},
      // Keys the keyboard of the model has no code for.
      {"shift alone", {keyDown(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT)}, {}},
      {"key up", {keyUp(SDLK_RETURN, SDL_SCANCODE_RETURN)}, {}},
  };
  // Comparing whole vectors also catches a key delivered twice, once from the key-down and once
  // from the text. EXPECT lets the remaining cases run after a mismatch, and the name tells which
  // one failed.
  for (const Case& c : cases) EXPECT_EQ(feedAll(c.events), c.want) << c.name;
}

}  // namespace
}  // namespace pp::window
