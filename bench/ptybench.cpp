// ptybench: measurements of a terminal program on a pseudo-terminal, read back through libvterm.
//
//   ptybench [OPTIONS] MEASURE... -- COMMAND [ARGS...]
//   ptybench [OPTIONS] --scenario NAME MEASURE...
//   ptybench report [--program PATH] [--idle-seconds S] [--runs N] [--reference PATH]
//
// report drives propaideia (next to the build's bench/ directory, or --program) through all its
// screens and prints the benchmark table, each figure against its goal; bench/run runs it.
// With PTYBENCH_DUMP set it also writes each ladder move's bytes and screen to stderr.
//
// MEASURE is one or more of
//   startup   time from the spawn to the ready state (median and worst of --runs runs)
//   idle      CPU % of one core and bytes written per second while nothing is typed, for
//             --idle-seconds after the ready state
//   echo      key-to-echo latency: from the write of a key to the first output after which the
//             watched region differs (median, p90, worst over --count keys)
//   all       the three
// Each measure starts the command afresh. startup and echo are also run against the reference,
// ref_echo (found next to ptybench, or --reference PATH; --reference none to skip), in the same
// way, so a figure can be read against what the bare terminal path costs.
//
// OPTIONS
//   --ready COND      the ready state (repeatable: all must hold, in order). Default: quiet:200
//   --then STEP       after the ready state, before measuring (repeatable): send:KEYS or wait:COND
//   --keys KEYS       keys the echo measure types, cycled (default a,b)
//   --watch REGION    what the echo measure watches: R:C (a cell), R (a row), R1-R2 (rows), screen
//   --count N         keys typed by the echo measure (default 50)
//   --gap MS          output quiet time awaited before each key (default 20)
//   --idle-seconds S  length of the idle measure (default 5)
//   --runs N          start-ups measured (default 5)
//   --rows R --cols C terminal size (default 25 x 80)
//   --env NAME=VALUE  for the command (repeatable); --term NAME sets TERM (default xterm-256color)
// COND   text:R:C:TEXT   the cells from row R, column C read TEXT (UTF-8; the rest is the text)
//        full:R[:C1-C2]  every cell of row R (columns C1..C2) holds a non-blank character
//        nonblank:R:C    that cell holds a non-blank character
//        quiet:MS        no output for MS milliseconds
// KEYS   comma-separated: enter esc bs tab up down left right home end pgup pgdn ins del f1..f12,
//        comma, ctrl-X, or literal UTF-8 text (e.g. a,b or Σ,up,enter)
// Rows and columns are 1-based. Timeouts: 10 s for a ready state, 2 s for each echo.
//
// Examples (from the build directory):
//   bench/ptybench --scenario ref-echo all
//   bench/ptybench --ready text:1:1:ref_echo --keys x,y --watch 3 echo -- bench/ref_echo
//   bench/ptybench --idle-seconds 5 idle -- sleep 7
//
// New screens are added as scenarios (the table in scenarios()): a command, the ready state, the
// steps that lead to the screen, and the keys and region of its echo probe.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pty/pty_terminal.hpp"

using namespace pp::e2e;
using std::chrono::duration;

