// The ways a game ends, in the browser build as the page links its program: exceptions are
// caught only in the functions the page names, so a run-time error must still reach the trap
// and every end must still come back to RunGame, one game after another in the same instance,
// leaving next to nothing behind (the destructors between a throw and its catch are skipped).
//
// A plain program, not a GoogleTest one: its own catches would be the page's list's business.
// Prints each case and exits non-zero on a failure; an end that escapes aborts it.
#include <malloc.h>

#include <cstdio>
#include <string>

#include "game/game.hpp"
#include "tests/support/harness.hpp"

namespace {

using pp::KeyPress;
using pp::Steps;
using pp::VirtualHost;

// True once the screen is attached and its row `row` reads `text` (trailing blanks dropped).
bool shows(const VirtualHost& host, int row, const std::string& text) {
  return host.attached() && pp::test::rowText(host.screen(), row) == text;
}

bool startsWith(const VirtualHost& host, int row, const std::string& text) {
  return host.attached() && pp::test::rowText(host.screen(), row).rfind(text, 0) == 0;
}

const std::string kMenuPrompt = "                             Διάλεξε ....";

// "0" at the menu: the farewell, the end.
void farewell(VirtualHost& host) { host.type(" \r0"); }

// The break key at the menu: the end at once.
void breakKey(VirtualHost& host) {
  host.type(" \r");
  host.beforeWait([&host, done = false](Steps) mutable {
    if (done || !shows(host, 21, kMenuPrompt)) return;
    done = true;
    host.breakAt(host.time());
  });
}

// A name too long to hold: its append raises a run-time error, which the trap turns into the
// farewell. Alt+A appends two characters (code 0 and 30, which print without scrolling), so the
// 16384th brings the 32768th character; the type-ahead takes 4096 keys a tick.
void nameTooLong(VirtualHost& host) {
  host.type(" ");
  host.beforeWait([&host, done = false](Steps) mutable {
    if (done || !startsWith(host, 5, std::string(19, ' ') + "Πως σε λένε ;")) return;
    done = true;
    const Steps at = host.time();
    for (int i = 0; i < 16384; ++i) host.pressAt(at + Steps(i / 4096) * 32, KeyPress{0, 30});
    host.pressAt(at + 5 * 32, pp::keys::kEnter);
  });
}

std::size_t inUse() { return mallinfo().uordblks; }

}  // namespace

int main() {
  const struct {
    const char* what;
    void (*script)(VirtualHost&);
    int status;
  } cases[] = {
      {"0 at the menu: the farewell", farewell, pp::kExitFarewell},
      {"the break key at the menu", breakKey, pp::kExitBreak},
      {"a name too long to hold: the trap's farewell", nameTooLong, pp::kExitFarewell},
  };
  // What one game may leave behind: the locals of the frames an end unwinds. The page's fixed
  // memory then holds thousands of games.
  constexpr long kMostLeft = 1024;
  int failures = 0;
  // Each end twice, as the page plays one game after another: the first time some of the
  // library's state is made once for the run.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      const std::size_t before = inUse();
      int status = -1;
      {
        VirtualHost host;
        c.script(host);
        status = pp::RunGame(host, host);
      }
      const long left = static_cast<long>(inUse()) - static_cast<long>(before);
      const bool ok = status == c.status && (round == 0 || left <= kMostLeft);
      std::printf("%s %s: status %d, %ld bytes left behind\n", ok ? "ok" : "FAILED", c.what, status,
                  left);
      failures += ok ? 0 : 1;
    }
  }
  return failures == 0 ? 0 : 1;
}
