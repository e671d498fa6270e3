/*
 * Runs a private X display and drives one program's window on it, with command-line tools as child
 * processes and short-lived Xlib connections for the rest. Child keeps a process going in the
 * background, while run() waits for its command and collects the output. Window sends its tools
 * through the XServer it refers to, which must outlive it. A capture goes from xwd through run()
 * to parseXwd, which turns the bytes into an Image. The server comes first, then a window manager
 * if the test needs one, then the program, and last the Window that looks for it.
 */
#include "xsession/x_session.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace pp::xtest {

// Tests `done` before the clock, so it runs at least once even with a zero timeout, and once more
// after the last sleep. The timeout cannot interrupt a call to `done` that is itself slow.
bool waitUntil(const std::function<bool()>& done, milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

// ---- Child processes ----------------------------------------------------------------------------

namespace {

// This process's environment with `changes` applied.
std::vector<std::string> environment(const std::vector<std::string>& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) out.emplace_back(*e);
  for (const std::string& change : changes) {
    // "DISPLAY=:7" drops the old DISPLAY entry and adds the new one. A bare "WAYLAND_DISPLAY" has
    // no '=', so substr takes the whole string as the name and the entry is only dropped.
    const std::size_t eq = change.find('=');
    const std::string name = change.substr(0, eq);
    // The "=" in the prefix keeps a change to DISPLAY from removing a variable whose name merely
    // begins that way.
    std::erase_if(out, [&](const std::string& v) { return v.starts_with(name + "="); });
    if (eq != std::string::npos) out.push_back(change);
  }
  return out;
}

// The null-terminated array that spawning needs. The pointers borrow from `strings`, which must
// stay alive and unchanged until the spawn has returned.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  p.reserve(strings.size() + 1);
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Folds a waitpid status into one number as shells do: exit code 3 gives 3, death by SIGKILL (9)
// gives 137.
int decodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& output) {
  // Copies, because posix_spawnp takes pointers to non-const characters.
  std::vector<std::string> args = argv, envs = environment(env);
  auto argp = pointers(args), envp = pointers(envs);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const char* out = output.empty() ? "/dev/null" : output.c_str();
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Standard error is duplicated from standard output, not opened again: both then share one file
  // offset and cannot overwrite each other's text.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // posix_spawnp returns its error number instead of setting errno, hence strerror(rc) below.
  const int rc = posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
}

Child::~Child() {
  // A stored status means the process has been reaped, and its pid may by now belong to another
  // process, so it must not be signalled. Otherwise the kill is followed by a wait, which leaves
  // no zombie.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int raw = 0;
    waitpid(pid_, &raw, 0);
  }
}

// running() stores the status as a side effect when it sees the end. After a timeout status_ is
// still empty, and the child goes on running.
std::optional<int> Child::waitExit(milliseconds timeout) {
  waitUntil([&] { return !running(); }, timeout);
  return status_;
}

bool Child::running() {
  if (status_) return false;
  int raw = 0;
  // With WNOHANG, waitpid returns 0 while the child lives. It yields the status only once, so that
  // is kept for later calls.
  if (waitpid(pid_, &raw, WNOHANG) == pid_) status_ = decodeStatus(raw);
  return !status_;
}

void Child::signal(int sig) {
  // Between this check and the kill the child may end, but it stays unreaped, so its pid cannot
  // pass to another process.
  if (running()) kill(pid_, sig);
}

Ran run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the command. The copy that dup2 makes as its
  // standard output does not inherit the flag and stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  std::vector<std::string> args = argv, envs = environment(env);
  auto argp = pointers(args), envp = pointers(envs);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Our own write end must go before the reading starts, or read() would never report the end of
  // the output.
  close(fds[1]);
  Ran ran;
  if (rc != 0) {
    close(fds[0]);
    throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  }
  char buffer[65536];
  // The output is drained before waitpid: a command that fills the pipe, as a screen capture does,
  // would block on writing and never exit if we waited for it first. There is no timeout here.
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ran.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  ran.status = decodeStatus(raw);
  return ran;
}

// ---- The display --------------------------------------------------------------------------------

