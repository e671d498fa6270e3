// ptybench: measurements of a terminal program on a pseudo-terminal, read back through libvterm.
//
//   ptybench [OPTIONS] MEASURE... -- COMMAND [ARGS...]
//   ptybench [OPTIONS] --scenario NAME MEASURE...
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

#include "tests/support/pty_terminal.hpp"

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

Condition parseCondition(const std::string& spec) {
  Condition c;
  auto parts = split(spec, ':', 4);
  const std::string& kind = parts[0];
  if (kind == "text" && parts.size() == 4) {
    c.kind = Condition::Kind::Text;
    c.row = toInt(parts[1], spec);
    c.col = toInt(parts[2], spec);
    c.text = parts[3];
  } else if (kind == "full" && (parts.size() == 2 || parts.size() == 3)) {
    c.kind = Condition::Kind::Full;
    c.row = toInt(parts[1], spec);
    if (parts.size() == 3) {
      auto range = split(parts[2], '-');
      if (range.size() != 2) throw std::invalid_argument("bad column range in " + spec);
      c.col = toInt(range[0], spec);
      c.lastCol = toInt(range[1], spec);
    }
  } else if (kind == "nonblank" && parts.size() == 3) {
    c.kind = Condition::Kind::NonBlank;
    c.row = toInt(parts[1], spec);
    c.col = toInt(parts[2], spec);
  } else if (kind == "quiet" && parts.size() == 2) {
    c.kind = Condition::Kind::Quiet;
    c.ms = toInt(parts[1], spec);
  } else {
    throw std::invalid_argument("bad condition '" + spec + "'");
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

std::vector<KeyToken> parseKeys(const std::string& spec) {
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
  for (const auto& tok : split(spec, ',')) {
    if (tok.empty()) throw std::invalid_argument("empty key in '" + spec + "'");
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

Region parseRegion(const std::string& spec) {
  Region r;
  if (spec == "screen") return r;
  if (auto colon = spec.find(':'); colon != std::string::npos) {
    r.firstRow = r.lastRow = toInt(spec.substr(0, colon), spec);
    r.firstCol = r.lastCol = toInt(spec.substr(colon + 1), spec);
  } else if (auto dash = spec.find('-'); dash != std::string::npos) {
    r.firstRow = toInt(spec.substr(0, dash), spec);
    r.lastRow = toInt(spec.substr(dash + 1), spec);
  } else {
    r.firstRow = r.lastRow = toInt(spec, spec);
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
    for (; i < argc; ++i) {
      std::string a = argv[i];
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
