// The pty terminal: a child on a pseudo-terminal, its output read back through libvterm.
#include "pty/pty_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace pp::e2e {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

milliseconds remainingUntil(Clock::time_point deadline) {
  auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? milliseconds(0) : left;
}

void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Splits UTF-8 into one string per character, so a text can be laid against cells.
std::vector<std::string> utf8Chars(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    auto lead = static_cast<unsigned char>(s[i]);
    std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.emplace_back(s.substr(i, n));
    i += n;
  }
  return out;
}

Color fromVterm(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
    return Color::defaultColor();
  if (VTERM_COLOR_IS_INDEXED(&c)) return Color::indexed(c.indexed.idx);
  return Color::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// Process CPU time of another process; clock_getcpuclockid gives nanoseconds where /proc/PID/stat
// has only clock ticks, so it is tried first.
double processCpuSeconds(pid_t pid) {
  clockid_t id;
  timespec ts;
  if (::clock_getcpuclockid(pid, &id) == 0 && ::clock_gettime(id, &ts) == 0)
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = all.rfind(')');  // the command name may hold spaces and parentheses
  if (close == std::string::npos) return 0;
  std::istringstream fields(all.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  // Fields after the name start at field 3 (state); utime and stime are fields 14 and 15.
  for (int field = 3; field <= 15 && (fields >> f); ++field) {
    if (field == 14) utime = std::stoull(f);
    if (field == 15) stime = std::stoull(f);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

#ifdef PP_TARGET_EMULATOR
// The ELF machine of a program file: the two bytes at 18, in the file's own byte order (byte 5);
// -1 for a file that is not ELF or cannot be read.
int elfMachine(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  unsigned char h[20] = {};
  const unsigned char magic[4] = {0x7f, 'E', 'L', 'F'};
  if (!f.read(reinterpret_cast<char*>(h), sizeof h) || std::memcmp(h, magic, 4) != 0) return -1;
  return h[5] == 2 ? h[18] << 8 | h[19] : h[19] << 8 | h[18];
}
#endif

}  // namespace

// ---- Programs of the target's machine -----------------------------------------------------------

// A cross build's harness runs under qemu-user (PP_TARGET_EMULATOR: its command, words apart
// by '|'): a program of the harness's own machine starts through it.
std::vector<std::string> targetCommand(std::vector<std::string> argv) {
#ifdef PP_TARGET_EMULATOR
  if (!argv.empty() && argv[0].find('/') != std::string::npos &&
      elfMachine(argv[0]) == elfMachine("/proc/self/exe")) {
    std::vector<std::string> words;
    std::stringstream all(PP_TARGET_EMULATOR);
    for (std::string w; std::getline(all, w, '|');) words.push_back(w);
    argv.insert(argv.begin(), words.begin(), words.end());
  }
#endif
  return argv;
}

// ---- Printing for test messages ----------------------------------------------------------------

std::ostream& operator<<(std::ostream& os, const Color& c) {
  switch (c.kind) {
    case Color::Kind::Default: return os << "default";
    case Color::Kind::Indexed: return os << "index " << c.index;
    case Color::Kind::Rgb:
      return os << "rgb(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
  }
  return os;
}

std::ostream& operator<<(std::ostream& os, const ExitStatus& s) {
  if (s.exited) return os << "exit " << s.code;
  return os << "signal " << s.signal << " (" << ::strsignal(s.signal) << ")";
}

// ---- Terminal modes --------------------------------------------------------------------------

bool sameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string termiosDifference(const termios& before, const termios& after) {
  std::ostringstream out;
  auto flags = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) out << name << " " << std::hex << a << " -> " << b << std::dec << "; ";
  };
  flags("iflag", before.c_iflag, after.c_iflag);
  flags("oflag", before.c_oflag, after.c_oflag);
  flags("cflag", before.c_cflag, after.c_cflag);
  flags("lflag", before.c_lflag, after.c_lflag);
  for (std::size_t i = 0; i < NCCS; ++i)
    if (before.c_cc[i] != after.c_cc[i])
      out << "cc[" << i << "] " << int(before.c_cc[i]) << " -> " << int(after.c_cc[i]) << "; ";
  return out.str();
}

// ---- Emulator callbacks ----------------------------------------------------------------------

struct VtermCallbacks {
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* t = static_cast<PtyTerminal*>(user);
    switch (prop) {
      case VTERM_PROP_ALTSCREEN: t->altScreen_ = val->boolean != 0; break;
      case VTERM_PROP_CURSORVISIBLE: t->cursorVisible_ = val->boolean != 0; break;
      case VTERM_PROP_CURSORBLINK: t->cursorBlink_ = val->boolean != 0; break;
      case VTERM_PROP_CURSORSHAPE: t->cursorShape_ = val->number; break;
      case VTERM_PROP_TITLE: t->title_ = val->string ? val->string : ""; break;
      default: break;
    }
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<PtyTerminal*>(user)->bells_;
    return 1;
  }
  // What the emulator says back (answers to queries, the bytes of a key) goes to the child.
  static void output(const char* s, std::size_t len, void* user) {
    static_cast<PtyTerminal*>(user)->replies_.append(s, len);
  }
};

