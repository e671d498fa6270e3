// The terminal host's display: the colours and glyphs the terminal can show, the cursor's
// shapes, and the screen drawn through curses, only the cells that changed.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "console/cp737.hpp"
#include "hosts/terminal/signals.hpp"
#include "hosts/terminal/terminal_host.hpp"
#include "hosts/terminal/terminfo.hpp"
#include "l10n/l10n.hpp"

// curses last: its macros (move, clear, timeout...) must not reach the headers above.
#include <curses.h>
#include <term.h>

namespace pp {

namespace {

// The notice for a window too small: Greek first, then the same in the reader's language
// (English where no catalogue has it), unless that is the Greek again.
constexpr const wchar_t* kNoticeGreek = L"Μεγάλωσε το παράθυρο σε 80 × 25";
constexpr const char* kNoticeLocal = N_("Please enlarge the window to 80 × 25");

// A UTF-8 text as the host's wide characters (its character type is UTF-8); empty when it is not
// UTF-8 after all.
std::wstring widen(const char* text) {
  std::mbstate_t state{};
  std::wstring wide(std::strlen(text), L'\0');
  const std::size_t n = std::mbsrtowcs(wide.data(), &text, wide.size(), &state);
  if (n == static_cast<std::size_t>(-1)) return {};
  wide.resize(n);
  return wide;
}

std::vector<std::wstring> noticeLines() {
  // Not "lines": curses names a macro so.
  std::vector<std::wstring> text{kNoticeGreek};
  std::wstring local = widen(_(kNoticeLocal));
  if (local.empty()) local = widen(kNoticeLocal);
  if (local != text[0]) text.push_back(local);
  return text;
}

// The glyph shown for each code; one that the terminal would not show in exactly one column
// becomes "?", so that the grid keeps its shape.
std::array<wchar_t, 256> gShown{};

}  // namespace

// ---- What the terminal can show -----------------------------------------------------------------

void TerminalHost::setUpColours() {
  if (has_colors() && start_color() == OK) {
    depth_ = terminal::depthFor(COLORS);
    if (depth_ != terminal::Depth::k8 && COLOR_PAIRS < 128) depth_ = terminal::depthFor(8);
    if (depth_ == terminal::Depth::k8 && COLOR_PAIRS < 64) depth_ = terminal::Depth::kMono;
  }
  if (depth_ != terminal::Depth::kMono) {
    const int fgs = depth_ == terminal::Depth::k8 ? 8 : 16;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < fgs; ++fg) {
        const auto c = terminal::termColours(fg, bg, depth_);
        const int pair = terminal::pairFor(fg, bg, depth_);
        // Pair 0 cannot be redefined; it is set as the colours curses assumes.
        if (pair == 0) assume_default_colors(c.fg, c.bg);
        else init_pair(static_cast<short>(pair), c.fg, c.bg);
      }
  }
  // Which colours need bold, worked out once: drawing asks for every cell it sends, and finding
  // the nearest terminal colour is a search of the whole palette.
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg)
      boldFor_[static_cast<std::size_t>(bg * 16 + fg)] = terminal::termColours(fg, bg, depth_).bold;
}

void TerminalHost::prepareGlyphs() {
  for (int code = 0; code < 256; ++code) {
    const auto glyph = static_cast<wchar_t>(kGlyph[static_cast<std::size_t>(code)]);
    gShown[static_cast<std::size_t>(code)] = wcwidth(glyph) == 1 ? glyph : L'?';
  }
}

void TerminalHost::prepareCursorShapes() {
  // Where the terminal can set it: blinking block or underline, as the PC's.
  shapeBlock_ = terminal::cursorStyle(1);
  shapeUnderline_ = terminal::cursorStyle(3);
  // Style 0 gives back the shape the user has set up; the reset capability names one fixed
  // shape instead, and serves only where there is no style with a parameter.
  shapeReset_ = terminal::cursorStyle(0);
  if (shapeReset_.empty()) shapeReset_ = terminal::capability("Se");
  cursorNormal_ = terminal::capability("cnorm");
}

// ---- The display --------------------------------------------------------------------------------

void TerminalHost::checkSize() {
  if (!terminal::resizePending()) return;
  terminal::clearResize();
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  tooSmall_ = LINES < kRows || COLS < kCols;
  // What the terminal shows after a resize is unknown: everything is drawn anew.
  clearok(curscr, TRUE);
  werase(stdscr);
  front_.invalidate();
  noticeShown_ = false;
  shownCursor_ = -1;
  shownRow_ = shownCol_ = -1;
}

void TerminalHost::presentNotice() {
  if (noticeShown_) return;
  werase(stdscr);
  const std::vector<std::wstring> text = noticeLines();
  for (int line = 0; line < static_cast<int>(text.size()) && line < LINES; ++line)
    mvwaddnwstr(stdscr, line, 0, text[line].c_str(), COLS);
  if (shownCursor_ != 0) curs_set(0);
  shownCursor_ = 0;
  wnoutrefresh(stdscr);
  doupdate();
  noticeShown_ = true;
}

void TerminalHost::drawCell(int row, int col, const Cell& cell) {
  const int fg = foregroundOf(cell.attr), bg = backgroundOf(cell.attr);
  attr_t attrs = blinks(cell.attr) ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (depth_ == terminal::Depth::kMono) {
    if (fg >= 8) attrs |= A_BOLD;
    if (bg != 0) attrs |= A_REVERSE;
  } else {
    if (boldFor_[static_cast<std::size_t>(bg * 16 + fg)]) attrs |= A_BOLD;
    pair = static_cast<short>(terminal::pairFor(fg, bg, depth_));
  }
  wchar_t text[2] = {gShown[cell.ch], L'\0'};
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  // Writing the last cell of the last row fails to move the cursor past it, but the cell is
  // stored, and curses draws that cell without scrolling the terminal.
  mvwadd_wch(stdscr, row - 1, col - 1, &cc);
}

void TerminalHost::present() {
  checkSize();
  if (screen_ == nullptr) return;
  if (tooSmall_) {
    presentNotice();
    return;
  }
  const Screen& s = *screen_;
  const std::size_t drawn =
      front_.update(s, [this](int r, int c, const Cell& cell) { drawCell(r, c, cell); });

  int cursor = 0;
  if (s.cursorVisible) cursor = s.cursorFirst == 0 ? 2 : 1;
  const int row = std::clamp(s.row, 1, kRows), col = std::clamp(s.col, 1, kCols);
  const bool moved = cursor != 0 && (row != shownRow_ || col != shownCol_);
  if (drawn == 0 && !moved && cursor == shownCursor_) return;

  if (cursor != 0) {
    wmove(stdscr, row - 1, col - 1);
    shownRow_ = row;
    shownCol_ = col;
  }
  wnoutrefresh(stdscr);
  doupdate();
  if (cursor != shownCursor_) {
    // Without a cursor-style capability, the terminal's "very visible" cursor stands for the
    // block.
    const bool styled = !shapeBlock_.empty();
    curs_set(cursor == 0 ? 0 : (styled || cursor == 1) ? 1 : 2);
    if (cursor != 0 && styled) {
      shapeSent_ = true;
      terminal::markShapeSent();
      terminal::writeAll(cursor == 2 ? shapeBlock_ : shapeUnderline_);
    }
    shownCursor_ = cursor;
  }
}

bool TerminalHost::presentDue() { return terminal::resizePending(); }

}  // namespace pp