namespace {

// ---- Conditions, keys, regions -----------------------------------------------------------------

struct Condition {
  enum class Kind { Text, Full, NonBlank, Quiet } kind = Kind::Quiet;
  int row = 0, col = 1, lastCol = 0, ms = 0;
  std::string text;
};

int toInt(const std::string& s, const std::string& what) {
  try {
    std::size_t used = 0;
    int v = std::stoi(s, &used);
    if (used == s.size()) return v;
  } catch (const std::exception&) {
  }
  throw std::invalid_argument("not a number in " + what + ": '" + s + "'");
}

std::vector<std::string> split(const std::string& s, char sep, std::size_t maxParts = 0) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto at = s.find(sep, start);
    if (at == std::string::npos || (maxParts && out.size() + 1 == maxParts)) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

Condition parseCondition(const std::string& condText) {
  Condition c;
  auto parts = split(condText, ':', 4);
  const std::string& kind = parts[0];
  if (kind == "text" && parts.size() == 4) {
    c.kind = Condition::Kind::Text;
    c.row = toInt(parts[1], condText);
    c.col = toInt(parts[2], condText);
    c.text = parts[3];
  } else if (kind == "full" && (parts.size() == 2 || parts.size() == 3)) {
    c.kind = Condition::Kind::Full;
    c.row = toInt(parts[1], condText);
    if (parts.size() == 3) {
      auto range = split(parts[2], '-');
      if (range.size() != 2) throw std::invalid_argument("bad column range in " + condText);
      c.col = toInt(range[0], condText);
      c.lastCol = toInt(range[1], condText);
    }
  } else if (kind == "nonblank" && parts.size() == 3) {
    c.kind = Condition::Kind::NonBlank;
    c.row = toInt(parts[1], condText);
    c.col = toInt(parts[2], condText);
  } else if (kind == "quiet" && parts.size() == 2) {
    c.kind = Condition::Kind::Quiet;
    c.ms = toInt(parts[1], condText);
  } else {
    throw std::invalid_argument("bad condition '" + condText + "'");
  }
  return c;
}

bool holds(const PtyTerminal& t, const Condition& c) {
  auto blank = [](const std::string& s) { return s == " " || s.empty(); };
  if (c.row < 1 || c.row > t.rows()) return false;
  switch (c.kind) {
    case Condition::Kind::Text: {
      // Compare against the row's text from the column on, one cell per character.
      if (c.col < 1 || c.col > t.cols()) return false;
      return t.rowText(c.row, c.col).rfind(c.text, 0) == 0;
    }
    case Condition::Kind::Full:
      for (int col = c.col; col <= (c.lastCol ? c.lastCol : t.cols()); ++col)
        if (blank(t.cellText(c.row, col))) return false;
      return true;
    case Condition::Kind::NonBlank: return !blank(t.cellText(c.row, c.col));
    case Condition::Kind::Quiet: return true;  // waited for in waitUntil
  }
  return false;
}

// Waits until each condition holds in turn. Returns false on a timeout.
bool waitUntil(PtyTerminal& t, const std::vector<Condition>& conds, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (const auto& c : conds) {
    auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    if (left.count() < 0) left = milliseconds(0);
    bool ok = c.kind == Condition::Kind::Quiet ? t.waitForQuiet(milliseconds(c.ms), left)
                                               : t.waitFor([&] { return holds(t, c); }, left);
    if (!ok) return false;
  }
  return true;
}

struct KeyToken {
  std::optional<Key> key;
  std::string bytes;
};

std::vector<KeyToken> parseKeys(const std::string& condText) {
  static const std::vector<std::pair<std::string, Key>> names = {
      {"enter", Key::Enter}, {"esc", Key::Escape}, {"bs", Key::Backspace}, {"tab", Key::Tab},
      {"up", Key::Up},       {"down", Key::Down},  {"left", Key::Left},    {"right", Key::Right},
      {"home", Key::Home},   {"end", Key::End},    {"pgup", Key::PageUp},  {"pgdn", Key::PageDown},
      {"ins", Key::Insert},  {"del", Key::Delete}, {"f1", Key::F1},        {"f2", Key::F2},
      {"f3", Key::F3},       {"f4", Key::F4},      {"f5", Key::F5},        {"f6", Key::F6},
      {"f7", Key::F7},       {"f8", Key::F8},      {"f9", Key::F9},        {"f10", Key::F10},
      {"f11", Key::F11},     {"f12", Key::F12},
  };
  std::vector<KeyToken> out;
  for (const auto& tok : split(condText, ',')) {
    if (tok.empty()) throw std::invalid_argument("empty key in '" + condText + "'");
    KeyToken k;
    auto named = std::find_if(names.begin(), names.end(), [&](auto& n) { return n.first == tok; });
    if (named != names.end()) k.key = named->second;
    else if (tok == "comma") k.bytes = ",";
    else if (tok.size() == 6 && tok.rfind("ctrl-", 0) == 0) k.bytes = std::string(1, tok[5] & 0x1F);
    else k.bytes = tok;
    out.push_back(k);
  }
  return out;
}

void sendKeyToken(PtyTerminal& t, const KeyToken& k) {
  if (k.key) t.sendKey(*k.key);
  else t.send(k.bytes);
}

struct Region {
  int firstRow = 0, lastRow = 0, firstCol = 1, lastCol = 0;  // firstRow 0: the whole screen
};

Region parseRegion(const std::string& condText) {
  Region r;
  if (condText == "screen") return r;
  if (auto colon = condText.find(':'); colon != std::string::npos) {
    r.firstRow = r.lastRow = toInt(condText.substr(0, colon), condText);
    r.firstCol = r.lastCol = toInt(condText.substr(colon + 1), condText);
  } else if (auto dash = condText.find('-'); dash != std::string::npos) {
    r.firstRow = toInt(condText.substr(0, dash), condText);
    r.lastRow = toInt(condText.substr(dash + 1), condText);
  } else {
    r.firstRow = r.lastRow = toInt(condText, condText);
  }
  return r;
}

// Everything visible about a region: glyphs and their looks, so a change of colour counts.
std::string snapshot(const PtyTerminal& t, const Region& r) {
  std::string out;
  int r0 = r.firstRow ? r.firstRow : 1, r1 = r.firstRow ? r.lastRow : t.rows();
  int c1 = r.lastCol ? r.lastCol : t.cols();
  for (int row = r0; row <= r1; ++row)
    for (int col = r.firstCol; col <= c1; ++col) {
      Cell c = t.cell(row, col);
      out += c.text;
      out += static_cast<char>(c.fg.kind == Color::Kind::Indexed ? c.fg.index : -1);
      out += static_cast<char>(c.bg.kind == Color::Kind::Indexed ? c.bg.index : -1);
      out += static_cast<char>(c.blink | c.bold << 1 | c.reverse << 2);
    }
  return out;
}

// ---- What is run -----------------------------------------------------------------------------------

struct Step {
  std::optional<std::vector<KeyToken>> send;
  std::vector<Condition> wait;
};

struct Scenario {
  std::string name;
  std::vector<std::string> command;
  std::vector<Condition> ready;
  std::vector<Step> steps;  // from the ready state to the screen measured
  std::vector<KeyToken> keys;
  Region watch;
  std::vector<std::string> env;
  int rows = 25, cols = 80;
  std::string term = "xterm-256color";
};

struct Settings {
  int count = 50, gapMs = 20, runs = 5;
  double idleSeconds = 5;
};

std::string selfDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

Scenario refEcho(const std::string& path) {
  Scenario s;
  s.name = "ref_echo";
  s.command = {path};
  s.ready = {parseCondition("text:1:1:ref_echo ready")};
  s.keys = parseKeys("a,b");
  s.watch = parseRegion("3");
  return s;
}

// The known scenarios. Each screen of the program gets one: its command, how to reach the
// screen, and the keys and region of the echo probe.
std::vector<Scenario> scenarios() {
  Scenario ref = refEcho(selfDir() + "/ref_echo");
  ref.name = "ref-echo";
  return {ref};
}

// Starts the scenario's command and brings it to the screen measured. Throws on a timeout.
void start(PtyTerminal& t, const Scenario& s) {
  SpawnOptions o;
  o.argv = s.command;
  o.env = s.env;
  o.rows = s.rows;
  o.cols = s.cols;
  o.term = s.term;
  t.spawn(o);
  if (!waitUntil(t, s.ready, std::chrono::seconds(10)))
    throw std::runtime_error(s.name + ": not ready within 10 s; screen:\n" + t.screenText());
  for (const auto& step : s.steps) {
    if (step.send)
      for (const auto& k : *step.send) sendKeyToken(t, k);
    if (!waitUntil(t, step.wait, std::chrono::seconds(10)))
      throw std::runtime_error(s.name + ": a step's condition did not hold within 10 s; screen:\n" +
                               t.screenText());
  }
}

// ---- Measures ------------------------------------------------------------------------------------

double ms(Clock::duration d) { return duration<double, std::milli>(d).count(); }

// Nearest-rank percentile of a sorted list.
double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(p / 100.0 * static_cast<double>(sorted.size()))));
  return sorted[std::min(rank, sorted.size()) - 1];
}

