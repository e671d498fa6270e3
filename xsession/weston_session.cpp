/*
 * Runs a headless weston in a temporary directory of its own, sends it keys through a FIFO and
 * reads its output back as images. The constructor lays out the directory, starts the compositor
 * and waits until a client is answered. A missing tool or a failed start leaves its reason in
 * unavailable_, while a directory or FIFO that can't be made throws. WaylandWindow turns key names
 * and UTF-8 text into evdev codes, and Weston::press writes each as a line that the module in
 * weston_keys.cpp reads. Captures pass through a PNG file that the screenshooter leaves in a
 * subfolder.
 */
#include "xsession/weston_session.hpp"

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#ifndef PP_WESTON_KEYS_MODULE
#error "PP_WESTON_KEYS_MODULE names the seat module (weston_keys.cpp)"
#endif

namespace pp::xtest {

namespace {

// The name goes into the shell text as it stands, so it must be a plain command word.
bool onPath(const std::string& tool) {
  return run({"sh", "-c", "command -v " + tool + " >/dev/null"}).status == 0;
}

std::string tail(const std::string& path) {
  const Ran r = run({"tail", "-n", "5", path});
  return r.out;
}

}  // namespace

Weston::Weston(const WestonOptions& o) {
  // The process id tells processes apart and the counter the objects within one: the second Weston
  // of process 4321 gets the tag "4321-1".
  static std::atomic<int> count{0};
  const std::string tag = std::to_string(getpid()) + "-" + std::to_string(count++);
  dir_ = "/tmp/pp-weston-" + tag + "-XXXXXX";
  // mkdtemp replaces the X's in place, so from here on dir_ holds the real path.
  if (mkdtemp(dir_.data()) == nullptr) throw std::runtime_error("cannot make " + dir_);
  chmod(dir_.c_str(), 0700);
  socket_ = "pp-weston-" + tag;
  // Returning here leaves weston_ null, which stop() allows for.
  for (const char* tool : {"weston", "weston-screenshooter", "weston-info"})
    if (!onPath(tool)) {
      unavailable_ = std::string(tool) + " is not installed";
      return;
    }
  // The FIFO has to exist before weston starts: the module opens it while loading and fails
  // without it.
  const std::string fifo = dir_ + "/keys";
  if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + fifo);
  // A configuration of our own, none of the machine's: the keyboard's layouts (Latin first,
  // Greek on Caps Lock) and no screen blanking.
  const std::string ini = dir_ + "/weston.ini";
  if (FILE* f = std::fopen(ini.c_str(), "w")) {
    // type() relies on this order of layouts: it takes Latin as the one in force at first and
    // switches with Caps Lock.
    std::fputs(
        "[core]\nidle-time=0\n[keyboard]\nkeymap_layout=us,gr\nkeymap_options=grp:caps_toggle\n"
        "[shell]\nlocking=false\nbackground-color=0xff204060\npanel-position=none\n",
        f);
    std::fclose(f);
  }
  const std::string log = dir_ + "/weston.log";
  std::vector<std::string> argv = {"weston",
                                   "--config=" + ini,
                                   "--backend=headless-backend.so",
                                   "--use-pixman",
                                   "--socket=" + socket_,
                                   "--width=" + std::to_string(o.width),
                                   "--height=" + std::to_string(o.height),
                                   "--scale=" + std::to_string(o.scale),
                                   "--idle-time=0",
                                   "--debug"};  // the screenshooter answers only then
  // The macro must be a string literal, since it is joined to the option at compile time. Without
  // the seat this module adds, nothing here reads the FIFO.
  if (o.seat) argv.push_back("--modules=" PP_WESTON_KEYS_MODULE);
  if (o.kiosk) argv.push_back("--shell=kiosk-shell.so");
  if (o.xwayland) argv.push_back("--xwayland");
  weston_ = std::make_unique<Child>(
      argv,
      std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir_, "PP_WESTON_KEYS=" + fifo, "DISPLAY",
                               "WAYLAND_DISPLAY", "WAYLAND_SOCKET"},
      log);
  // Up once its socket is there and a client is answered.
  const std::string socket = dir_ + "/" + socket_;
  // An exited weston also ends the wait, so a failed start doesn't use up the whole timeout; the
  // check after it tells the two outcomes apart.
  const bool up = waitUntil([&] {
    if (!weston_->running()) return true;
    struct stat st {};
    // The socket file alone doesn't prove that weston answers, so a real client has to succeed
    // too; it is tried only once the file exists.
    return stat(socket.c_str(), &st) == 0 && run({"weston-info"}, env()).status == 0;
  });
  if (!up || !weston_->running()) {
    unavailable_ = "weston did not start: " + tail(log);
    return;
  }
  // XWayland's display, as weston's log names it ("xserver listening on display :N").
  if (o.xwayland && !waitUntil([&] {
        const std::string text = run({"cat", log}).out;
        const std::size_t at = text.find("listening on display :");
        if (at == std::string::npos) return false;
        // The search includes the colon but the skipped length doesn't, so the colon stays in the
        // result: "listening on display :1" gives ":1".
        const std::size_t from = at + std::string("listening on display ").size();
        xDisplay_ = text.substr(from, text.find_first_of("\n ", from) - from);
        return true;
      }))
    unavailable_ = "XWayland did not start: " + tail(log);
}

