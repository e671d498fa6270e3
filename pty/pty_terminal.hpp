// A terminal for the host tests, the end-to-end tests and the benchmarks.
//
// PtyTerminal runs a program on a pseudo-terminal and reads back what the program drew through
// libvterm, an emulator that owes nothing to the program's own terminal code. The child is a
// program it executes, or a function it runs in a forked copy of the caller, which talks to the
// caller over a link of its own (report lines up, a go down) beside the terminal. It counts every
// byte the program writes (with the time it arrived), types keys the way an xterm would, resizes
// the window, sends signals, and keeps the terminal modes from before the start and after the exit
// so a test can tell whether the program put the terminal back.
//
// Rows and columns are 1-based, as on the program's own screen: row 1, column 1 is the top left.
// Nothing here blocks without a timeout, and the destructor kills whatever is still running.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace pp::e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---- What a cell holds -----------------------------------------------------------------------

// A colour as the emulator holds it. Palette colours stay palette indices (SGR 30-37 give 0-7,
// 90-97 give 8-15, 38;5;N gives N), so a test can ask for "palette colour 14" directly.
struct Color {
  enum class Kind { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  int index = -1;                    // for Indexed
  std::uint8_t r = 0, g = 0, b = 0;  // for Rgb

  static Color defaultColor() { return {}; }
  static Color indexed(int i) { return {Kind::Indexed, i, 0, 0, 0}; }
  static Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {Kind::Rgb, -1, r, g, b};
  }
  bool isIndex(int i) const { return kind == Kind::Indexed && index == i; }
  friend bool operator==(const Color&, const Color&) = default;
};
std::ostream& operator<<(std::ostream& os, const Color& c);

struct Cell {
  std::string text;  // UTF-8; an empty cell reads as " ", the right half of a wide glyph as ""
  Color fg, bg;
  bool bold = false, blink = false, reverse = false, underline = false, italic = false;
  int width = 1;
};

struct CursorState {
  int row = 1, col = 1;
  bool visible = true;
  int shape = 0;  // VTERM_PROP_CURSORSHAPE: 1 block, 2 underline, 3 bar (0: never set)
  bool blinking = true;
};

// ---- How the child ended -----------------------------------------------------------------------

struct ExitStatus {
  bool exited = false;  // true: ended through exit() with `code`; false: killed by `signal`
  int code = 0;
  int signal = 0;
  bool normal(int wanted = 0) const { return exited && code == wanted; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
std::ostream& operator<<(std::ostream& os, const ExitStatus& s);

// ---- Terminal modes -----------------------------------------------------------------------------

// The modes a program may change and must restore: flags and control characters. The speeds are
// left out (a pty ignores them).
bool sameTermios(const termios& a, const termios& b);
// A readable list of the differences, empty when sameTermios holds.
std::string termiosDifference(const termios& before, const termios& after);

// ---- Keys ---------------------------------------------------------------------------------------

// Keys that have no text of their own. sendKey asks the emulator for their bytes, so the arrows
// come as CSI A or SS3 A according to the cursor-key mode the program has set, as in an xterm.
enum class Key {
  Enter,
  Tab,
  Backspace,
  Escape,
  Up,
  Down,
  Left,
  Right,
  Insert,
  Delete,
  Home,
  End,
  PageUp,
  PageDown,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

// Raw bytes of the keys a test may want to send whatever mode the program set.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kCtrlBackslash = "\x1c";
inline constexpr std::string_view kCtrlC = "\x03";
inline constexpr std::string_view kUpNormal = "\x1b[A", kDownNormal = "\x1b[B";
inline constexpr std::string_view kRightNormal = "\x1b[C", kLeftNormal = "\x1b[D";
inline constexpr std::string_view kUpApp = "\x1bOA", kDownApp = "\x1bOB";
inline constexpr std::string_view kRightApp = "\x1bOC", kLeftApp = "\x1bOD";
}  // namespace keys

// ---- Starting a child ---------------------------------------------------------------------------

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH when it has no '/'
  // "NAME=value" sets a variable, a bare "NAME" removes it; for a name given more than once, the
  // last entry counts. LINES and COLUMNS are always removed (they would pin the size and hide a
  // resize), unless set here.
  std::vector<std::string> env;
  int rows = 25, cols = 80;
  std::string term = "xterm-256color";  // empty: TERM removed
  bool separateStderr = false;          // stderr to a pipe, read with stderrText()
  bool stdinFromNull = false;           // stdin from /dev/null instead of the terminal
};

struct OutputChunk {
  Clock::time_point at;
  std::size_t bytes;
};

// The child's end of the link a function run on the pty is given (spawnFunction). Only reads
// and writes of one descriptor: safe in the forked child whatever the parent was doing.
class ChildLink {
 public:
  // Sends one line to the parent, which reads it with nextReport().
  void report(std::string_view line) const;
  // Blocks until the parent calls go() (or is gone).
  void waitForGo() const;

