// The window's key map on any sequence of SDL keyboard events.
//
// SDL hands the window key-downs and key-ups (any key code, scan code, modifiers and repeat
// count), typed text (any bytes up to its 32, broken UTF-8 included) and other events between
// them. Whatever comes, each result must be one the program can take: the break only from
// Ctrl+\ or Ctrl+Break, the full-screen toggle only from the first press of F11 or Alt+Enter, an
// extended key with code 0 and a scan code of its own, a typed character only as the code page
// 737 code of a character the text holds, and each text's characters in their order.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/cp737.hpp"
#include "fuzz/key_checks.hpp"
#include "hosts/window/window_keys.hpp"

namespace {

using pp::KeyEvent;
using pp::KeyPress;

// Key codes the map looks for, so that the fuzzer meets them more often than by chance.
constexpr SDL_Keycode kCodes[] = {
    SDLK_F1,        SDLK_F5,        SDLK_F10,       SDLK_F11,    SDLK_F12,      SDLK_UP,
    SDLK_DOWN,      SDLK_LEFT,      SDLK_RIGHT,     SDLK_HOME,   SDLK_END,      SDLK_PAGEUP,
    SDLK_PAGEDOWN,  SDLK_INSERT,    SDLK_DELETE,    SDLK_RETURN, SDLK_KP_ENTER, SDLK_ESCAPE,
    SDLK_BACKSPACE, SDLK_TAB,       SDLK_BACKSLASH, SDLK_PAUSE,  SDLK_KP_0,     SDLK_KP_5,
    SDLK_KP_8,      SDLK_KP_PERIOD, SDLK_a,         SDLK_c,      SDLK_z,        SDLK_1,
};

class Bytes {
 public:
  Bytes(const std::uint8_t* p, std::size_t n) : p_(p), end_(p + n) {}
  bool more() const { return p_ < end_; }
  std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  std::uint32_t word() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

SDL_Event keyEvent(Bytes& in, Uint32 type) {
  SDL_Event e{};
  e.type = type;
  const std::uint8_t how = in.byte();
  e.key.keysym.sym =
      how & 1 ? kCodes[in.byte() % std::size(kCodes)] : static_cast<SDL_Keycode>(in.word());
  e.key.keysym.scancode = static_cast<SDL_Scancode>(
      how & 2 ? SDL_SCANCODE_A + in.byte() % 26
              : (how & 4 ? SDL_SCANCODE_BACKSLASH : in.word() % SDL_NUM_SCANCODES));
  e.key.keysym.mod = static_cast<Uint16>(in.byte() | in.byte() << 8);
  e.key.repeat = how & 8 ? in.byte() : 0;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

SDL_Event textEvent(Bytes& in, Uint32 type) {
  SDL_Event e{};
  e.type = type;
  char* text = type == SDL_TEXTINPUT ? e.text.text : e.edit.text;
  const std::size_t n = in.byte() % SDL_TEXTINPUTEVENT_TEXT_SIZE;  // room for the NUL
  for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>(in.byte());
  text[n] = '\0';
  return e;
}

// The code page 737 codes of the characters of `utf8` that type something, in order.
std::vector<std::uint8_t> typedCodes(const char* utf8) {
  std::vector<std::uint8_t> out;
  const std::size_t n = std::strlen(utf8);
  for (std::size_t i = 0; i < n;) {
    const char32_t u = pp::decodeUtf8(utf8, n, i);
    if (u == pp::kBadUtf8 || u < 32 || u == 127) continue;
    if (const int code = pp::codeForUnicode(u); code >= 0)
      out.push_back(static_cast<std::uint8_t>(code));
  }
  return out;
}

void checkKeyDown(const SDL_KeyboardEvent& k, const std::vector<KeyEvent>& out) {
  if (out.size() > 1) std::abort();
  if (out.empty()) return;
  const SDL_Keycode sym = k.keysym.sym;
  const bool ctrl = (k.keysym.mod & KMOD_CTRL) != 0, alt = (k.keysym.mod & KMOD_ALT) != 0;
  const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
  const KeyEvent& e = out[0];
  switch (e.kind) {
    case KeyEvent::kBreak:
      if (!ctrl || alt) std::abort();
      if (sym != SDLK_BACKSLASH && sym != SDLK_PAUSE && k.keysym.scancode != SDL_SCANCODE_BACKSLASH)
        std::abort();
      return;
    case KeyEvent::kFullScreen:
      if (k.repeat != 0 || !(sym == SDLK_F11 || (enter && alt && !ctrl))) std::abort();
      return;
    case KeyEvent::kKey: break;
    default: std::abort();
  }
  const KeyPress p = e.key;
  if (p.ch == 0) {
    if (!pp::fuzz::isExtendedScan(p.scan) || p.scan == pp::keys::kScanF11) std::abort();
    return;
  }
  pp::fuzz::expectOrdinaryKey(p);
  // A key-down gives no printable character (that is the text's), and a control code alone
  // only for Ctrl with a letter, told by the key's place.
  if (p.ch >= 32) std::abort();
  if (p.scan == 0) {
    const SDL_Scancode code = k.keysym.scancode;
    if (!ctrl || alt || code < SDL_SCANCODE_A || code > SDL_SCANCODE_Z) std::abort();
    if (p.ch != code - SDL_SCANCODE_A + 1) std::abort();
  }
  if (p == pp::keys::kEnter && !enter) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  pp::window::KeyMap map;
  bool afterCtrlLetter = false;  // the last event gave a Ctrl+letter from its key-down
  std::vector<KeyEvent> out, again;
  while (in.more()) {
    const std::uint8_t form = in.byte();
    SDL_Event e{};
    switch (form % 5) {
      case 0: e = keyEvent(in, SDL_KEYDOWN); break;
      case 1: e = keyEvent(in, SDL_KEYUP); break;
      case 2: e = textEvent(in, SDL_TEXTINPUT); break;
      case 3: e = textEvent(in, SDL_TEXTEDITING); break;
      default: e.type = SDL_MOUSEMOTION + in.byte(); break;  // anything else SDL may send
    }
    pp::window::KeyMap copy = map;  // the same state, for the same answer
    out.clear();
    again.clear();
    map.feed(e, out);
    copy.feed(e, again);
    if (out != again) std::abort();
    if (e.type == SDL_KEYDOWN) {
      checkKeyDown(e.key, out);
      afterCtrlLetter = out.size() == 1 && out[0].kind == KeyEvent::kKey && out[0].key.ch != 0 &&
                        out[0].key.ch <= 26 && out[0].key.scan == 0;
      continue;
    }
    if (e.type == SDL_TEXTINPUT) {
      // The characters typed, each once; only the text of the Ctrl+letter just given is dropped.
      std::vector<std::uint8_t> codes;
      for (const KeyEvent& k : out) {
        if (k.kind != KeyEvent::kKey || k.key.scan != 0) std::abort();
        codes.push_back(k.key.ch);
      }
      const std::vector<std::uint8_t> want = typedCodes(e.text.text);
      const bool dropped = afterCtrlLetter && std::strlen(e.text.text) == 1 && codes.empty();
      if (codes != want && !dropped) std::abort();
    } else if (!out.empty()) {
      std::abort();  // key-ups, the text being composed and the rest give nothing
    }
    if (e.type != SDL_TEXTEDITING) afterCtrlLetter = false;
  }
  return 0;
}