struct Row {
  std::string measure, value, unit, detail;
};

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

std::vector<Row> measureStartup(const Scenario& s, const Settings& set) {
  std::vector<double> times;
  for (int i = 0; i < set.runs; ++i) {
    PtyTerminal t;
    start(t, s);
    times.push_back(ms(t.lastOutputAt() - t.spawnedAt()));  // the output that made it ready
  }
  std::sort(times.begin(), times.end());
  return {{"startup to ready, median", fixed(percentile(times, 50), 2), "ms",
           std::to_string(set.runs) + " runs"},
          {"startup to ready, worst", fixed(times.back(), 2), "ms", ""}};
}

std::vector<Row> measureIdle(const Scenario& s, const Settings& set) {
  PtyTerminal t;
  start(t, s);
  double cpu0 = t.cpuSeconds();
  auto t0 = Clock::now();
  t.pumpFor(std::chrono::duration_cast<milliseconds>(duration<double>(set.idleSeconds)));
  double cpu1 = t.cpuSeconds();
  auto t1 = Clock::now();
  double seconds = duration<double>(t1 - t0).count();
  double bytes = static_cast<double>(t.bytesReceivedBetween(t0, t1));
  bool alive = t.running();
  return {{"idle CPU", fixed(100.0 * (cpu1 - cpu0) / seconds, 3), "% of a core",
           fixed(seconds, 1) + " s" + (alive ? "" : ", the program ended meanwhile")},
          {"idle output", fixed(bytes / seconds, 1), "bytes/s", fixed(bytes, 0) + " bytes in all"}};
}

std::vector<Row> measureEcho(const Scenario& s, const Settings& set) {
  PtyTerminal t;
  start(t, s);
  std::vector<double> lat;
  int missed = 0;
  for (int i = 0; i < set.count; ++i) {
    t.waitForQuiet(milliseconds(set.gapMs), std::chrono::seconds(2));
    std::string before = snapshot(t, s.watch);
    sendKeyToken(t, s.keys[static_cast<std::size_t>(i) % s.keys.size()]);
    if (t.waitFor([&] { return snapshot(t, s.watch) != before; }, std::chrono::seconds(2)))
      lat.push_back(ms(t.lastOutputAt() - t.lastSendAt()));
    else
      ++missed;
  }
  std::sort(lat.begin(), lat.end());
  std::string detail = std::to_string(lat.size()) + " keys" +
                       (missed ? ", " + std::to_string(missed) + " without a change in 2 s" : "");
  if (lat.empty()) return {{"key-to-echo", "-", "ms", detail}};
  return {{"key-to-echo, median", fixed(percentile(lat, 50), 3), "ms", detail},
          {"key-to-echo, p90", fixed(percentile(lat, 90), 3), "ms", ""},
          {"key-to-echo, worst", fixed(lat.back(), 3), "ms", ""}};
}

// ---- The benchmark table -------------------------------------------------------------------------
//
// `ptybench report` drives the program through its screens in one run (intro, name, menu,
// ladder, quiz, farewell) and measures each figure against its goal or reference; start-up and
// the key echo get runs of their own. Sound is on, through SDL's dummy driver unless
// SDL_AUDIODRIVER names another.

// CPU time one thread of another process has used, in seconds: the scheduler's run time, which
// is kept in nanoseconds (the clock-tick counts of /proc/PID/stat are too coarse for 0.1 %).
double threadCpuSeconds(pid_t pid, pid_t tid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                             "/schedstat").c_str(), "r");
  if (!f) return 0;
  unsigned long long ns = 0;
  if (std::fscanf(f, "%llu", &ns) != 1) ns = 0;
  std::fclose(f);
  return static_cast<double>(ns) * 1e-9;
}