// ---- Life cycle --------------------------------------------------------------------------------

PtyTerminal::PtyTerminal() = default;

PtyTerminal::~PtyTerminal() {
  if (pid_ > 0 && !status_) {
    ::kill(-pid_, SIGKILL);  // the child leads its own session and process group
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  closeAll();
  if (vt_) vterm_free(vt_);
}

void PtyTerminal::closeAll() {
  for (int* fd : {&master_, &slave_, &stderrFd_, &pidFd_, &linkFd_})
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
}

void PtyTerminal::spawn(std::vector<std::string> argv, std::vector<std::string> env, int rows,
                        int cols) {
  SpawnOptions o;
  o.argv = std::move(argv);
  o.env = std::move(env);
  o.rows = rows;
  o.cols = cols;
  spawn(o);
}

void PtyTerminal::spawn(const SpawnOptions& o) {
  if (o.argv.empty()) throw std::invalid_argument("PtyTerminal::spawn: empty argv");
  start(o, nullptr);
}

void PtyTerminal::spawnFunction(const SpawnOptions& o,
                                const std::function<int(const ChildLink&)>& body) {
  start(o, &body);
}

// Starts the child: the program of o.argv, or *body when it is given.
void PtyTerminal::start(const SpawnOptions& o, const std::function<int(const ChildLink&)>* body) {
  if (pid_ > 0) throw std::logic_error("PtyTerminal::spawn called twice");
  rows_ = o.rows;
  cols_ = o.cols;

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtermCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  static const VTermScreenCallbacks callbacks = {
      nullptr, nullptr, nullptr, &VtermCallbacks::settermprop, &VtermCallbacks::bell,
      nullptr, nullptr, nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);  // without it the alternate-screen switch is ignored
  vterm_screen_reset(screen_, 1);

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) fail("openpty");
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  setNonBlocking(master_);
  if (::tcgetattr(slave_, &termiosBefore_) != 0) fail("tcgetattr");

  int errPipe[2] = {-1, -1};
  if (o.separateStderr) {
    if (::pipe2(errPipe, O_CLOEXEC) != 0) fail("pipe2");
    stderrFd_ = errPipe[0];
    setNonBlocking(stderrFd_);
  }
  int execPipe[2];  // carries errno back when exec fails; closed by a successful exec
  if (::pipe2(execPipe, O_CLOEXEC) != 0) fail("pipe2");
  // A function's link: a socket pair, so that go() to a child that is gone fails with EPIPE
  // (MSG_NOSIGNAL) instead of raising SIGPIPE in the caller.
  int link[2] = {-1, -1};
  if (body && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) fail("socketpair");

  // Everything the child needs is built before the fork: after it, only async-signal-safe calls.
  std::vector<std::string> envStrings;
  auto nameOf = [](const std::string& s) { return s.substr(0, s.find('=')); };
  // The size and the type are the pseudo-terminal's own, never the caller's.
  const std::string overridden[] = {"LINES", "COLUMNS", "TERM"};
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    if (std::find(std::begin(overridden), std::end(overridden), nameOf(s)) == std::end(overridden))
      envStrings.push_back(s);
  }
  if (!o.term.empty()) envStrings.push_back("TERM=" + o.term);
  // In order: a later entry for a name overrides an earlier one, a set or a removal alike.
  for (const auto& e : o.env) {
    std::erase_if(envStrings, [&](const std::string& s) { return nameOf(s) == nameOf(e); });
    if (e.find('=') != std::string::npos) envStrings.push_back(e);
  }
  std::vector<char*> envp, args;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = targetCommand(o.argv);
  for (auto& s : argStrings) args.push_back(s.data());
  args.push_back(nullptr);

  spawnedAt_ = Clock::now();
  pid_ = ::fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGWINCH, SIGCHLD}) ::signal(sig, SIG_DFL);
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    int in = o.stdinFromNull ? ::open("/dev/null", O_RDONLY) : slave_;
    ::dup2(in, 0);
    ::dup2(slave_, 1);
    ::dup2(o.separateStderr ? errPipe[1] : slave_, 2);
    if (body) {
      // The link's end at 3, and nothing else of the parent's: the exec pipe closes too, which
      // tells the parent the child is under way. The copy above every descriptor in use keeps
      // dup2 from closing its own source.
      const int end = ::fcntl(link[1], F_DUPFD, 10);
      ::dup2(end, 3);
      ::close_range(4, ~0U, 0);
      environ = envp.data();  // the prepared environment, as exec would have passed it
      int code = 125;
      try {
        code = (*body)(ChildLink(3));
      } catch (...) {
      }
      ::_exit(code);
    }
    // Nothing of the parent's leaks into the child but the exec pipe, which closes on exec.
    if (execPipe[1] > 3) ::close_range(3, static_cast<unsigned>(execPipe[1]) - 1, 0);
    ::close_range(static_cast<unsigned>(execPipe[1]) + 1, ~0U, 0);
    ::execvpe(args[0], args.data(), envp.data());
    int err = errno;
    ssize_t ignored = ::write(execPipe[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }
  ::close(execPipe[1]);
  if (errPipe[1] >= 0) ::close(errPipe[1]);
  if (body) {
    ::close(link[1]);
    linkFd_ = link[0];
    setNonBlocking(linkFd_);
  }
  int childErr = 0;
  ssize_t got;
  do got = ::read(execPipe[0], &childErr, sizeof childErr);
  while (got < 0 && errno == EINTR);
  ::close(execPipe[0]);
  if (got == sizeof childErr) {
    ::waitpid(pid_, nullptr, 0);
    status_ = ExitStatus{true, 127, 0};
    errno = childErr;
    fail("exec " + o.argv[0]);
  }
  pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));  // -1 on old kernels: polled
}

