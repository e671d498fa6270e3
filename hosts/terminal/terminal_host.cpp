#include "hosts/terminal/terminal_host.hpp"

#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "console/cp737.hpp"
#include "hosts/shared/step_clock.hpp"
#include "hosts/terminal/keys.hpp"
#include "hosts/terminal/signals.hpp"
#include "l10n/l10n.hpp"

// curses last: its macros (move, clear, timeout...) must not reach the headers above.
#include <curses.h>
#include <term.h>

namespace pp {

namespace {

// ---- Giving the terminal back at exit -----------------------------------------------------------

TerminalHost* gLive = nullptr;  // the one host that has the terminal

void restoreAtExit() {
  if (gLive) gLive->restore();
}

// ---- Terminal strings ---------------------------------------------------------------------------

// tputs hands its output to a plain function; this collects it.
std::string* gCollect = nullptr;
int collectChar(int c) {
  gCollect->push_back(static_cast<char>(c));
  return c;
}

// The bytes of a capability string, padding resolved; empty when the terminal lacks it.
std::string expand(const char* cap) {
  if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  gCollect = &out;
  tputs(cap, 1, collectChar);
  gCollect = nullptr;
  return out;
}

std::string capability(const char* name) {
  return expand(tigetstr(const_cast<char*>(name)));
}

// The cursor-style capability with one parameter (DECSCUSR where the terminal has it).
std::string cursorStyle(int style) {
  const char* ss = tigetstr(const_cast<char*>("Ss"));
  if (ss == nullptr || ss == reinterpret_cast<const char*>(-1)) return {};
  return expand(tiparm(ss, style));
}

void writeAll(const std::string& s) { terminal::writeRaw(s.data(), s.size()); }

bool localeIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// ---- Time ---------------------------------------------------------------------------------------

constexpr std::uint64_t kReadEveryNs = 2000000;      // key reads when only the break matters
constexpr std::uint64_t kPresentEveryNs = 10000000;  // longest a change may wait to be shown

// ---- The notice for a window too small ----------------------------------------------------------

// Greek first, then the same in the reader's language (English where no catalogue has it), unless
// that is the Greek again.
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

SCREEN* screenOf(void* p) { return static_cast<SCREEN*>(p); }

}  // namespace

// ---- Opening and giving back --------------------------------------------------------------------

std::unique_ptr<TerminalHost> TerminalHost::open(std::string& error,
                                                 const StepClock& clock) {
  if (gLive != nullptr) {
    error = _("the terminal is already in use by this program");
    return nullptr;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = _("standard input and output must be a terminal");
    return nullptr;
  }
  // Only the character type is taken from the environment: the program's number formatting
  // must not follow a locale's decimal comma. A failed open puts the old one back.
  const std::string oldLocale = std::setlocale(LC_CTYPE, nullptr);
  const auto fail = [&](std::string why) -> std::unique_ptr<TerminalHost> {
    error = std::move(why);
    std::setlocale(LC_CTYPE, oldLocale.c_str());
    return nullptr;
  };
  if (std::setlocale(LC_CTYPE, "") == nullptr || !localeIsUtf8()) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr || !localeIsUtf8())
      return fail(_("no UTF-8 locale is available (neither the user's nor C.UTF-8)"));
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return fail(_("the terminal type is not set (TERM is empty)"));
  // Look the terminal up before taking it, so that a failure leaves it untouched.
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != OK)
    return fail(l10n::fill(_("the terminal type '%s' is not known"), {term}));
  const char* cup = tigetstr(const_cast<char*>("cup"));
  const bool canPlace = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  if (!canPlace) return fail(l10n::fill(_("the terminal '%s' cannot place its cursor"), {term}));

  std::unique_ptr<TerminalHost> host(new TerminalHost(clock));
  std::string why;
  if (!host->start(why)) return fail(why);
  return host;
}

// ---- Taking the terminal, step by step ----------------------------------------------------------