Weston::~Weston() {
  // The child goes first, because its socket, log and FIFO live in the directory removed next.
  weston_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::string> Weston::env() const {
  return {"WAYLAND_DISPLAY=" + socket_, "XDG_RUNTIME_DIR=" + dir_,
          xDisplay_.empty() ? "DISPLAY" : "DISPLAY=" + xDisplay_, "WAYLAND_SOCKET"};
}

void Weston::press(int code, bool down) const {
  // Without a reader a non-blocking open for writing fails at once, so the key is dropped instead
  // of the caller hanging.
  const int fd = open((dir_ + "/keys").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  // One short write carries the whole line, such as "d 28" for Return pressed, so lines from
  // several writers can't mix within the pipe.
  const std::string line = std::string(down ? "d " : "u ") + std::to_string(code) + "\n";
  [[maybe_unused]] const ssize_t n = write(fd, line.data(), line.size());
  close(fd);
}

std::optional<Image> Weston::capture() const {
  // The screenshooter writes wayland-screenshot-<time>.png where it runs: in a folder of its own.
  const std::string shots = dir_ + "/shots";
  std::error_code ignored;
  // Emptied each time so that an earlier picture can't pass for this one. Captures of one Weston
  // share the folder and must not overlap.
  std::filesystem::remove_all(shots, ignored);
  std::filesystem::create_directory(shots, ignored);
  if (run({"sh", "-c", "cd \"$0\" && exec weston-screenshooter", shots}, env()).status != 0)
    return std::nullopt;
  std::string file;
  for (const auto& entry : std::filesystem::directory_iterator(shots, ignored))
    if (entry.path().extension() == ".png") file = entry.path();
  if (file.empty()) return std::nullopt;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, file.c_str()) == 0) return std::nullopt;
  // The format has to be set before PNG_IMAGE_SIZE, which computes the buffer from it: three bytes
  // a pixel.
  png.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return std::nullopt;
  }
  Image img;
  img.width = static_cast<int>(png.width);
  img.height = static_cast<int>(png.height);
  img.pixels.resize(static_cast<std::size_t>(img.width) * img.height);
  // Packed as 0xRRGGBB, the form rgbFrame() gives, so that departure() can compare plain integers.
  for (std::size_t i = 0; i < img.pixels.size(); ++i)
    img.pixels[i] = static_cast<std::uint32_t>(rgb[3 * i]) << 16 |
                    static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  return img;
}

void Weston::stop() {
  if (weston_) weston_->signal(SIGKILL);
  if (weston_) weston_->waitExit();
}

// ---- Keys ---------------------------------------------------------------------------------------