// The process's peak resident set (VmHWM), in KiB; 0 once it is gone.
long peakRssKiB(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}

struct TableRow {
  std::string figure, measured, goal, verdict;
};

struct Table {
  std::vector<TableRow> rows;
  std::vector<std::string> notes;
  int misses = 0;
  void add(std::string figure, std::string measured, std::string goal, std::optional<bool> met) {
    std::string verdict = !met ? "" : *met ? "ok" : "MISS";
    if (met && !*met) ++misses;
    rows.push_back({std::move(figure), std::move(measured), std::move(goal), verdict});
  }
  void print() const {
    // Widths in characters, not bytes: the figures hold Greek and symbols.
    auto width = [](const std::string& s) {
      return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      }));
    };
    int w[3] = {6, 8, 4};
    for (const auto& r : rows) {
      w[0] = std::max(w[0], width(r.figure));
      w[1] = std::max(w[1], width(r.measured));
      w[2] = std::max(w[2], width(r.goal));
    }
    auto cell = [&](const std::string& s, int n) { return s + std::string(static_cast<std::size_t>(std::max(0, n - width(s))), ' '); };
    auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
      std::printf("| %s | %s | %s | %s |\n", cell(a, w[0]).c_str(), cell(b, w[1]).c_str(),
                  cell(c, w[2]).c_str(), cell(d, 4).c_str());
    };
    line("figure", "measured", "goal", "");
    std::printf("|%s|%s|%s|------|\n", std::string(static_cast<std::size_t>(w[0] + 2), '-').c_str(),
                std::string(static_cast<std::size_t>(w[1] + 2), '-').c_str(),
                std::string(static_cast<std::size_t>(w[2] + 2), '-').c_str());
    for (const auto& r : rows) line(r.figure, r.measured, r.goal, r.verdict);
    for (const auto& n : notes) {  // wrapped at 100 columns
      std::string out, lineSoFar;
      for (const auto& word : split(n, ' ')) {
        if (!lineSoFar.empty() && width(lineSoFar) + 1 + width(word) > 100) {
          out += lineSoFar + "\n";
          lineSoFar.clear();
        }
        lineSoFar += (lineSoFar.empty() ? "" : " ") + word;
      }
      std::printf("\n%s%s\n", out.c_str(), lineSoFar.c_str());
    }
  }
};

// CPU and output while nothing is typed, from now for `seconds`.
struct IdleFigures {
  double cpuPercent = 0, mainPercent = 0, bytesPerSecond = 0, seconds = 0;
  std::size_t bytes = 0;
};

IdleFigures idleFor(PtyTerminal& t, double seconds) {
  const pid_t pid = t.pid();
  const double all0 = t.cpuSeconds(), main0 = threadCpuSeconds(pid, pid);
  const auto t0 = Clock::now();
  t.pumpFor(std::chrono::duration_cast<milliseconds>(duration<double>(seconds)));
  const double all1 = t.cpuSeconds(), main1 = threadCpuSeconds(pid, pid);
  const auto t1 = Clock::now();
  IdleFigures f;
  f.seconds = duration<double>(t1 - t0).count();
  f.cpuPercent = 100.0 * (all1 - all0) / f.seconds;
  f.mainPercent = 100.0 * (main1 - main0) / f.seconds;
  f.bytes = t.bytesReceivedBetween(t0, t1);
  f.bytesPerSecond = static_cast<double>(f.bytes) / f.seconds;
  return f;
}

void addIdle(Table& table, const std::string& screen, const IdleFigures& f) {
  table.add("CPU, " + screen + " (whole program / screen thread)",
            fixed(f.cpuPercent, 2) + " % / " + fixed(f.mainPercent, 2) + " %",
            "≤ 1 % (aim 0.0)", f.cpuPercent <= 1.0);
  table.add("output, " + screen, fixed(f.bytesPerSecond, 1) + " bytes/s", "0", f.bytes == 0);
}

// ---- The least a terminal needs for a change of cells