XServer::XServer(int width, int height) {
  // Xvfb picks a free display number and writes it to the descriptor named by -displayfd.
  int fds[2];
  // No close-on-exec here: Xvfb must inherit the write end under the very number passed to it as
  // -displayfd.
  if (pipe(fds) != 0) throw std::runtime_error("no pipe");
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                   "-screen",   "0",          screen,
                                   "-nolisten", "tcp",        "-noreset"};
  std::vector<std::string> envs = environment({});
  auto argp = pointers(args), envp = pointers(envs);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // With our copy closed, an Xvfb that dies early ends the pipe, and the loop below stops at once
  // instead of using up kWait.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(rc));
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto end = Clock::now() + kWait;
  // Reads up to the newline, since a number without one may be incomplete: "1" could be the start
  // of "12". The short poll lets the deadline be checked even when nothing arrives.
  while (number.find('\n') == std::string::npos && Clock::now() < end) {
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    number += c;
  }
  close(fds[0]);
  // No destructor runs for a constructor that throws, so the server is killed and reaped here.
  if (number.find('\n') == std::string::npos) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("Xvfb did not start");
  }
  // stoi stops at the newline: "12\n" gives 12, and display() then gives ":12".
  number_ = std::stoi(number);
  serverPid_ = pid;
}

bool XServer::startWindowManager() {
  manager_ = std::make_unique<Child>(std::vector<std::string>{"openbox"}, env());
  // A window manager names its check window on the root window once it runs...
  if (!waitUntil([&] {
        return tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") !=
               std::string::npos;
      }))
    return false;
  // ...but openbox names it before it shows the windows it is asked to: a request to map one
  // meanwhile is lost. Until a window of ours shows, it is asked again.
  Display* d = XOpenDisplay(display().c_str());
  if (d == nullptr) return false;
  // An ordinary window, without override-redirect, so that mapping it goes through the window
  // manager and its showing proves that the manager answers.
  const ::Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  // Each round asks for the map again, then gives the manager up to 500 ms to act on it. The outer
  // wait bounds the rounds by kWait.
  const bool shown = waitUntil([&] {
    XMapWindow(d, probe);
    XSync(d, False);
    return waitUntil(
        [&] {
          XWindowAttributes a{};
          return XGetWindowAttributes(d, probe, &a) != 0 && a.map_state == IsViewable;
        },
        milliseconds(500));
  });
  XDestroyWindow(d, probe);
  XCloseDisplay(d);
  return shown;
}

DeafManager::DeafManager(const XServer& x) {
  display_ = XOpenDisplay(x.display().c_str());
  if (display_ == nullptr) throw std::runtime_error("cannot reach " + x.display());
  Display* d = static_cast<Display*>(display_);
  // With this selected on the root window, the server turns other clients' map requests into
  // events for this connection, and nothing here reads them. X lets only one client hold the
  // selection, so this cannot share a display with a real window manager.
  XSelectInput(d, DefaultRootWindow(d), SubstructureRedirectMask);
  // The round trip puts the selection in force before the constructor returns, so a program
  // started next is already caught by it.
  XSync(d, False);
}

// Closing the connection gives up the selection, and later map requests take effect again.
DeafManager::~DeafManager() { XCloseDisplay(static_cast<Display*>(display_)); }

bool XServer::addKeys(const std::vector<std::string>& keysyms) const {
  Display* d = XOpenDisplay(display().c_str());
  if (d == nullptr) return false;
  int first = 0, last = 0, perCode = 0;
  XDisplayKeycodes(d, &first, &last);
  // A table of `perCode` keysyms for each keycode. With first = 8 and perCode = 7, the row of
  // keycode 10 starts at entry 14.
  KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(first), last - first + 1, &perCode);
  std::vector<KeySym> wanted;
  bool known = true;
  for (const std::string& name : keysyms) {
    const KeySym sym = XStringToKeysym(name.c_str());
    // An unknown name makes the result false, but the valid names still get their keys.
    known = known && sym != NoSymbol;
    // Skips keysyms that already have a key and repeats within the list, so that no free keycode
    // is spent twice on one character.
    if (sym != NoSymbol && XKeysymToKeycode(d, sym) == 0 &&
        std::find(wanted.begin(), wanted.end(), sym) == wanted.end())
      wanted.push_back(sym);
  }
  std::size_t next = 0;
  for (int code = first; code <= last && next < wanted.size(); ++code) {
    const KeySym* syms = map + static_cast<std::ptrdiff_t>(code - first) * perCode;
    // Only a keycode whose whole row is empty is free; a key with any meaning is left as it is.
    if (std::any_of(syms, syms + perCode, [](KeySym s) { return s != NoSymbol; })) continue;
    // The same keysym with Shift too, so that neither state changes what the key types.
    KeySym both[2];
    both[0] = both[1] = wanted[next++];
    XChangeKeyboardMapping(d, code, 2, both, 1);
  }
  XFree(map);
  // The server has taken in the new keys before this returns, so an xdotool started next finds
  // them.
  XSync(d, False);
  XCloseDisplay(d);
  return known && next == wanted.size();
}

