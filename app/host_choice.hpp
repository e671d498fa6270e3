// Which host shows the screen: the window or the terminal, from the options and from how the
// program was started. Pure, so that every case is checked without either.
#pragma once

#include <string>

#include "app/options.hpp"

namespace pp::app {

// How the program was started.
struct Surroundings {
  bool stdinTerminal = false;
  bool stdoutTerminal = false;
  bool display = false;  // DISPLAY or WAYLAND_DISPLAY names one
};

struct HostChoice {
  enum Kind { kWindow, kTerminal, kNone } kind = kNone;
  std::string why;  // for kNone: one line saying why neither can be used
};

// The window when asked for; the terminal when asked for, or when standard input and output
// are both terminals; otherwise the window when there is a display; otherwise none.
HostChoice chooseHost(Display asked, const Surroundings& around);

// What the environment says: whether DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool displayNamed();

}  // namespace pp::app