struct Pen {
  Color fg, bg;
  bool blink = false, bold = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

std::vector<Cell> allCells(const PtyTerminal& t) {
  std::vector<Cell> out;
  for (int r = 1; r <= t.rows(); ++r)
    for (int c = 1; c <= t.cols(); ++c) out.push_back(t.cell(r, c));
  return out;
}

bool sameCell(const Cell& a, const Cell& b) {
  return a.text == b.text && a.fg == b.fg && a.bg == b.bg && a.blink == b.blink && a.bold == b.bold &&
         a.reverse == b.reverse;
}

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// The shortest SGR that turns pen `from` into `to`: only the parts that differ.
int sgrBytes(const Pen& from, const Pen& to) {
  if (from == to) return 0;
  std::vector<int> params;  // lengths of each parameter
  auto colour = [&](const Color& c, bool fg) {
    if (c.kind != Color::Kind::Indexed) return 2;  // 39 / 49
    if (c.index < 8) return 2;                      // 3N / 4N
    if (c.index < 16) return fg ? 2 : 3;            // 9N / 10N
    return 5 + digits(c.index);                     // 38;5;N
  };
  if (!(from.fg == to.fg)) params.push_back(colour(to.fg, true));
  if (!(from.bg == to.bg)) params.push_back(colour(to.bg, false));
  if (from.blink != to.blink) params.push_back(to.blink ? 1 : 2);
  if (from.bold != to.bold) params.push_back(to.bold ? 1 : 2);
  int n = 3;  // ESC [ ... m
  for (std::size_t i = 0; i < params.size(); ++i) n += params[i] + (i ? 1 : 0);
  return n;
}

// The least bytes a terminal needs to turn `before` into `after`, by the means every terminal
// program has: for each run of changed cells the shortest cursor move to it (an absolute place, a
// column move, a line feed, or the unchanged cells between written again), an SGR wherever the
// looks change from the cell written before (the first cell's looks come free), and each stretch
// of like cells as its glyphs (UTF-8), one glyph and a repeat, or, for blanks, an erase of
// characters or of the rest of the line. Runs are written top to bottom, left to right.
struct CellChange {
  int cells = 0;
  long floorBytes = 0;
};

CellChange leastBytes(const std::vector<Cell>& before, const std::vector<Cell>& after, int rows, int cols) {
  CellChange out;
  int curRow = -1, curCol = -1;  // where the terminal's cursor is; unknown at first
  std::optional<Pen> pen;
  auto penOf = [](const Cell& c) { return Pen{c.fg, c.bg, c.blink, c.bold}; };
  auto at = [&](const std::vector<Cell>& v, int r, int c) -> const Cell& {
    return v[static_cast<std::size_t>((r - 1) * cols + (c - 1))];
  };
  auto changed = [&](int r, int c) { return !sameCell(at(before, r, c), at(after, r, c)); };
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols;) {
      if (!changed(r, c)) {
        ++c;
        continue;
      }
      int end = c;  // the run of changed cells is c..end
      while (end < cols && changed(r, end + 1)) ++end;
      out.cells += end - c + 1;
      if (r != curRow || c != curCol) {
        long move = 4 + digits(r) + (c == 1 ? 0 : 1 + digits(c));  // ESC [ r ; c H
        if (r == curRow) {
          move = std::min<long>(move, 3 + digits(c));  // ESC [ c G
          if (c > curCol) {
            move = std::min<long>(move, 3 + digits(c - curCol));  // ESC [ n C
            long rewrite = 0;  // the cells between written again, when they share the pen
            for (int k = curCol; k < c && rewrite >= 0; ++k)
              rewrite = pen && penOf(at(after, r, k)) == *pen
                            ? rewrite + static_cast<long>(at(after, r, k).text.size())
                            : -1;
            if (rewrite >= 0) move = std::min(move, rewrite);
          }
        } else if (r == curRow + 1 && c == 1) {
          move = 2;  // CR LF
        }
        out.floorBytes += move;
      }
      curRow = r;
      while (c <= end) {
        const Cell& first = at(after, r, c);
        int n = 1;  // the stretch of like cells c..c+n-1
        while (c + n <= end && sameCell(at(after, r, c + n), first)) ++n;
        const Pen p = penOf(first);
        if (pen) out.floorBytes += sgrBytes(*pen, p);
        pen = p;
        const long glyph = static_cast<long>(first.text.size());
        long cost = n * glyph;
        if (n >= 2) cost = std::min<long>(cost, glyph + 4 + digits(n - 1));  // ESC [ n b
        int cursorAfter = c + n;
        if (first.text == " " && c + n > end) {  // blanks that end the run: erased in place
          bool toLineEnd = true;
          for (int k = c + n; k <= cols && toLineEnd; ++k) toLineEnd = sameCell(at(after, r, k), first);
          const long erase = toLineEnd ? 3 : 3 + digits(n);  // ESC [ K or ESC [ n X
          if (erase < cost) {
            cost = erase;
            cursorAfter = c;
          }
        }
        out.floorBytes += cost;
        c += n;
        curCol = cursorAfter;
      }
    }
  return out;
}

// ---- The run

struct Program {
  std::string path;
  std::vector<std::string> env;
};

SpawnOptions programSpawn(const Program& p, std::vector<std::string> args = {}) {
  SpawnOptions o;
  o.argv = {p.path};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = p.env;
  return o;
}

void require(PtyTerminal& t, bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("the program did not reach " + what + "; screen:\n" + t.screenText());
}

void reach(PtyTerminal& t, const std::string& conds, const std::string& what) {
  std::vector<Condition> cs;
  for (const auto& c : split(conds, '|')) cs.push_back(parseCondition(c));
  require(t, waitUntil(t, cs, std::chrono::seconds(10)), what);
}

constexpr const char* kIntroReady = "text:24:50:Από";
constexpr const char* kNameReady = "text:5:20:Πως σε λένε";
constexpr const char* kMenuReady = "text:7:30:Τι θέλεις|text:21:30:Διάλεξε";
constexpr const char* kLadderReady = "text:22:62:Esc   Πίσω";
constexpr const char* kQuizReady = "text:12:15:Πόσο κάνει";

std::string fixedMs(double v) { return fixed(v, 1) + " ms"; }

