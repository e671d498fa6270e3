#include "hosts/terminal/reader_host.hpp"

#include <errno.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "console/cp737.hpp"
#include "console/keys.hpp"
#include "hosts/desktop/break_signals.hpp"
#include "hosts/terminal/signals.hpp"
#include "hosts/terminal/wake_wait.hpp"
#include "l10n/l10n.hpp"

namespace pp {

namespace {

ReaderHost* gLive = nullptr;  // the one host that has the terminal

void restoreAtExit() {
  if (gLive) gLive->restore();
}

// A character or Backspace: what the reader echoes itself as the child types.
bool echoed(const KeyEvent& e) {
  if (e.kind != KeyEvent::kKey) return false;
  if (e.key == keys::kBackspace) return true;
  return e.key.ch >= 32 && e.key.ch != 127;
}

}  // namespace

std::unique_ptr<ReaderHost> ReaderHost::open(std::string& error, const StepClock& clock) {
  if (gLive != nullptr) {
    error = _("the terminal is already in use by this program");
    return nullptr;
  }
  if (!isatty(STDIN_FILENO)) {
    error = _("standard input must be a terminal");
    return nullptr;
  }
  std::unique_ptr<ReaderHost> host(new ReaderHost(clock));
  const auto failed = [&](const char* what) -> std::unique_ptr<ReaderHost> {
    error = l10n::fill(what, {std::strerror(errno)});
    return nullptr;
  };
  termios modes{};
  if (!terminal::saveModes() || tcgetattr(STDIN_FILENO, &modes) != 0)
    return failed(_("cannot read the terminal's settings: %s"));
  if (!desktop::installBreakSignals()) return failed(_("cannot make the wake-up pipe: %s"));
  terminal::installSignals();
  // Raw keys: no line editing, no echo, no signals from the keyboard (Ctrl+\ is read as the
  // break key, Ctrl+C is an ordinary key), no flow control, CR as it comes. The output is left
  // as it is, so that a line ends as the terminal ends lines.
  modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  modes.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  terminal::armEmergencyRestore("", "");
  host->open_ = true;
  gLive = host.get();
  static bool atExitSet = false;
  if (!atExitSet) {
    std::atexit(restoreAtExit);
    atExitSet = true;
  }
  return host;
}

ReaderHost::~ReaderHost() { restore(); }

void ReaderHost::restore() {
  if (!open_) return;
  if (screen_ != nullptr) {
    announcer_.look(*screen_, nowMs());
    say(announcer_.tell(nowMs(), true));
  }
  open_ = false;
  terminal::disarmEmergencyRestore();
  terminal::restoreModes();
  terminal::uninstallSignals();
  desktop::uninstallBreakSignals();
  desktop::closeWakePipe();
  gLive = nullptr;
}

void ReaderHost::say(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  // What follows the echo of the typed keys starts a line of its own.
  std::string text = echoed_ ? "\n" : "";
  echoed_ = false;
  for (const auto& line : lines) text += line + "\n";
  terminal::writeRaw(text.data(), text.size());
}

void ReaderHost::present() {
  if (screen_ == nullptr) return;
  const double ms = nowMs();
  announcer_.look(*screen_, ms);
  say(announcer_.tell(ms));
}

void ReaderHost::takeAll(const std::vector<KeyEvent>& events) {
  // The typed characters are echoed as a terminal in its ordinary mode echoes them: a reader in
  // a terminal says them as they appear (it says only the keys without a character itself).
  std::string echo;
  for (const KeyEvent& e : events) {
    if (echoed(e)) {
      announcer_.typed();
      if (e.key == keys::kBackspace) echo += "\b \b";
      else appendUtf8(echo, kGlyph[e.key.ch]);
    }
    take(e);
  }
  if (echo.empty()) return;
  terminal::writeRaw(echo.data(), echo.size());
  echoed_ = true;
}

void ReaderHost::read() {
  if (inputGone_) {
    pending().requestBreak();
    return;
  }
  std::vector<KeyEvent> events;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      keys_.feed(buffer, static_cast<std::size_t>(n), clock().monoNs(), events);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  keys_.expire(clock().monoNs(), events);
  takeAll(events);
}

void ReaderHost::sleepUntil(Steps deadline, bool wakeOnInput) {
  if (!open_) return;
  presentNow();
  if (wakeOnInput && inputWaiting()) return;
  const std::uint64_t monoDeadline = clock().monoDeadline(deadline);

  for (;;) {
    // Woken for the program's deadline, for what waits to be said, and for an Esc whose
    // sequence did not come.
    const std::uint64_t mono = clock().monoNs();
    if (monoDeadline != 0 && mono >= monoDeadline) return;
    std::uint64_t wakeAt = monoDeadline;
    const auto earlier = [&](std::uint64_t at) {
      if (at != 0) wakeAt = wakeAt == 0 ? at : std::min(wakeAt, at);
    };
    if (const double dueMs = announcer_.dueMs(); dueMs >= 0)
      earlier(std::max<std::uint64_t>(1, static_cast<std::uint64_t>(dueMs * 1e6)));
    earlier(keys_.dueNs());
    std::optional<std::uint64_t> left;
    if (wakeAt != 0) left = wakeAt > mono ? wakeAt - mono : 0;

    const terminal::Woken woken = terminal::waitForWake(left, wakeOnInput && !inputGone_);
    if (woken.failed) return;
    if (woken.pipe && desktop::breakSignalled()) return;
    // The terminal went away: no key can come any more, which ends the program as the break
    // key does.
    if (woken.hangUp) {
      inputGone_ = true;
      pending().requestBreak();
      return;
    }
    if (woken.input || keys_.dueNs() != 0) readNow();
    presentNow();
    if (wakeOnInput && inputWaiting()) return;
  }
}

}  // namespace pp