// ---- Input --------------------------------------------------------------------------------------

void PtyTerminal::writeAll(std::string_view bytes) {
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) fail("write to pty");
    if (Clock::now() >= deadline) throw std::runtime_error("pty input full for 5 s");
    // The child may be blocked writing to us while we wait for it to read: keep reading.
    pollfd fds[2] = {{master_, POLLOUT | POLLIN, 0}, {stderrFd_, POLLIN, 0}};
    ::poll(fds, stderrFd_ >= 0 ? 2 : 1, 50);
    if (fds[0].revents & POLLIN) pump(milliseconds(0));
    if (stderrFd_ >= 0 && (fds[1].revents & POLLIN)) readStderr();
  }
}

void PtyTerminal::send(std::string_view bytes) {
  if (master_ < 0) throw std::logic_error("PtyTerminal::send before spawn");
  lastSendAt_ = Clock::now();
  writeAll(bytes);
}

void PtyTerminal::sendKey(Key key) {
  VTermKey k = VTERM_KEY_NONE;
  switch (key) {
    case Key::Enter: k = VTERM_KEY_ENTER; break;
    case Key::Tab: k = VTERM_KEY_TAB; break;
    case Key::Backspace: k = VTERM_KEY_BACKSPACE; break;
    case Key::Escape: k = VTERM_KEY_ESCAPE; break;
    case Key::Up: k = VTERM_KEY_UP; break;
    case Key::Down: k = VTERM_KEY_DOWN; break;
    case Key::Left: k = VTERM_KEY_LEFT; break;
    case Key::Right: k = VTERM_KEY_RIGHT; break;
    case Key::Insert: k = VTERM_KEY_INS; break;
    case Key::Delete: k = VTERM_KEY_DEL; break;
    case Key::Home: k = VTERM_KEY_HOME; break;
    case Key::End: k = VTERM_KEY_END; break;
    case Key::PageUp: k = VTERM_KEY_PAGEUP; break;
    case Key::PageDown: k = VTERM_KEY_PAGEDOWN; break;
    default:
      k = static_cast<VTermKey>(
          VTERM_KEY_FUNCTION(1 + static_cast<int>(key) - static_cast<int>(Key::F1)));
  }
  std::string pending = std::move(replies_);
  replies_.clear();
  vterm_keyboard_key(vt_, k, VTERM_MOD_NONE);
  std::string bytes = std::move(replies_);
  replies_ = std::move(pending);
  send(bytes);
}

