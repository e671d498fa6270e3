// A real X display for the window's end-to-end tests: a private Xvfb, the program started on it
// without a terminal, its window found, focused, typed at with xdotool and captured with xwd.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pty/slowness.hpp"

namespace pp::xtest {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous, and more so for a sanitized build and on a busy machine (pty/slowness.hpp): nothing
// waits this long when all is well.
inline const milliseconds kWait = e2e::scaled(milliseconds(10000));

// Polls `done` every few milliseconds until it holds or `timeout` passes; returns whether it held.
bool waitUntil(const std::function<bool()>& done, milliseconds timeout = kWait);

// ---- Child processes ----------------------------------------------------------------------------

// A process of our own, killed (by its pid) if it still runs when this goes.
class Child {
 public:
  // Starts argv[0] (looked up in PATH) with `env` added to this environment ("NAME=value", or a
  // bare "NAME" to remove one), standard input from /dev/null, standard output and error to
  // `output` (a file path; empty for /dev/null). Throws std::runtime_error when it cannot.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::string& output = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status (128 + n after signal n) once it has ended within `timeout`.
  std::optional<int> waitExit(milliseconds timeout = kWait);
  bool running();
  void signal(int sig);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a command to its end and returns its status and standard output.
struct Ran {
  int status = -1;
  std::string out;
};
Ran run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// ---- The display --------------------------------------------------------------------------------

// A private Xvfb on a display number it picks itself (-displayfd), for one test.
class XServer {
 public:
  XServer(int width, int height);
  ~XServer();
  std::string display() const { return ":" + std::to_string(number_); }
  std::vector<std::string> env() const { return {"DISPLAY=" + display(), "WAYLAND_DISPLAY"}; }

  // Runs an X tool (xdotool, xwd...) on this display.
  Ran tool(const std::vector<std::string>& argv) const { return run(argv, env()); }

  // Starts a window manager (openbox) on the display and waits until it shows the windows it is
  // asked to; false when it never does. Without one nothing takes a window full screen or keeps it
  // from being made smaller than its minimum.
  bool startWindowManager();

  // Gives each keysym (as X names it: "Greek_alpha", "U03C3") that no key has yet a key of its
  // own on the keyboard, from the keycodes that have none. xdotool otherwise lends a key to a
  // keysym the keyboard lacks for each press and takes it back at once, and a program that reads
  // the press after that (a busy one, a sanitized one) finds another key, or none. False when
  // the keyboard has no free keys left, or a name is no keysym.
  bool addKeys(const std::vector<std::string>& keysyms) const;

  // Takes the keyboard's focus from every window: the focused one loses it, and keys go nowhere
  // until a window is focused again.
  void focusNothing() const;

  // Ends the server at once, as a crashed session or a dropped remote display does: killed,
  // with no word to its clients.
  void stop();

 private:
  std::unique_ptr<Child> manager_;  // stopped before the server
  pid_t serverPid_ = -1;
  int number_ = -1;
};

// A window manager that takes every request to map a window and answers none, as one that has
// hung: no window shows while it lasts.
class DeafManager {
 public:
  explicit DeafManager(const XServer& x);
  ~DeafManager();
  DeafManager(const DeafManager&) = delete;
  DeafManager& operator=(const DeafManager&) = delete;

 private:
  void* display_ = nullptr;  // Xlib's Display, kept out of this header
};

// A captured picture: 0xRRGGBB pixels, top row first.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Reads an XWD file (as `xwd` writes it) of a TrueColor window; nothing when it is not one.
std::optional<Image> parseXwd(const std::string& bytes);

// The program's window on `x`: found by the program's pid, mapped, focused, typed at, captured.
class Window {
 public:
  // Waits for the window of process `pid` to be mapped; throws when it never is.
  Window(const XServer& x, pid_t pid);
  const std::string& id() const { return id_; }

  void focus() const;
  void key(const std::string& keys) const;  // xdotool key names: "Return", "ctrl+backslash"
  // Several keys, one after the other, `delayMs` apart.
  void keys(const std::vector<std::string>& names, int delayMs) const;
  // UTF-8 text; each character the keyboard lacks is given a key of its own first (addKeys), so
  // that every key reaches the program as the same key whenever the program reads it.
  void type(const std::string& text) const;
  void resize(int width, int height) const;
  // Minimised (iconified) by the window manager, and brought back, raised and focused.
  void minimise() const;
  void activate() const;
  // Whether the window has the keyboard's focus.
  bool focused() const;
  // Asks the window to close as a window manager does (WM_DELETE_WINDOW).
  void askToClose() const;
  // Destroys the window from another client, as a misbehaving tool may: the program's next
  // request on it is refused.
  void destroy() const;
  // The window's pixels now; nothing when it cannot be read (say, it has just gone).
  std::optional<Image> capture() const;

 private:
  const XServer& x_;
  std::string id_;
};

}  // namespace pp::xtest