bool TerminalHost::start(std::string& error) {
  const auto failed = [&](const char* what) {
    error = l10n::fill(what, {std::strerror(errno)});
    return false;
  };
  if (!terminal::saveModes()) return failed(_("cannot read the terminal's settings: %s"));
  if (!terminal::openWakePipe()) return failed(_("cannot make the wake-up pipe: %s"));
  // Installed before curses starts, so that curses leaves these signals to us.
  terminal::installSignals();
  if (!startCurses()) {
    terminal::uninstallSignals();
    terminal::closeWakePipe();
    error = _("the terminal could not be started");
    return false;
  }
  setInputModes();
  defineKeys();
  setUpColours();
  prepareGlyphs();
  prepareCursorShapes();
  prepareEmergencyRestore();
  clearTerminal();
  return true;
}

bool TerminalHost::startCurses() {
  // The size comes from the terminal itself; stale LINES and COLUMNS in the environment must
  // not override it.
  use_tioctl(TRUE);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return false;
  curses_ = screen;
  set_term(screen);
  open_ = true;
  gLive = this;
  static bool atExitSet = false;
  if (!atExitSet) {
    std::atexit(restoreAtExit);
    atExitSet = true;
  }
  return true;
}

void TerminalHost::setInputModes() {
  raw();
  noecho();
  nonl();  // Enter arrives as CR (13), as the keyboard sends it
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  // A lone Esc is known for sure only when nothing follows it; 25 ms is long enough for a
  // terminal's escape sequence to arrive whole and short enough for Esc to feel at once.
  set_escdelay(25);
  curs_set(0);
  shownCursor_ = 0;
}

void TerminalHost::defineKeys() {
  // The terminal description names one form of each cursor key, the keypad's application
  // form; terminals that ignore that mode, or sit behind another program, send the other one.
  // Both forms are known, where the description leaves them free.
  static const struct {
    const char* sequence;
    int code;
  } kAlternates[] = {
      {"\x1b[A", KEY_UP},   {"\x1b[B", KEY_DOWN}, {"\x1b[C", KEY_RIGHT}, {"\x1b[D", KEY_LEFT},
      {"\x1bOA", KEY_UP},   {"\x1bOB", KEY_DOWN}, {"\x1bOC", KEY_RIGHT}, {"\x1bOD", KEY_LEFT},
      {"\x1b[H", KEY_HOME}, {"\x1b[F", KEY_END},  {"\x1bOH", KEY_HOME},  {"\x1bOF", KEY_END},
      {"\x1b[1~", KEY_HOME}, {"\x1b[4~", KEY_END},
  };
  for (const auto& k : kAlternates)
    if (key_defined(k.sequence) == 0) define_key(k.sequence, k.code);
}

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
  shapeBlock_ = cursorStyle(1);
  shapeUnderline_ = cursorStyle(3);
  // Style 0 gives back the shape the user has set up; the reset capability names one fixed
  // shape instead, and serves only where there is no style with a parameter.
  shapeReset_ = cursorStyle(0);
  if (shapeReset_.empty()) shapeReset_ = capability("Se");
  cursorNormal_ = capability("cnorm");
}

void TerminalHost::prepareEmergencyRestore() {
  // What a crash writes: attributes off, the keypad back to its ordinary mode, out of the
  // alternate screen, and the cursor's visibility back after that (see restore); the cursor's
  // shape only if it was changed. The crash may have cut an escape sequence short; CAN first
  // makes the terminal drop it rather than swallow the start of ours.
  const std::string emergency = "\x18" + capability("sgr0") + capability("rmkx") +
                                capability("rmcup") + cursorNormal_;
  terminal::armEmergencyRestore(emergency, shapeReset_);
}

void TerminalHost::clearTerminal() {
  werase(stdscr);
  wnoutrefresh(stdscr);
  doupdate();
  terminal::noteResize();  // the first present reads the size as after a resize
  lastPresent_ = lastRead_ = clock_.monoNs();
}

// ---- Giving the terminal back -------------------------------------------------------------------

TerminalHost::~TerminalHost() { restore(); }