void PtyTerminal::sendCtrl(char c) {
  char code = static_cast<char>((c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) & 0x1F);
  send(std::string_view(&code, 1));
}

// ---- Output -------------------------------------------------------------------------------------

void PtyTerminal::feed(const char* data, std::size_t n) {
  lastOutputAt_ = Clock::now();
  raw_.append(data, n);
  log_.push_back({lastOutputAt_, n});
  vterm_input_write(vt_, data, n);
  flushReplies();
}

void PtyTerminal::flushReplies() {
  if (replies_.empty()) return;
  std::string out = std::move(replies_);
  replies_.clear();
  writeAll(out);
}

void PtyTerminal::readStderr() {
  char buf[4096];
  ssize_t n;
  while ((n = ::read(stderrFd_, buf, sizeof buf)) > 0)
    stderr_.append(buf, static_cast<std::size_t>(n));
  if (n == 0) {  // the writer is gone; a closed pipe would wake every poll at once
    ::close(stderrFd_);
    stderrFd_ = -1;
  }
}

bool PtyTerminal::pump(milliseconds timeout) {
  if (master_ < 0) return false;
  // The child's end wakes the wait too (its pidfd, while it has not been reaped), so that a
  // condition on the exit is seen at once. Once reaped, the pidfd stays readable: leave it out.
  const bool watchExit = pidFd_ >= 0 && !status_;
  pollfd fds[4] = {{master_, POLLIN, 0},
                   {stderrFd_, POLLIN, 0},
                   {watchExit ? pidFd_ : -1, POLLIN, 0},
                   {linkFd_, POLLIN, 0}};
  int ready;
  do ready = ::poll(fds, 4, static_cast<int>(timeout.count()));
  while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  bool any = false;
  if (stderrFd_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) readStderr();
  if (linkFd_ >= 0 && (fds[3].revents & (POLLIN | POLLHUP))) readLink();
  if (watchExit && (fds[2].revents & POLLIN)) any = reap(WNOHANG) || any;
  if (fds[0].revents & POLLIN) {
    // One read per call: waitFor looks at the screen after each chunk, so the arrival time of
    // the chunk that made a condition true is lastOutputAt(), and a child that never stops
    // writing cannot hold the caller here.
    char buf[65536];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      feed(buf, static_cast<std::size_t>(n));
      any = true;
    }
  }
  return any;
}