namespace {

// The key of each of xdotool's names that the tests use, and of the US layout's characters.
int codeOf(const std::string& name) {
  static const std::map<std::string, int> named = {{"Return", KEY_ENTER},
                                                   {"space", KEY_SPACE},
                                                   {"Escape", KEY_ESC},
                                                   {"BackSpace", KEY_BACKSPACE},
                                                   {"Tab", KEY_TAB},
                                                   {"Up", KEY_UP},
                                                   {"Down", KEY_DOWN},
                                                   {"Left", KEY_LEFT},
                                                   {"Right", KEY_RIGHT},
                                                   {"Home", KEY_HOME},
                                                   {"End", KEY_END},
                                                   {"F11", KEY_F11},
                                                   {"ctrl", KEY_LEFTCTRL},
                                                   {"alt", KEY_LEFTALT},
                                                   {"shift", KEY_LEFTSHIFT},
                                                   {"backslash", KEY_BACKSLASH},
                                                   {"Caps_Lock", KEY_CAPSLOCK},
                                                   {"minus", KEY_MINUS},
                                                   {"period", KEY_DOT},
                                                   {"comma", KEY_COMMA},
                                                   {"KP_Enter", KEY_KPENTER}};
  if (const auto it = named.find(name); it != named.end()) return it->second;
  if (name.size() != 1) throw std::runtime_error("no key named " + name);
  // Evdev codes run on along each of these rows, so a character's place is added to its row's
  // first key: "d" is at 2 in its row, giving KEY_A + 2, which is KEY_D.
  static const std::string rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const int first[] = {KEY_1, KEY_Q, KEY_A, KEY_Z};
  for (int r = 0; r < 4; ++r)
    if (const std::size_t at = rows[r].find(name[0]); at != std::string::npos)
      return first[r] + static_cast<int>(at);
  throw std::runtime_error("no key for " + name);
}

}  // namespace

void WaylandWindow::key(const std::string& keys) const {
  std::vector<int> held;
  std::size_t from = 0;
  for (;;) {
    const std::size_t plus = keys.find('+', from);
    // Every name is resolved before anything is pressed, so an unknown one throws with no key left
    // down.
    held.push_back(codeOf(keys.substr(from, plus - from)));
    if (plus == std::string::npos) break;
    from = plus + 1;
  }
  // Released in reverse, so modifiers enclose the key: "ctrl+a" sends ctrl down, a down, a up,
  // ctrl up.
  for (const int code : held) weston_.press(code, true);
  for (auto it = held.rbegin(); it != held.rend(); ++it) weston_.press(*it, false);
}

void WaylandWindow::keys(const std::vector<std::string>& names, int delayMs) const {
  for (const std::string& name : names) {
    key(name);
    std::this_thread::sleep_for(milliseconds(delayMs));
  }
}

void WaylandWindow::type(const std::string& utf8) const {
  // The Greek layout's letters, on the keys of the Latin ones (lower case; shift for capitals).
  static const std::map<std::string, std::string> greek = {
      {"α", "a"}, {"β", "b"}, {"γ", "g"}, {"δ", "d"}, {"ε", "e"}, {"ζ", "z"}, {"η", "h"},
      {"θ", "u"}, {"ι", "i"}, {"κ", "k"}, {"λ", "l"}, {"μ", "m"}, {"ν", "n"}, {"ξ", "j"},
      {"ο", "o"}, {"π", "p"}, {"ρ", "r"}, {"σ", "s"}, {"ς", "w"}, {"τ", "t"}, {"υ", "y"},
      {"φ", "f"}, {"χ", "x"}, {"ψ", "c"}, {"ω", "v"}};
  bool inGreek = false;
  // Caps Lock toggles, so it is pressed only on a change: "αβ a" becomes Caps_Lock, a, b,
  // Caps_Lock, space, a.
  const auto layout = [&](bool g) {
    if (g != inGreek) key("Caps_Lock");
    inGreek = g;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the character's length: σ starts with 0xCF, below 0xE0, so it takes two
    // bytes.
    const std::size_t len = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    const std::string ch = utf8.substr(i, len);
    i += len;
    if (const auto g = greek.find(ch); g != greek.end()) {
      layout(true);
      key(g->second);
    } else if (ch == " ") {
      layout(false);
      key("space");
    } else if (len == 1 && std::isupper(byte)) {
      layout(false);
      // codeOf() knows letters in lower case only, so "N" goes out as "shift+n".
      key("shift+" + std::string(1, static_cast<char>(std::tolower(byte))));
    } else {
      layout(false);
      key(ch);
    }
  }
  // Back to Latin, which the next call assumes.
  layout(false);
}

}  // namespace pp::xtest