void measureStartupFrame(Table& table, const Program& p, const Settings& set) {
  // The first frame is the rain, the band and the first letter of the title, drawn before the
  // first pause; it is complete once the burst that brought the letter has ended (the next
  // letter follows two ticks later).
  std::vector<double> times;
  for (int i = 0; i < set.runs; ++i) {
    PtyTerminal t;
    t.spawn(programSpawn(p));
    reach(t, "text:12:23:Π|quiet:40", "the first intro frame");
    times.push_back(ms(t.lastOutputAt() - t.spawnedAt()));
  }
  std::sort(times.begin(), times.end());
  const double median = percentile(times, 50);
  table.add("start-up to the first complete intro frame (median of " + std::to_string(set.runs) + ")",
            fixedMs(median) + " (worst " + fixedMs(times.back()) + ")", "≤ 20 ms", median <= 20);
}

void measureNameEcho(Table& table, const Program& p, const std::string& reference, const Settings& set) {
  Scenario s;
  s.name = "name";
  s.command = {p.path};
  s.env = p.env;
  s.ready = {parseCondition(kIntroReady), parseCondition("quiet:200")};
  Step anyKey;
  anyKey.send = parseKeys("x");
  anyKey.wait = {parseCondition(kNameReady), parseCondition("quiet:200")};
  s.steps = {anyKey};
  s.keys = parseKeys("a,b");
  s.watch = parseRegion("5-6");
  Settings echo = set;
  echo.count = 40;  // the field holds 46 before it wraps
  auto mine = measureEcho(s, echo);
  Scenario ref = refEcho(reference);
  auto theirs = measureEcho(ref, echo);
  if (mine.size() < 3 || theirs.size() < 3) {
    table.add("key-to-echo, name field", "no echo seen", "≤ 1.5 × ref_echo", false);
    return;
  }
  const double a = std::stod(mine[0].value), b = std::stod(theirs[0].value);
  table.add("key-to-echo, name field (median, p90 of 40)",
            fixed(a, 3) + " ms, " + mine[1].value + " ms", "", std::nullopt);
  table.add("key-to-echo, ref_echo (median, p90 of 40)", fixed(b, 3) + " ms, " + theirs[1].value + " ms",
            "", std::nullopt);
  table.add("key-to-echo, name field / ref_echo", fixed(a / b, 2) + " ×", "≤ 1.5 ×", a <= 1.5 * b);
}