bool PtyTerminal::waitFor(const std::function<bool()>& pred, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!pred()) {
    auto left = remainingUntil(deadline);
    if (left.count() == 0) return pred();
    pump(left);
  }
  return true;
}

bool PtyTerminal::waitForText(int row, int col, std::string_view text, milliseconds timeout) {
  auto chars = utf8Chars(text);
  return waitFor(
      [&] {
        if (row < 1 || row > rows_ || col < 1 || col - 1 + static_cast<int>(chars.size()) > cols_)
          return false;
        for (std::size_t i = 0; i < chars.size(); ++i)
          if (cellText(row, col + static_cast<int>(i)) != chars[i]) return false;
        return true;
      },
      timeout);
}

bool PtyTerminal::waitForQuiet(milliseconds quiet, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    auto quietUntil = std::max(lastOutputAt_, spawnedAt_) + quiet;
    auto now = Clock::now();
    if (now >= quietUntil) return true;
    if (now >= deadline) return false;
    pump(std::min(remainingUntil(quietUntil), remainingUntil(deadline)) + milliseconds(1));
  }
}

void PtyTerminal::pumpFor(milliseconds duration) {
  auto deadline = Clock::now() + duration;
  while (Clock::now() < deadline) pump(remainingUntil(deadline) + milliseconds(1));
}

bool PtyTerminal::waitForOutput(std::string_view needle, std::size_t from, milliseconds timeout) {
  return waitFor(
      [&] { return from <= raw_.size() && raw_.find(needle, from) != std::string::npos; }, timeout);
}

std::size_t PtyTerminal::bytesReceivedBetween(Clock::time_point from, Clock::time_point to) const {
  std::size_t sum = 0;
  for (const auto& c : log_)
    if (c.at >= from && c.at < to) sum += c.bytes;
  return sum;
}

// ---- The link to a function's child ------------------------------------------------------------

void ChildLink::report(std::string_view line) const {
  std::string s(line);
  s += '\n';
  for (std::size_t done = 0; done < s.size();) {
    const ssize_t n = ::write(fd_, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the parent is gone
    done += static_cast<std::size_t>(n);
  }
}

void ChildLink::waitForGo() const {
  char b;
  while (::read(fd_, &b, 1) < 0 && errno == EINTR) {
  }
}

void PtyTerminal::readLink() {
  char buf[4096];
  ssize_t n;
  while ((n = ::read(linkFd_, buf, sizeof buf)) > 0)
    reports_.append(buf, static_cast<std::size_t>(n));
  if (n == 0) {  // the child is gone; its reports stay to be read
    ::close(linkFd_);
    linkFd_ = -1;
  }
}

std::optional<std::string> PtyTerminal::nextReport(milliseconds timeout) {
  auto line = [&] { return reports_.find('\n'); };
  if (!waitFor([&] { return line() != std::string::npos; }, timeout)) return std::nullopt;
  std::string out = reports_.substr(0, line());
  reports_.erase(0, line() + 1);
  return out;
}

void PtyTerminal::go() const {
  const char b = 1;
  if (linkFd_ >= 0) ::send(linkFd_, &b, 1, MSG_NOSIGNAL);
}

// ---- The screen ---------------------------------------------------------------------------------

Cell PtyTerminal::cell(int row, int col) const {
  if (!screen_ || row < 1 || row > rows_ || col < 1 || col > cols_)
    throw std::out_of_range("PtyTerminal::cell(" + std::to_string(row) + ", " +
                            std::to_string(col) + ")");
  VTermScreenCell vc;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &vc);
  Cell c;
  if (vc.chars[0] == static_cast<std::uint32_t>(-1)) {
    c.text = "";  // the right half of a wide glyph
  } else if (vc.chars[0] == 0) {
    c.text = " ";
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i)
      appendUtf8(c.text, vc.chars[i]);
  }
  c.fg = fromVterm(vc.fg, true);
  c.bg = fromVterm(vc.bg, false);
  c.bold = vc.attrs.bold;
  c.blink = vc.attrs.blink;
  c.reverse = vc.attrs.reverse;
  c.underline = vc.attrs.underline != 0;
  c.italic = vc.attrs.italic;
  c.width = static_cast<unsigned char>(vc.width);  // 1 or 2 cells
  return c;
}