void XServer::focusNothing() const {
  Display* d = XOpenDisplay(display().c_str());
  if (d == nullptr) return;
  XSetInputFocus(d, None, RevertToNone, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
}

void XServer::stop() {
  if (serverPid_ <= 0) return;
  kill(serverPid_, SIGKILL);
  waitpid(serverPid_, nullptr, 0);
  // Makes a second stop() and the destructor do nothing, as the reaped pid may be in use
  // elsewhere.
  serverPid_ = -1;
}

XServer::~XServer() {
  // The manager is ended while its display still exists. The server then gets SIGTERM rather than
  // SIGKILL, which lets it remove its lock file and socket.
  manager_.reset();
  if (serverPid_ > 0) {
    kill(serverPid_, SIGTERM);
    waitpid(serverPid_, nullptr, 0);
  }
}

// ---- Captures -----------------------------------------------------------------------------------

namespace {

// The bytes 00 00 00 64 give 100. The casts to unsigned char keep a byte such as 0x80 from being
// sign-extended over the higher ones. The caller ensures that four bytes exist at `at`.
std::uint32_t bigEndian32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// The colour under `mask`, scaled to 8 bits.
std::uint32_t channel(std::uint32_t pixel, std::uint32_t mask) {
  // Without a set bit in the mask, the loop below would never find where to stop.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  // For mask 0xF800 and pixel 0x8000, shift is 11, v is 16 and max is 31, so the result is 16 *
  // 255 / 31 = 131.
  const std::uint32_t v = (pixel & mask) >> shift, max = mask >> shift;
  return max == 255 ? v : v * 255 / max;
}

}  // namespace

std::optional<Image> parseXwd(const std::string& b) {
  // The header: 25 big-endian 32-bit fields, then the window's name, then the colour map.
  if (b.size() < 100) return std::nullopt;
  // Field i starts at byte 4 * i. The last one read, 19, ends at byte 80, inside the 100 bytes
  // checked above.
  const auto field = [&](int i) { return bigEndian32(b, static_cast<std::size_t>(i) * 4); };
  const std::uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5),
                      byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12),
                      visualClass = field(13), red = field(14), green = field(15), blue = field(16),
                      colours = field(19);
  constexpr std::uint32_t kZPixmap = 2, kTrueColor = 4, kDirectColor = 5;
  if (format != kZPixmap || bitsPerPixel != 32) return std::nullopt;
  if (visualClass != kTrueColor && visualClass != kDirectColor) return std::nullopt;
  // Each colour map entry takes 12 bytes: with a header of 107 bytes, name included, and 256
  // colours, the pixels start at 107 + 3072 = 3179.
  const std::size_t data = headerSize + static_cast<std::size_t>(colours) * 12;
  if (b.size() < data + static_cast<std::size_t>(bytesPerLine) * height) return std::nullopt;
  // A DirectColor visual (Xvfb's default at depth 24) looks each channel up in the colour map,
  // whose entry i holds the colours of index i (16 bits each, after the 32-bit pixel).
  const bool direct = visualClass == kDirectColor;
  const auto mapped = [&](std::uint32_t pixel, std::uint32_t mask, int which) {
    if (!direct) return channel(pixel, mask);
    int shift = 0;
    while (mask != 0 && ((mask >> shift) & 1) == 0) ++shift;
    const std::uint32_t index = mask == 0 ? 0 : (pixel & mask) >> shift;
    // An index beyond the colour map has no entry to read, so the channel's bits are scaled
    // directly.
    if (index >= colours) return channel(pixel, mask);
    // `which` is 0 for red, 1 for green, 2 for blue. Green of index 2 after a 107-byte header lies
    // at 107 + 24 + 4 + 2 = 137.
    const std::size_t at = headerSize + static_cast<std::size_t>(index) * 12 + 4 + which * 2;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]));  // the high byte
  };
  Image image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(static_cast<std::size_t>(width) * height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows are stepped by bytesPerLine and not by width * 4, because a row may end in padding.
      const std::size_t at = data + static_cast<std::size_t>(y) * bytesPerLine + x * 4;
      std::uint32_t pixel = 0;
      for (int k = 0; k < 4; ++k) {
        const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + k]));
        // The bytes 33 22 11 00 with order 0, or 00 11 22 33 with the other, both give 0x00112233.
        pixel |= byteOrder == 0 ? byte << (8 * k) : byte << (8 * (3 - k));  // 0: LSB first
      }
      image.pixels[static_cast<std::size_t>(y) * width + x] =
          mapped(pixel, red, 0) << 16 | mapped(pixel, green, 1) << 8 | mapped(pixel, blue, 2);
    }
  return image;
}

