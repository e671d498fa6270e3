// The page's calls into the program's host (the page's scripts call these exports while the
// program sleeps in the host): keys, the screen's cells for the text mirror and the page's test
// hook.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/cp737.hpp"
#include "hosts/shared/announcer.hpp"
#include "hosts/web/web_host.hpp"

namespace pp::web {

WebHost& pageHost() {
  static WebHost h;
  return h;
}

}  // namespace pp::web

using pp::web::pageHost;

namespace {

// What the live region tells, decided as the terminal's reader mode decides it. A change of more
// than twelve lines (the table's twenty rows) tells its first line and where the rest is: the
// page's text holds every row.
pp::Announcer& announcer() {
  static pp::Announcer a(12);
  return a;
}

}  // namespace

// ---- The page's calls ---------------------------------------------------------------------------
extern "C" {

// A keydown (or a key from the text field or the on-screen keys): its UTF-8 `key` and `code`
// and the modifier flags. 1 when the program took it.
EMSCRIPTEN_KEEPALIVE int pp_web_key(const char* key, const char* code, unsigned modifiers) {
  return pageHost().keyDown({std::string_view(key), std::string_view(code), modifiers}) ? 1 : 0;
}

// The cell at `index` (0 to 1999, row by row): its character, and its attribute times 256.
EMSCRIPTEN_KEEPALIVE int pp_web_cell(int index) {
  const pp::Screen* s = pageHost().screen();
  if (s == nullptr || index < 0 || index >= pp::kRows * pp::kCols) return -1;
  const pp::Cell c = s->cells[static_cast<std::size_t>(index)];
  return c.ch | c.attr << 8;
}

// The screen's 2000 cells, row by row, two bytes each (the character, then the attribute), for
// the text mirror to read in place; null before the first game.
EMSCRIPTEN_KEEPALIVE const void* pp_web_cells() {
  const pp::Screen* s = pageHost().screen();
  static_assert(sizeof(pp::Cell) == 2, "a cell is its two bytes");
  return s == nullptr ? nullptr : s->cells.data();
}

// The rows 1 to 24 whose characters changed since the text mirror last asked, bit r-1 for row
// r; every row after pp_web_rows_forget().
EMSCRIPTEN_KEEPALIVE std::uint32_t pp_web_rows_changed() { return pageHost().takeChangedRows(); }

// The mirror is made anew: its next look reads every row.
EMSCRIPTEN_KEEPALIVE void pp_web_rows_forget() { pageHost().forgetRows(); }

// The mirror looks at the screen at `ms` (the page's clock): 1 when a row's text changed.
EMSCRIPTEN_KEEPALIVE int pp_web_said_look(double ms) {
  const pp::Screen* s = pageHost().screen();
  return s != nullptr && announcer().look(*s, ms) ? 1 : 0;
}

// When what changed is due to be told, on the page's clock; negative when nothing waits.
EMSCRIPTEN_KEEPALIVE double pp_web_said_due() { return announcer().dueMs(); }

// The program took a character or Backspace, which the reader echoes itself.
EMSCRIPTEN_KEEPALIVE void pp_web_said_typed() { announcer().typed(); }

// What is due to be told at `ms`: its lines in UTF-8, one after another, each ended by a
// newline; empty when nothing is due or what changed says nothing.
EMSCRIPTEN_KEEPALIVE const char* pp_web_said_tell(double ms) {
  static std::string text;
  text.clear();
  for (const std::string& line : announcer().tell(ms)) text += line + "\n";
  return text.c_str();
}

// One of the cursor's fields: 0 row, 1 column, 2 visible, 3 first line, 4 last line.
EMSCRIPTEN_KEEPALIVE int pp_web_cursor(int field) {
  const pp::Screen* s = pageHost().screen();
  if (s == nullptr) return 0;
  switch (field) {
    case 0: return s->row;
    case 1: return s->col;
    case 2: return s->cursorVisible ? 1 : 0;
    case 3: return s->cursorFirst;
    case 4: return s->cursorLast;
    default: return 0;
  }
}

// The Unicode character that `code` shows as.
EMSCRIPTEN_KEEPALIVE std::uint32_t pp_web_glyph(int code) {
  return pp::kGlyph[static_cast<std::size_t>(code & 0xFF)];
}

// The phase of the frame on the canvas: bit 0 blinking characters shown, bit 1 the cursor.
EMSCRIPTEN_KEEPALIVE int pp_web_phase() {
  const pp::raster::Phase p = pageHost().shownPhase();
  return (p.blinkOn ? 1 : 0) | (p.cursorOn ? 2 : 0);
}

// The frame the canvas should show, drawn afresh from the screen at the shown phase.
EMSCRIPTEN_KEEPALIVE const void* pp_web_reference() { return pageHost().reference().data(); }

}  // extern "C"