void TerminalHost::restore() {
  if (!open_) return;
  open_ = false;
  terminal::disarmEmergencyRestore();
  // Clear the alternate screen before leaving it. Nobody sees it again, but a terminal that was
  // resized meanwhile can carry its rows into the user's own screen as it switches back: tmux,
  // grown while we ran, shrinks the alternate screen to the old size first and scrolls its used
  // rows away into the user's screen. Without an alternate screen what was shown stays.
  if (enter_ca_mode != nullptr && enter_ca_mode != reinterpret_cast<char*>(-1) && *enter_ca_mode) {
    // A real clear, in the terminal's own colours: cells written with blanks still count as used.
    if (has_colors()) assume_default_colors(-1, -1);  // pair 0 back to the terminal's own
    wattrset(stdscr, A_NORMAL);
    wbkgdset(stdscr, ' ');
    werase(stdscr);
    clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
  }
  endwin();
  // The cursor shown once more, now that the alternate screen is left: curses shows it before
  // leaving, and a terminal that keeps the cursor's visibility with a saved cursor position
  // (as libvterm does) brings back, on leaving, the hidden cursor of the last position that
  // curses saved while drawing.
  writeAll(cursorNormal_);
  if (shapeSent_) writeAll(shapeReset_);
  terminal::restoreModes();
  delscreen(screenOf(curses_));
  curses_ = nullptr;
  terminal::uninstallSignals();
  terminal::closeWakePipe();
  gLive = nullptr;
}

void TerminalHost::attach(const Screen& screen) {
  screen_ = &screen;
  front_.invalidate();
}

// ---- The clock ----------------------------------------------------------------------------------

Steps TerminalHost::now() { return clock_.now(); }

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
  lastPresent_ = clock_.monoNs();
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
      writeAll(cursor == 2 ? shapeBlock_ : shapeUnderline_);
    }
    shownCursor_ = cursor;
  }
}

// ---- The keyboard -------------------------------------------------------------------------------

void TerminalHost::pump() {
  lastRead_ = clock_.monoNs();
  int result;
  while ((result = wgetch(stdscr)) != ERR) {
    const auto decoded = terminal::decodeRead(result, utf8_);
    if (!decoded) continue;
    switch (decoded->kind) {
      case terminal::Decoded::kKey:
        if (pending_.size() < Input::kCapacity) pending_.push_back(decoded->key);
        break;
      case terminal::Decoded::kBreak:
        breakKey_ = true;
        break;
      case terminal::Decoded::kResize:  // our own resize handler has already noted it
      case terminal::Decoded::kFullScreen:
      case terminal::Decoded::kNone:
        break;
    }
  }
}

void TerminalHost::collect(Input& in, bool keysWanted) {
  if (!open_) return;
  const std::uint64_t mono = clock_.monoNs();
  if (!inputGone_ && (keysWanted || mono - lastRead_ >= kReadEveryNs)) pump();
  if (terminal::breakSignalled() || breakKey_ || inputGone_) in.requestBreak();
  breakKey_ = false;
  while (!pending_.empty()) {
    in.press(pending_.front());
    pending_.pop_front();
  }
  if (mono - lastPresent_ >= kPresentEveryNs || terminal::resizePending()) present();
}

void TerminalHost::sleepUntil(Steps deadline, bool wakeOnInput) {
  if (!open_) return;
  present();
  if (wakeOnInput &&
      (!pending_.empty() || breakKey_ || terminal::breakSignalled() || inputGone_))
    return;
  const std::uint64_t monoDeadline = clock_.monoDeadline(deadline);
  const bool timed = monoDeadline != 0;

  for (;;) {
    timespec timeout{};
    timespec* wait = nullptr;
    if (timed) {
      const std::uint64_t mono = clock_.monoNs();
      if (mono >= monoDeadline) return;
      const std::uint64_t left = monoDeadline - mono;
      timeout.tv_sec = static_cast<time_t>(left / kNsPerSecond);
      timeout.tv_nsec = static_cast<long>(left % kNsPerSecond);
      wait = &timeout;
    }
    pollfd fds[2] = {{terminal::wakeFd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const nfds_t count = wakeOnInput && !inputGone_ ? 2 : 1;
    const int ready = ppoll(fds, count, wait, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents & POLLIN) {
      terminal::drainWakePipe();
      if (terminal::resizePending()) present();
      if (terminal::breakSignalled()) return;
    }
    if (count == 2 && fds[1].revents != 0) {
      // The terminal went away (a hang-up): no key can come any more, which ends the program
      // as the break key does.
      if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        inputGone_ = true;
        breakKey_ = true;
        return;
      }
      pump();
      if (!pending_.empty() || breakKey_) return;
    }
  }
}

}  // namespace pp