// The whole path in one run: each screen's idle figures, the ladder's moves and Esc, the
// countdown, and the peak memory through to the farewell.
void measureTour(Table& table, const Program& p, const Settings& set) {
  PtyTerminal t;
  t.spawn(programSpawn(p));
  auto settle = [&] { t.waitForQuiet(milliseconds(300), std::chrono::seconds(5)); };

  reach(t, kIntroReady, "the intro's wait");
  settle();
  addIdle(table, "intro wait", idleFor(t, set.idleSeconds));

  t.send("x");
  reach(t, kNameReady, "the name entry");
  settle();
  addIdle(table, "name entry (pollKey loop)", idleFor(t, set.idleSeconds));
  t.send("BENCH\r");

  reach(t, kMenuReady, "the menu");
  settle();
  addIdle(table, "menu (waiting for a key)", idleFor(t, set.idleSeconds));

  t.send("2");
  reach(t, kLadderReady, "the ladder");
  settle();
  addIdle(table, "ladder (pollKey loop)", idleFor(t, set.idleSeconds));

  // One move each way from the start position, and back: the ladder right and left, the ruler
  // down and up. Both passes of a move are counted (the key's and the one after it).
  struct Move {
    const char* name;
    Key key;
    int modelCells;
  } moves[] = {{"Right", Key::Right, 175}, {"Left", Key::Left, 175},
               {"Down", Key::Down, 173},   {"Up", Key::Up, 173}};
  for (const auto& m : moves) {
    auto before = allCells(t);
    const std::size_t bytes0 = t.bytesReceived();
    t.sendKey(m.key);
    require(t, t.waitFor([&] { return t.bytesReceived() > bytes0; }, std::chrono::seconds(2)),
            std::string("a ladder move ") + m.name);
    t.waitForQuiet(milliseconds(200), std::chrono::seconds(3));
    const std::size_t bytes = t.bytesReceived() - bytes0;
    const CellChange change = leastBytes(before, allCells(t), t.rows(), t.cols());
    if (std::getenv("PTYBENCH_DUMP")) {
      std::string raw = t.rawOutput().substr(bytes0);
      std::string vis;
      for (char ch : raw) vis += ch == '\x1b' ? std::string("\\e") : std::string(1, ch);
      std::fprintf(stderr, "%s: %s\n%s\n", m.name, vis.c_str(), t.screenText().c_str());
    }
    table.add(std::string("ladder ") + m.name + ": bytes written / least cell by cell",
              std::to_string(bytes) + " B / " + std::to_string(change.floorBytes) + " B = " +
                  fixed(static_cast<double>(bytes) / static_cast<double>(std::max(1L, change.floorBytes)), 2) +
                  " × (" + std::to_string(change.cells) + " cells; model " +
                  std::to_string(m.modelCells) + ")",
              "close to the least", std::nullopt);
  }
  table.notes.push_back(
      "least cell by cell: each changed cell's glyph, the shortest cursor move to each run of "
      "changed cells, an SGR where the looks change, repeats and erases for like cells; curses "
      "goes below it on Up and Down by scrolling the ruler's rows as a region. Cells: as the "
      "terminal shows them (a change of attribute the terminal cannot show is no change)");

  // Esc back to the menu, then the ladder again, several times.
  std::vector<double> esc;
  for (int i = 0; i < set.runs; ++i) {
    if (i > 0) {
      t.send("2");
      reach(t, kLadderReady, "the ladder");
    }
    t.waitForQuiet(milliseconds(200), std::chrono::seconds(5));
    t.sendKey(Key::Escape);
    reach(t, kMenuReady, "the menu after Esc");
    esc.push_back(ms(t.lastOutputAt() - t.lastSendAt()));
  }
  std::sort(esc.begin(), esc.end());
  table.add("Esc on the ladder to the menu drawn (median, worst of " + std::to_string(set.runs) + ")",
            fixedMs(percentile(esc, 50)) + ", " + fixedMs(esc.back()), "≤ 30 ms", esc.back() <= 30);

  // The quiz: the count runs while the question waits; the count's changes on row 8 time it.
  settle();
  t.send("3");
  reach(t, kQuizReady, "the quiz question");
  auto countText = [&] { return t.rowText(8, 15, 22); };
  std::vector<Clock::time_point> changes;
  std::string shown = countText();
  const pid_t pid = t.pid();
  const double all0 = t.cpuSeconds(), main0 = threadCpuSeconds(pid, pid);
  const auto q0 = Clock::now();
  const int wanted = 11;  // ten intervals
  while (static_cast<int>(changes.size()) < wanted && Clock::now() - q0 < std::chrono::seconds(14)) {
    if (!t.pump(milliseconds(100))) continue;
    if (countText() != shown) {
      shown = countText();
      changes.push_back(t.lastOutputAt());
    }
  }
  const auto q1 = Clock::now();
  const double qs = duration<double>(q1 - q0).count();
  IdleFigures quiz;
  quiz.seconds = qs;
  quiz.cpuPercent = 100.0 * (t.cpuSeconds() - all0) / qs;
  quiz.mainPercent = 100.0 * (threadCpuSeconds(pid, pid) - main0) / qs;
  quiz.bytes = t.bytesReceivedBetween(q0, q1);
  quiz.bytesPerSecond = static_cast<double>(quiz.bytes) / qs;
  table.notes.push_back(
      "CPU: the whole program, then its main thread alone (the screen loop and the terminal); "
      "the rest is the audio thread, which the sound device wakes every 5.3 ms");
  table.add("CPU, quiz question, count running (whole program / screen thread)",
            fixed(quiz.cpuPercent, 2) + " % / " + fixed(quiz.mainPercent, 2) + " %",
            "≤ 1 % (aim 0.0)", quiz.cpuPercent <= 1.0);
  table.add("output, quiz question (the count, once a second)",
            fixed(quiz.bytesPerSecond, 1) + " bytes/s", "the count only", std::nullopt);
  std::vector<double> intervals;
  for (std::size_t i = 1; i < changes.size(); ++i) intervals.push_back(ms(changes[i] - changes[i - 1]));
  if (intervals.size() < 2) {
    table.add("countdown interval", "too few changes seen", "988.77 ms", false);
  } else {
    double mean = 0;
    for (double v : intervals) mean += v;
    mean /= static_cast<double>(intervals.size());
    auto [lo, hi] = std::minmax_element(intervals.begin(), intervals.end());
    const double target = 18 * 65536.0 / 1193182.0 * 1000.0;  // 18 clock ticks
    table.add("countdown interval, mean of " + std::to_string(intervals.size()),
              fixed(mean, 2) + " ms (" + (mean >= target ? "+" : "") + fixed(mean - target, 2) + ")",
              fixed(target, 2) + " ± 1 ms", std::abs(mean - target) <= 1.0);
    table.add("countdown interval, spread (max - min)", fixed(*hi - *lo, 2) + " ms", "≤ 2 ms",
              *hi - *lo <= 2.0);
  }

  // Out through the farewell, with its two tunes; the peak memory is read to the end.
  t.send("\r");
  long peak = peakRssKiB(pid);
  t.waitFor([&] { return t.rowText(24).find_first_not_of(' ') != std::string::npos; }, std::chrono::seconds(5));
  t.waitForQuiet(milliseconds(300), std::chrono::seconds(5));
  t.sendKey(Key::Escape);
  reach(t, kMenuReady, "the menu after the quiz");
  t.send("0");
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (t.running() && Clock::now() < end) {
    peak = std::max(peak, peakRssKiB(pid));
    t.pump(milliseconds(20));
  }
  auto status = t.waitExit(std::chrono::seconds(2));
  table.add("peak RSS, sound on, intro to farewell (VmHWM)", fixed(static_cast<double>(peak) / 1024.0, 1) + " MiB",
            "≤ 16 MiB", peak > 0 && peak <= 16 * 1024);
  if (!status || !status->normal(0))
    table.add("the run's exit", status ? "not 0" : "still running", "0 after the farewell", false);
}