std::string PtyTerminal::cellText(int row, int col) const { return cell(row, col).text; }

std::string PtyTerminal::rowText(int row, int firstCol, int lastCol) const {
  if (lastCol <= 0) lastCol = cols_;
  std::string out;
  for (int c = firstCol; c <= lastCol; ++c) out += cellText(row, c);
  return out;
}

std::string PtyTerminal::screenText() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) out += rowText(r) + "\n";
  return out;
}

CursorState PtyTerminal::cursor() const {
  CursorState s;
  if (vt_) {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    s.row = pos.row + 1;
    s.col = pos.col + 1;
  }
  s.visible = cursorVisible_;
  s.shape = cursorShape_;
  s.blinking = cursorBlink_;
  return s;
}

// ---- The window and the process -----------------------------------------------------------------

void PtyTerminal::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);  // first, so the child's redraw lands on the new size
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (::ioctl(master_, TIOCSWINSZ, &ws) != 0) fail("TIOCSWINSZ");
}

void PtyTerminal::sendSignal(int sig) {
  if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

bool PtyTerminal::reap(int options) {
  if (status_) return true;
  if (pid_ <= 0) return false;
  // The CPU total must be read before the zombie goes.
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | options) != 0 ||
      info.si_pid == 0)
    return false;
  cpuAtExit_ = processCpuSeconds(pid_);
  int st = 0;
  rusage ru{};
  if (::wait4(pid_, &st, 0, &ru) != pid_) return false;
  double ruCpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                 static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
  cpuAtExit_ = std::max(cpuAtExit_, ruCpu);
  status_ = WIFEXITED(st) ? ExitStatus{true, WEXITSTATUS(st), 0}
                          : ExitStatus{false, 0, WIFSIGNALED(st) ? WTERMSIG(st) : 0};
  termios now;
  if (::tcgetattr(slave_, &now) == 0) termiosAfter_ = now;
  // What the child wrote last is still in the pty: the parent's slave keeps it from hanging up.
  while (pump(milliseconds(0))) {
  }
  if (stderrFd_ >= 0) readStderr();
  if (linkFd_ >= 0) readLink();
  return true;
}

bool PtyTerminal::running() { return pid_ > 0 && !reap(WNOHANG); }

std::optional<ExitStatus> PtyTerminal::waitExit(milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  auto deadline = Clock::now() + timeout;
  while (!reap(WNOHANG)) {
    auto left = remainingUntil(deadline);
    if (left.count() == 0) return std::nullopt;
    // The pidfd becomes readable when the child ends; without one, wake every 10 ms to look.
    pollfd fds[4] = {
        {master_, POLLIN, 0}, {pidFd_, POLLIN, 0}, {stderrFd_, POLLIN, 0}, {linkFd_, POLLIN, 0}};
    int wait = pidFd_ >= 0 ? static_cast<int>(left.count())
                           : static_cast<int>(std::min<long long>(left.count(), 10));
    if (::poll(fds, 4, wait) > 0) {
      if (fds[0].revents & POLLIN) pump(milliseconds(0));
      if (fds[2].revents & (POLLIN | POLLHUP)) readStderr();
      if (fds[3].revents & (POLLIN | POLLHUP)) readLink();
    }
  }
  return status_;
}

double PtyTerminal::cpuSeconds() const {
  if (status_) return cpuAtExit_;
  return pid_ > 0 ? processCpuSeconds(pid_) : 0.0;
}

termios PtyTerminal::termiosNow() const {
  termios t{};
  if (slave_ >= 0) ::tcgetattr(slave_, &t);
  return t;
}

}  // namespace pp::e2e
