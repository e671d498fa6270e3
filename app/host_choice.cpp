#include "app/host_choice.hpp"

#include <cstdlib>

#include "l10n/l10n.hpp"

namespace pp::app {

HostChoice chooseHost(Display asked, const Surroundings& around) {
  const bool terminal = around.stdinTerminal && around.stdoutTerminal;
  switch (asked) {
    // A forced window is tried even without a display named: SDL may have another way to
    // show one (a video driver chosen by SDL_VIDEODRIVER), and says why when it has none.
    case Display::kWindow: return {HostChoice::kWindow, {}};
    case Display::kTerminal:
      if (terminal) return {HostChoice::kTerminal, {}};
      return {HostChoice::kNone, _("--terminal needs a terminal on standard input and output")};
    case Display::kAuto: break;
  }
  if (terminal) return {HostChoice::kTerminal, {}};
  if (around.display) return {HostChoice::kWindow, {}};
  return {HostChoice::kNone,
          _("needs a terminal on standard input and output, or a display for its window "
            "(DISPLAY or WAYLAND_DISPLAY)")};
}

bool displayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace pp::app
