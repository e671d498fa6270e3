#include "hosts/terminal/terminal_host.hpp"

#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hosts/desktop/break_signals.hpp"
#include "hosts/terminal/signals.hpp"
#include "hosts/terminal/terminfo.hpp"
#include "hosts/terminal/wake_wait.hpp"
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

bool localeIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

// ---- Opening and giving back --------------------------------------------------------------------

std::unique_ptr<TerminalHost> TerminalHost::open(std::string& error, const StepClock& clock) {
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
  if (term == nullptr || *term == '\0')
    return fail(_("the terminal type is not set (TERM is empty)"));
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
  if (!desktop::installBreakSignals()) return failed(_("cannot make the wake-up pipe: %s"));
  // Installed before curses starts, so that curses leaves these signals to us.
  terminal::installSignals();
  if (!startCurses()) {
    terminal::uninstallSignals();
    desktop::uninstallBreakSignals();
    desktop::closeWakePipe();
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
  // Until curses has once been left and taken up again, it writes out its buffer at every move
  // of the cursor, as if a program of the terminfo level used it: the first screen went out in
  // a hundred small writes. Left before anything is drawn, and taken up by the first refresh,
  // it writes each frame in as few writes as its buffer allows.
  endwin();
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
  // curses would look for typed keys every few lines of a refresh (a system call each time) and
  // leave the rest of the frame for later when one waits. The program reads its keys between
  // frames anyway: each frame goes out whole.
  typeahead(-1);
  curs_set(0);
  shownCursor_ = 0;
}

void TerminalHost::defineKeys() {
  // The terminal description names one form of each cursor key, the keypad's application
  // form; both forms are known, where the description leaves them free.
  for (const terminal::KeySequence& k : terminal::kCursorSequences) {
    const std::string sequence = std::string("\x1b") + k.afterEsc;
    if (key_defined(sequence.c_str()) == 0) define_key(sequence.c_str(), k.code);
  }
}

void TerminalHost::prepareEmergencyRestore() {
  // What a crash writes: attributes off, the keypad back to its ordinary mode, out of the
  // alternate screen, and the cursor's visibility back after that (see restore); the cursor's
  // shape only if it was changed. The crash may have cut an escape sequence short; CAN first
  // makes the terminal drop it rather than swallow the start of ours.
  const std::string emergency = "\x18" + terminal::capability("sgr0") +
                                terminal::capability("rmkx") + terminal::capability("rmcup") +
                                cursorNormal_;
  terminal::armEmergencyRestore(emergency, shapeReset_);
}

void TerminalHost::clearTerminal() {
  werase(stdscr);
  wnoutrefresh(stdscr);
  doupdate();
  terminal::noteResize();  // the first present reads the size as after a resize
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
  terminal::writeAll(cursorNormal_);
  if (shapeSent_) terminal::writeAll(shapeReset_);
  terminal::restoreModes();
  delscreen(static_cast<SCREEN*>(curses_));
  curses_ = nullptr;
  terminal::uninstallSignals();
  desktop::uninstallBreakSignals();
  desktop::closeWakePipe();
  gLive = nullptr;
}

void TerminalHost::attach(const Screen& screen) {
  screen_ = &screen;
  front_.invalidate();
}

// ---- The keyboard -------------------------------------------------------------------------------

void TerminalHost::read() {
  // A terminal that went away ends the program as the break key does, on and on.
  if (inputGone_) {
    pending().requestBreak();
    return;
  }
  int result;
  while ((result = wgetch(stdscr)) != ERR) {
    // A resize is our own handler's to note; it has already.
    if (const auto event = terminal::decodeRead(result, utf8_)) take(*event);
  }
}

void TerminalHost::sleepUntil(Steps deadline, bool wakeOnInput) {
  if (!open_) return;
  presentNow();
  firstFrameShown();
  if (wakeOnInput && inputWaiting()) return;
  const std::uint64_t monoDeadline = clock().monoDeadline(deadline);
  const bool timed = monoDeadline != 0;

  for (;;) {
    std::optional<std::uint64_t> left;
    if (timed) {
      const std::uint64_t mono = clock().monoNs();
      if (mono >= monoDeadline) return;
      left = monoDeadline - mono;
    }
    const terminal::Woken woken = terminal::waitForWake(left, wakeOnInput && !inputGone_);
    if (woken.failed) return;
    if (woken.pipe) {
      if (terminal::resizePending()) presentNow();
      if (desktop::breakSignalled()) return;
    }
    // The terminal went away (a hang-up): no key can come any more, which ends the program as
    // the break key does.
    if (woken.hangUp) {
      inputGone_ = true;
      pending().requestBreak();
      return;
    }
    if (woken.input) {
      readNow();
      if (inputWaiting()) return;
    }
  }
}

}  // namespace pp