// ---- The program's window -----------------------------------------------------------------------

Window::Window(const XServer& x, pid_t pid) : x_(x) {
  const bool found = waitUntil([&] {
    // xdotool matches --pid against the process id that the window itself declares in _NET_WM_PID.
    const Ran r = x_.tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
    if (r.status != 0 || r.out.empty()) return false;
    // The first window listed is taken if there are several. The id stays as decimal text, ready
    // for the tools; the Xlib calls below convert it.
    id_ = r.out.substr(0, r.out.find('\n'));
    return true;
  });
  if (!found) throw std::runtime_error("the program's window never showed");
}

void Window::focus() const { x_.tool({"xdotool", "windowfocus", "--sync", id_}); }

void Window::key(const std::string& keys) const { x_.tool({"xdotool", "key", keys}); }

void Window::keys(const std::vector<std::string>& names, int delayMs) const {
  std::vector<std::string> argv = {"xdotool", "key", "--delay", std::to_string(delayMs)};
  argv.insert(argv.end(), names.begin(), names.end());
  x_.tool(argv);
}

// Minimising and activating are requests that a window manager carries out, so
// startWindowManager() must have succeeded first.
void Window::minimise() const { x_.tool({"xdotool", "windowminimize", "--sync", id_}); }

void Window::activate() const { x_.tool({"xdotool", "windowactivate", "--sync", id_}); }

bool Window::focused() const {
  const Ran r = x_.tool({"xdotool", "getwindowfocus"});
  // Both ids are decimal text printed by xdotool, so comparing the strings is enough.
  return r.status == 0 && r.out.substr(0, r.out.find('\n')) == id_;
}

void Window::type(const std::string& text) const {
  // The keysym of each character beyond ASCII (which the keyboard has): U and its code point.
  std::vector<std::string> beyond;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length of the UTF-8 sequence: 0xCF, being below 0xE0, starts one of
    // two bytes.
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (n > 1) {
      // Keeps the lead byte's payload bits, then appends six from each following byte. For CF 83:
      // 0xCF & 0x1F = 0x0F, and 0x0F << 6 | 0x03 = 0x3C3, named "U03C3".
      char32_t cp = lead & (0x7F >> n);
      for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
        cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      char name[16];
      std::snprintf(name, sizeof name, "U%04X", static_cast<unsigned>(cp));
      beyond.emplace_back(name);
    }
    i += n;
  }
  // Repeated characters may stay in the list, since addKeys drops them. On failure nothing has
  // been typed yet.
  if (!beyond.empty() && !x_.addKeys(beyond))
    throw std::runtime_error("no free keys left on the keyboard to type: " + text);
  x_.tool({"xdotool", "type", "--delay", "20", text});
}

void Window::resize(int width, int height) const {
  // To the corner first, as a window manager would place a window grown past the screen's edge.
  x_.tool({"xdotool", "windowmove", "--sync", id_, "0", "0"});
  // Sent without --sync, so this may return before the window has its new size; a caller that
  // depends on the size has to wait for it.
  x_.tool({"xdotool", "windowsize", id_, std::to_string(width), std::to_string(height)});
}

void Window::askToClose() const {
  // What a window manager sends when the player clicks the close button.
  Display* d = XOpenDisplay(x_.display().c_str());
  if (d == nullptr) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<::Window>(std::stoul(id_));
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the message to the client that created the
  // window, whatever events it selected. The program itself decides whether to close.
  XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
  XCloseDisplay(d);  // flushes the event out
}

void Window::destroy() const {
  Display* d = XOpenDisplay(x_.display().c_str());
  if (d == nullptr) return;
  XDestroyWindow(d, static_cast<::Window>(std::stoul(id_)));
  // Waits until the server has handled the request, so the window is gone when this returns.
  XSync(d, False);
  XCloseDisplay(d);
}

std::optional<Image> Window::capture() const {
  // xwd writes the picture to standard output, and run() appends it by length, so zero bytes in it
  // survive. -silent keeps xwd from ringing the bell.
  const Ran r = x_.tool({"xwd", "-silent", "-id", id_});
  if (r.status != 0) return std::nullopt;
  return parseXwd(r.out);
}

}  // namespace pp::xtest