 private:
  friend class PtyTerminal;
  explicit ChildLink(int fd) : fd_(fd) {}
  int fd_;
};

// The command that starts `argv`: argv itself, except in a cross build, whose tests run under
// an emulator on a machine whose kernel cannot start the target's programs: there a program of
// the target's machine comes after the emulator's command. spawn() applies it; a test that
// starts the program through a shell of the build machine's, with the program's path as a word,
// applies it itself.
std::vector<std::string> targetCommand(std::vector<std::string> argv);

class PtyTerminal {
 public:
  PtyTerminal();
  ~PtyTerminal();  // kills the child's process group if it still runs
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Starts the program; one program per terminal. Throws std::runtime_error when the pty cannot
  // be made or exec fails.
  void spawn(const SpawnOptions& options);
  void spawn(std::vector<std::string> argv, std::vector<std::string> env = {}, int rows = 25,
             int cols = 80);
  // Runs body in a forked child on the pty instead of a program, set up as spawn sets up a
  // program (options.argv is not used; the environment is the child's own, changed as spawn
  // changes it). The child ends with _exit(body's value), 125 if body throws; its stdio buffers
  // are not flushed, for they may still hold the parent's output. The caller must not run
  // other threads: the child is a copy of this one alone.
  void spawnFunction(const SpawnOptions& options, const std::function<int(const ChildLink&)>& body);

  // ---- The link to a function's child
  // The next line the child reported, pumping the terminal meanwhile; nothing if none came
  // within `timeout`.
  std::optional<std::string> nextReport(milliseconds timeout = milliseconds(5000));
  // Lets the child's waitForGo() return once.
  void go() const;

  // ---- Input
  void send(std::string_view bytes);  // written as is; throws if the pty does not take it in 5 s
  void sendText(std::string_view utf8) { send(utf8); }
  void sendKey(Key key);
  void sendCtrl(char c);  // Ctrl + letter or one of @[\]^_ ; Ctrl+\ is 0x1c
  Clock::time_point lastSendAt() const { return lastSendAt_; }

  // ---- Output
  // Waits up to `timeout` for output and reads one chunk of it into the emulator (stderr, when
  // apart, is read too). Returns whether anything arrived on the terminal.
  bool pump(milliseconds timeout = milliseconds(0));
  // Pumps until pred() holds (checked before the first wait and after each arrival) or the
  // timeout passes. Returns pred()'s last value.
  bool waitFor(const std::function<bool()>& pred, milliseconds timeout);
  // Waits until the cells from (row, col) on read `text` (UTF-8, one character per cell).
  bool waitForText(int row, int col, std::string_view text, milliseconds timeout);
  // Waits until `quiet` passes without output. False if output went on through the timeout.
  bool waitForQuiet(milliseconds quiet, milliseconds timeout);
  // Pumps for the whole of `duration`, whatever arrives.
  void pumpFor(milliseconds duration);
  // Waits until the raw output from byte `from` on holds `needle`.
  bool waitForOutput(std::string_view needle, std::size_t from, milliseconds timeout);

  std::size_t bytesReceived() const { return raw_.size(); }
  // Bytes whose arrival fell in [from, to).
  std::size_t bytesReceivedBetween(Clock::time_point from, Clock::time_point to) const;
  const std::vector<OutputChunk>& outputLog() const { return log_; }
  const std::string& rawOutput() const { return raw_; }
  Clock::time_point lastOutputAt() const { return lastOutputAt_; }
  Clock::time_point spawnedAt() const { return spawnedAt_; }
  const std::string& stderrText() const { return stderr_; }
  int bellCount() const { return bells_; }

  // ---- The screen as the emulator shows it
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  Cell cell(int row, int col) const;
  std::string cellText(int row, int col) const;
  // Columns firstCol..lastCol of a row (lastCol 0: to the end), empty cells as spaces.
  std::string rowText(int row, int firstCol = 1, int lastCol = 0) const;
  std::string screenText() const;  // all rows, each ended by '\n'
  CursorState cursor() const;
  bool altScreen() const { return altScreen_; }
  std::string title() const { return title_; }

  // ---- The window and the process
  void resize(int rows, int cols);  // the kernel sends SIGWINCH to the child's foreground group
  void sendSignal(int sig);
  pid_t pid() const { return pid_; }
  bool running();  // reaps the child if it has ended
  // Waits for the child to end, pumping its output meanwhile, and drains what is left.
  std::optional<ExitStatus> waitExit(milliseconds timeout);
  std::optional<ExitStatus> exitStatus() const { return status_; }
  // CPU time (user + system) the child has used so far, in seconds; after the exit, its total.
  // Read from the process's CPU clock (nanoseconds), or /proc/PID/stat (clock ticks) without it.
  double cpuSeconds() const;

  // ---- Terminal modes
  const termios& termiosBefore() const { return termiosBefore_; }  // taken before the child ran
  std::optional<termios> termiosAfter() const { return termiosAfter_; }  // taken when it ended
  termios termiosNow() const;

 private:
  friend struct VtermCallbacks;
  void start(const SpawnOptions& options, const std::function<int(const ChildLink&)>* body);
  void feed(const char* data, std::size_t n);
  void flushReplies();
  void writeAll(std::string_view bytes);
  void readStderr();
  void readLink();
  bool reap(int options);
  void closeAll();

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_ = 25, cols_ = 80;
  int master_ = -1, slave_ = -1, stderrFd_ = -1, pidFd_ = -1, linkFd_ = -1;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  double cpuAtExit_ = 0;
  termios termiosBefore_{};
  std::optional<termios> termiosAfter_;

  std::string raw_, stderr_, replies_, title_, reports_;
  std::vector<OutputChunk> log_;
  Clock::time_point spawnedAt_{}, lastOutputAt_{}, lastSendAt_{};
  bool altScreen_ = false, cursorVisible_ = true, cursorBlink_ = true;
  int cursorShape_ = 0;
  int bells_ = 0;
};

}  // namespace pp::e2e
