// A Wayland compositor for the window's end-to-end tests: a private weston on its headless
// backend (no GPU: pixman draws), its screen captured through weston's screenshooter, and keys
// pressed on a seat of the harness's own (weston_keys.cpp), with evdev key codes.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xsession/x_session.hpp"

namespace pp::xtest {

struct WestonOptions {
  int width = 1600, height = 900;  // the output, in pixels
  int scale = 1;                   // the output's scale (weston --scale)
  // The kiosk shell, where the one window fills the output; else weston's desktop shell, where
  // a window is a window until it asks for the full screen.
  bool kiosk = true;
  // X clients too, through XWayland: env() then names its X display as well.
  bool xwayland = false;
  // The harness's seat; without it, a compositor with no keyboard at all, as the headless
  // backend is by itself.
  bool seat = true;
};

class Weston {
 public:
  explicit Weston(const WestonOptions& options = {});
  ~Weston();
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  // Empty when the compositor runs; else why it could not start, for a test to skip on.
  const std::string& unavailable() const { return unavailable_; }

  // What a client needs to reach this compositor and no other: its socket and runtime folder,
  // and no X display to fall back on but XWayland's, where it runs.
  std::vector<std::string> env() const;

  // Presses (`down`) or releases evdev key `code` on the harness's keyboard.
  void press(int code, bool down) const;

  // The whole output now; nothing when it cannot be read.
  std::optional<Image> capture() const;

  // Ends the compositor at once, as a crash does: killed, with no word to its clients.
  void stop();

 private:
  std::string dir_;     // the private XDG_RUNTIME_DIR, which holds the FIFO and the shots too
  std::string socket_;  // WAYLAND_DISPLAY
  std::string unavailable_;
  std::string xDisplay_;  // XWayland's ":N", with `xwayland`
  std::unique_ptr<Child> weston_;
};

// The program's window on a compositor, typed at as xdotool names keys, for the waits of
// watch.hpp. The compositor gives the keyboard to the window it shows; there is only one.
class WaylandWindow {
 public:
  explicit WaylandWindow(const Weston& w) : weston_(w) {}
  // xdotool's names, with modifiers: "Return", "F11", "ctrl+backslash", "alt+Return", "a", "5".
  void key(const std::string& keys) const;
  void keys(const std::vector<std::string>& names, int delayMs) const;
  // Latin letters, digits and spaces, and the unaccented Greek letters (through the Greek
  // layout, Caps Lock switching to it and back).
  void type(const std::string& utf8) const;
  // The output: in the kiosk shell, the window and the black around it.
  std::optional<Image> capture() const { return weston_.capture(); }

 private:
  const Weston& weston_;
};

}  // namespace pp::xtest