int report(const std::string& programPath, const std::string& reference, Settings set) {
  Program p{programPath, {}};
  if (!std::getenv("SDL_AUDIODRIVER")) p.env.push_back("SDL_AUDIODRIVER=dummy");
  std::printf("propaideia on a %dx%d pseudo-terminal (TERM=xterm-256color, sound: %s), %g s idle per screen\n\n",
              80, 25, std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "dummy",
              set.idleSeconds);
  std::fflush(stdout);
  Table table;
  measureTour(table, p, set);
  measureNameEcho(table, p, reference, set);
  measureStartupFrame(table, p, set);
  table.print();
  std::printf("\n%d figure%s missed %s goal\n", table.misses, table.misses == 1 ? "" : "s",
              table.misses == 1 ? "its" : "their");
  return 0;
}

void printTable(const std::string& who, const std::vector<Row>& rows) {
  for (const auto& r : rows)
    std::printf("%-12s  %-26s %12s  %-12s %s\n", who.c_str(), r.measure.c_str(), r.value.c_str(),
                r.unit.c_str(), r.detail.c_str());
}

[[noreturn]] void usage(const std::string& why) {
  std::fprintf(stderr,
               "ptybench: %s\nusage: ptybench [OPTIONS] startup|idle|echo|all... -- COMMAND "
               "[ARGS...]\n       ptybench [OPTIONS] --scenario NAME MEASURE...\n(the options "
               "are described at the top of bench/ptybench.cpp)\n",
               why.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);  // a child gone while we type must not end the measurement
  Scenario s;
  s.name = "program";
  s.keys = parseKeys("a,b");
  Settings set;
  std::vector<std::string> measures;
  std::string reference = selfDir() + "/ref_echo";
  std::optional<std::string> scenarioName;
  bool readyGiven = false;
  try {
    int i = 1;
    auto value = [&](const std::string& opt) -> std::string {
      if (i + 1 >= argc) usage(opt + " needs a value");
      return argv[++i];
    };
    std::optional<std::string> program;
    bool table = false;
    for (; i < argc; ++i) {
      std::string a = argv[i];
      if (a == "report") {
        table = true;
        continue;
      }
      if (a == "--program") {
        program = value(a);
        continue;
      }
      if (a == "--") {
        s.command.assign(argv + i + 1, argv + argc);
        break;
      }
      if (a == "--ready") s.ready.push_back(parseCondition(value(a))), readyGiven = true;
      else if (a == "--then") {
        std::string v = value(a);
        Step step;
        if (v.rfind("send:", 0) == 0) step.send = parseKeys(v.substr(5));
        else if (v.rfind("wait:", 0) == 0) step.wait.push_back(parseCondition(v.substr(5)));
        else usage("--then wants send:KEYS or wait:COND");
        s.steps.push_back(step);
      } else if (a == "--keys") s.keys = parseKeys(value(a));
      else if (a == "--watch") s.watch = parseRegion(value(a));
      else if (a == "--count") set.count = toInt(value(a), a);
      else if (a == "--gap") set.gapMs = toInt(value(a), a);
      else if (a == "--idle-seconds") set.idleSeconds = std::stod(value(a));
      else if (a == "--runs") set.runs = toInt(value(a), a);
      else if (a == "--rows") s.rows = toInt(value(a), a);
      else if (a == "--cols") s.cols = toInt(value(a), a);
      else if (a == "--env") s.env.push_back(value(a));
      else if (a == "--term") s.term = value(a);
      else if (a == "--reference") reference = value(a);
      else if (a == "--scenario") scenarioName = value(a);
      else if (a == "startup" || a == "idle" || a == "echo") measures.push_back(a);
      else if (a == "all") measures.insert(measures.end(), {"startup", "idle", "echo"});
      else usage("unknown argument '" + a + "'");
    }
    if (table) {
      return report(program.value_or(selfDir() + "/../propaideia"), reference, set);
    }
    if (scenarioName) {
      auto all = scenarios();
      auto found = std::find_if(all.begin(), all.end(), [&](auto& sc) { return sc.name == *scenarioName; });
      if (found == all.end()) usage("no scenario '" + *scenarioName + "'");
      s = *found;
    } else {
      if (s.command.empty()) usage("no command after --");
      if (!readyGiven) s.ready.push_back(parseCondition("quiet:200"));
    }
    if (measures.empty()) usage("no measure given");
    if (set.count < 1 || set.runs < 1 || set.idleSeconds <= 0) usage("counts and times must be positive");

    std::string commandLine;
    for (const auto& w : s.command) commandLine += (commandLine.empty() ? "" : " ") + w;
    std::printf("command: %s  (%dx%d, TERM=%s)\n", commandLine.c_str(), s.cols, s.rows, s.term.c_str());
    std::printf("%-12s  %-26s %12s  %-12s %s\n", "run", "measure", "value", "unit", "detail");
    bool withReference = reference != "none" && s.command != std::vector<std::string>{reference};
    Scenario ref = refEcho(reference);
    ref.keys = s.keys;
    for (const auto& m : measures) {
      if (m == "startup") {
        printTable(s.name, measureStartup(s, set));
        if (withReference) printTable(ref.name, measureStartup(ref, set));
      } else if (m == "idle") {
        printTable(s.name, measureIdle(s, set));
      } else {
        printTable(s.name, measureEcho(s, set));
        if (withReference) printTable(ref.name, measureEcho(ref, set));
      }
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ptybench: %s\n", e.what());
    return 1;
  }
  return 0;
}
