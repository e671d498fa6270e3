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
// New screens are added as scenarios (the table in scenarios(), bench/lib/measures.cpp): a
// command, the ready state, the steps that lead to the screen, and the keys and region of its
// echo probe. The conditions, keys and regions are read by bench/lib/conditions.cpp.
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/lib/conditions.hpp"
#include "bench/lib/least_bytes.hpp"
#include "bench/lib/measures.hpp"
#include "bench/lib/proc.hpp"
#include "bench/lib/table.hpp"
#include "pty/busy.hpp"
#include "pty/pty_terminal.hpp"

using namespace pp::e2e;
using namespace pp::bench;
using std::chrono::duration;

namespace {

// ---- The benchmark table ------------------------------------------------------------------------
//
// `ptybench report` drives the program through its screens in one run (intro, name, menu,
// table, ladder, quiz, farewell) and measures each figure against its goal or reference; start-up
// and the key echo get runs of their own. Sound is on, through SDL's dummy driver unless
// SDL_AUDIODRIVER names another.

// Wakes, CPU and output while nothing is typed, over a stretch of time.
struct IdleFigures {
  double cpuPercent = 0, mainPercent = 0, bytesPerSecond = 0, seconds = 0;
  std::size_t bytes = 0;
  long wakes = 0;  // context switches of all the program's threads
};

// What the program on `t` does from the start of a stretch to its end (see IdleFigures).
class Stretch {
 public:
  explicit Stretch(PtyTerminal& t)
      : t_(t),
        all0_(t.cpuSeconds()),
        main0_(threadCpuSeconds(t.pid(), t.pid())),
        wakes0_(contextSwitches(t.pid())),
        t0_(Clock::now()) {}
  IdleFigures end() const {
    IdleFigures f;
    f.wakes = contextSwitches(t_.pid()) - wakes0_;
    const auto t1 = Clock::now();
    f.seconds = duration<double>(t1 - t0_).count();
    f.cpuPercent = 100.0 * (t_.cpuSeconds() - all0_) / f.seconds;
    f.mainPercent = 100.0 * (threadCpuSeconds(t_.pid(), t_.pid()) - main0_) / f.seconds;
    f.bytes = t_.bytesReceivedBetween(t0_, t1);
    f.bytesPerSecond = static_cast<double>(f.bytes) / f.seconds;
    return f;
  }

 private:
  PtyTerminal& t_;
  double all0_, main0_;
  long wakes0_;
  Clock::time_point t0_;
};

// The idle figures of the program on `t` from now for `seconds`, its output pumped meanwhile.
IdleFigures idleFor(PtyTerminal& t, double seconds) {
  const Stretch stretch(t);
  t.pumpFor(std::chrono::duration_cast<milliseconds>(duration<double>(seconds)));
  return stretch.end();
}

// The most CPU a screen may use while it waits, in % of a core, whole program: those that wait
// for a key, polling or not, and the quiz's question, whose count runs.
constexpr double kWaitGoal = 0.02, kCountGoal = 0.05;

// "12 in 5.0 s (2.4 / s); CPU 0.010 % / 0.010 %": the wakes, then the CPU of the whole program
// and of its main thread.
std::string wakesAndCpu(const IdleFigures& f) {
  return std::to_string(f.wakes) + " in " + fixed(f.seconds, 1) + " s (" +
         fixed(static_cast<double>(f.wakes) / f.seconds, 1) + " / s); CPU " +
         fixed(f.cpuPercent, 3) + " % / " + fixed(f.mainPercent, 3) + " %";
}

// A waiting screen's two rows, both counts: its wakes, none (its CPU beside them), and its
// output, none.
void addIdle(Table& table, const std::string& screen, const IdleFigures& f) {
  table.add("wakes, " + screen + "; CPU (whole program / screen thread)", wakesAndCpu(f),
            "0 (CPU ≤ " + fixed(kWaitGoal, 2) + " %)", f.wakes == 0);
  table.add("output, " + screen, fixed(f.bytesPerSecond, 1) + " bytes/s", "0", f.bytes == 0);
}

// ---- The run

struct Program {
  std::string path;
  std::vector<std::string> env;
};

// How to start the program, with `args` after its name.
SpawnOptions programSpawn(const Program& p, std::vector<std::string> args = {}) {
  SpawnOptions o;
  o.argv = {p.path};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = p.env;
  return o;
}

// Throws, with the screen, unless `ok`: the program did not reach `what`.
void require(PtyTerminal& t, bool ok, const std::string& what) {
  if (!ok)
    throw std::runtime_error("the program did not reach " + what + "; screen:\n" + t.screenText());
}

// Waits up to 10 s for the conditions `conds` ('|' between them) to hold in turn.
void reach(PtyTerminal& t, const std::string& conds, const std::string& what) {
  require(t, waitUntil(t, parseConditions(conds), std::chrono::seconds(10)), what);
}

constexpr const char* kIntroReady = "text:24:50:Από";
constexpr const char* kNameReady = "text:5:20:Πως σε λένε";
constexpr const char* kMenuReady = "text:7:30:Τι θέλεις|text:21:30:Διάλεξε";
constexpr const char* kTableReady = "text:1:20:Π Ι Ν Α Κ Α Σ|text:24:65: 10 x 10 = 100";
constexpr const char* kLadderReady = "text:22:62:Esc   Πίσω";
constexpr const char* kQuizReady = "text:12:15:Πόσο κάνει";

std::string fixedMs(double v) { return fixed(v, 1) + " ms"; }

// The median and worst of set.runs starts of `o`, each timed from the spawn to the output that
// made `conds` hold.
std::pair<double, double> startTimes(const SpawnOptions& o, const std::string& conds,
                                     const std::string& what, const Settings& set) {
  std::vector<double> times;
  for (int i = 0; i < set.runs; ++i) {
    PtyTerminal t;
    t.spawn(o);
    reach(t, conds, what);
    times.push_back(ms(t.lastOutputAt() - t.spawnedAt()));
  }
  std::sort(times.begin(), times.end());
  return {percentile(times, 50), times.back()};
}

// The first frame is the rain, the band and the first letter of the title, drawn before the
// first pause; it is complete once the burst that brought the letter has ended (the next letter
// follows two ticks later). Median and worst of at least 20 starts, sound on, beside the floor
// measured in the same way: the program's --version (loaded, linked, started, a line written)
// and an empty C program's line (`empty`, next to ptybench).
void measureStartupFrame(Table& table, const Program& p, const std::string& empty, Settings set) {
  set.runs = std::max(set.runs, 20);
  const std::string runs = " (median of " + std::to_string(set.runs) + ")";
  const auto [median, worst] =
      startTimes(programSpawn(p), "text:12:23:Π|quiet:40", "the first intro frame", set);
  table.add("start-up to the first complete intro frame, sound on" + runs,
            fixedMs(median) + " (worst " + fixedMs(worst) + ")", "≤ 4 ms", median <= 4);
  const auto version =
      startTimes(programSpawn(p, {"--version"}), "text:1:1:propaideia", "the version line", set);
  table.add("start-up to the line of --version" + runs, fixedMs(version.first), "", std::nullopt);
  SpawnOptions bare;
  bare.argv = {empty};
  const auto floor = startTimes(bare, "text:1:1:empty", "the empty program's line", set);
  table.add("start-up to the line of an empty C program" + runs, fixedMs(floor.first), "",
            std::nullopt);
}

// Key-to-echo in the name field against ref_echo's, 40 keys each.
void measureNameEcho(Table& table, const Program& p, const std::string& reference,
                     const Settings& set) {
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
  table.add("key-to-echo, ref_echo (median, p90 of 40)",
            fixed(b, 3) + " ms, " + theirs[1].value + " ms", "", std::nullopt);
  table.add("key-to-echo, name field / ref_echo", fixed(a / b, 2) + " ×", "≤ 1.5 ×", a <= 1.5 * b);
}

// The screens that wait for the player, in the order the tour meets them: the keys typed on the
// screen before to get there, what shows it is drawn, and the name of its idle figures. A
// screen without a name is passed through, not measured.
struct Wait {
  const char* keys;    // "" for the first
  const char* ready;   // conditions, '|' between them
  const char* what;    // for the error when it is not reached
  const char* screen;  // the name of its figures, or nullptr
};
constexpr Wait kWaits[] = {
    {"", kIntroReady, "the intro's wait", "intro wait"},
    {"x", kNameReady, "the name entry", "name entry (pollKey loop)"},
    {"BENCH\r", kMenuReady, "the menu", "menu (waiting for a key)"},
    {"1", kTableReady, "the table", "table (waiting for a key)"},
    {"x", kMenuReady, "the menu after the table", nullptr},
    {"2", kLadderReady, "the ladder", "ladder (pollKey loop)"},
};

// The ladder's moves, one each way from the start position and back: the ladder right and
// left, the ruler down and up, with the cells the model's own screen changes.
struct Move {
  const char* name;
  Key key;
  int modelCells;
};
constexpr Move kMoves[] = {{"Right", Key::Right, 175},
                           {"Left", Key::Left, 175},
                           {"Down", Key::Down, 173},
                           {"Up", Key::Up, 173}};

// Writes the bytes a move sent and the screen after it to stderr, escapes made visible.
void dumpMove(const PtyTerminal& t, const Move& m, std::size_t from) {
  std::string vis;
  for (char ch : t.rawOutput().substr(from))
    vis += ch == '\x1b' ? std::string("\\e") : std::string(1, ch);
  std::fprintf(stderr, "%s: %s\n%s\n", m.name, vis.c_str(), t.screenText().c_str());
}

// ---- The quiz's count

// The count's step: 18 clock ticks.
const double kCountStep = 18 * 65536.0 / 1193182.0 * 1000.0;

// What a question's count did while it was watched: when its text on row 8 changed (as read),
// and whether each change took it down by one.
struct CountSeen {
  std::vector<Clock::time_point> changes;
  bool byOnes = true;
};

// Watches the count of the question on `t` for eleven changes (ten steps), 14 s at the most;
// `first` is called at the first change.
CountSeen watchCount(PtyTerminal& t, const std::function<void()>& first = {}) {
  const auto countText = [&] { return t.rowText(8, 15, 22); };
  const auto number = [](const std::string& text) {
    const std::size_t at = text.find_first_of("0123456789");
    return at == std::string::npos ? -1
                                   : static_cast<int>(std::strtol(text.c_str() + at, nullptr, 10));
  };
  CountSeen seen;
  std::string shown = countText();
  const auto q0 = Clock::now();
  while (seen.changes.size() < 11 && Clock::now() - q0 < std::chrono::seconds(14)) {
    if (!t.pump(milliseconds(100))) continue;
    if (countText() == shown) continue;
    if (!seen.changes.empty() && number(countText()) != number(shown) - 1) seen.byOnes = false;
    shown = countText();
    seen.changes.push_back(t.lastOutputAt());
    if (seen.changes.size() == 1 && first) first();
  }
  return seen;
}

// The intervals between the count's changes: their number, mean, spread and worst, in ms.
struct CountStep {
  std::size_t intervals = 0;
  double mean = 0, spread = 0, worst = 0;
};
CountStep stepOf(const CountSeen& seen) {
  CountStep step;
  std::vector<double> v;
  for (std::size_t i = 1; i < seen.changes.size(); ++i)
    v.push_back(ms(seen.changes[i] - seen.changes[i - 1]));
  step.intervals = v.size();
  if (v.empty()) return step;
  for (double x : v) step.mean += x;
  step.mean /= static_cast<double>(v.size());
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  step.spread = *hi - *lo;
  step.worst = std::max(std::abs(*hi - kCountStep), std::abs(*lo - kCountStep));
  return step;
}

// The quiz's count on two CPUs of their own, first with nothing else on them, then with both
// kept busy beside it by threads that only spin: its step must hold either way. The program and
// the spinners are pinned to the two CPUs; the harness that times the count is not, where the
// machine has more.
void measureCountUnderLoad(Table& table, const Program& p) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  sched_getaffinity(0, sizeof mine, &mine);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &mine)) cpus.push_back(c);
  cpu_set_t two;
  CPU_ZERO(&two);
  for (std::size_t k = cpus.size() >= 2 ? cpus.size() - 2 : 0; k < cpus.size(); ++k)
    CPU_SET(cpus[k], &two);
  const std::string which =
      cpus.size() >= 2 ? std::to_string(cpus[cpus.size() - 2]) + "," + std::to_string(cpus.back())
                       : std::to_string(cpus.back());
  for (const bool busy : {false, true}) {
    // What is started while this thread is pinned (the spinners, the program) stays pinned.
    sched_setaffinity(0, sizeof two, &two);
    std::optional<Busy> spinning;
    if (busy) spinning.emplace(2);
    PtyTerminal t;
    t.spawn(programSpawn(p));
    sched_setaffinity(0, sizeof mine, &mine);
    reach(t, kIntroReady, "the intro's wait");
    t.send("x");
    reach(t, kNameReady, "the name entry");
    t.send("BENCH\r");
    reach(t, kMenuReady, "the menu");
    t.send("3");
    reach(t, kQuizReady, "the quiz question");
    const CountSeen seen = watchCount(t);
    const CountStep step = stepOf(seen);
    const std::string what = std::string("quiz count on CPUs ") + which +
                             (busy ? ", both busy beside it" : ", idle") + " (mean, spread, " +
                             "worst off the step, of " + std::to_string(step.intervals) + ")";
    if (step.intervals < 2) {
      table.add(what, "too few changes seen", fixed(kCountStep, 2) + " ms", false);
      continue;
    }
    table.add(what,
              fixed(step.mean, 2) + " ms, " + fixed(step.spread, 2) + " ms, " +
                  fixed(step.worst, 2) + " ms" + (seen.byOnes ? "; by ones" : "; a step skipped"),
              fixed(kCountStep, 2) + " ± 1 ms, ≤ 2 ms, ≤ 2 ms; by ones",
              seen.byOnes && std::abs(step.mean - kCountStep) <= 1.0 && step.spread <= 2.0 &&
                  step.worst <= 2.0);
    t.sendSignal(SIGKILL);
  }
}

// The whole path in one run: each waiting screen's idle figures, the ladder's moves and Esc,
// the countdown, and the peak memory through to the farewell.
void measureTour(Table& table, const Program& p, const Settings& set) {
  PtyTerminal t;
  t.spawn(programSpawn(p));
  auto settle = [&] { t.waitForQuiet(milliseconds(300), std::chrono::seconds(5)); };

  for (const Wait& w : kWaits) {
    if (*w.keys) t.send(w.keys);
    reach(t, w.ready, w.what);
    settle();
    if (w.screen) addIdle(table, w.screen, idleFor(t, set.idleSeconds));
  }

  // Both passes of a move are counted (the key's and the one after it).
  for (const auto& m : kMoves) {
    auto before = allCells(t);
    const std::size_t bytes0 = t.bytesReceived();
    t.sendKey(m.key);
    require(t, t.waitFor([&] { return t.bytesReceived() > bytes0; }, std::chrono::seconds(2)),
            std::string("a ladder move ") + m.name);
    t.waitForQuiet(milliseconds(200), std::chrono::seconds(3));
    const std::size_t bytes = t.bytesReceived() - bytes0;
    const CellChange change = leastBytes(before, allCells(t), t.rows(), t.cols());
    if (std::getenv("PTYBENCH_DUMP")) dumpMove(t, m, bytes0);
    const double ratio =
        static_cast<double>(bytes) / static_cast<double>(std::max(1L, change.floorBytes));
    table.add(std::string("ladder ") + m.name + ": bytes written / least cell by cell",
              std::to_string(bytes) + " B / " + std::to_string(change.floorBytes) +
                  " B = " + fixed(ratio, 2) + " × (" + std::to_string(change.cells) +
                  " cells; model " + std::to_string(m.modelCells) + ")",
              "close to the least", std::nullopt);
  }
  table.note(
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
  table.add(
      "Esc on the ladder to the menu drawn (median, worst of " + std::to_string(set.runs) + ")",
      fixedMs(percentile(esc, 50)) + ", " + fixedMs(esc.back()), "≤ 30 ms", esc.back() <= 30);

  // The quiz: the count runs while the question waits; the count's changes on row 8 time it.
  // Wakes, CPU and output are counted from the first change to the last: one wake a change.
  settle();
  t.send("3");
  reach(t, kQuizReady, "the quiz question");
  std::optional<Stretch> counting;
  const CountSeen count = watchCount(t, [&] { counting.emplace(t); });
  const std::vector<Clock::time_point>& changes = count.changes;
  const IdleFigures quiz = counting ? counting->end() : IdleFigures{};
  const long steps = static_cast<long>(changes.size()) - 1;
  table.note(
      "wakes: context switches of all the program's threads, voluntary and not (a thread that "
      "sleeps until something happens has none). CPU: the whole program, then its main thread "
      "alone (the screen loop and the terminal); the rest is the audio thread, which sleeps "
      "while nothing plays");
  table.add("wakes, quiz question, count running; CPU (whole program / screen thread)",
            wakesAndCpu(quiz) + "; " + std::to_string(steps) + " steps of the count",
            "≤ 1 a step of the count (CPU ≤ " + fixed(kCountGoal, 2) + " %)",
            steps > 0 && quiz.wakes <= steps);
  table.add("output, quiz question (the count, once a second)",
            fixed(quiz.bytesPerSecond, 1) + " bytes/s", "the count only", std::nullopt);
  const CountStep step = stepOf(count);
  if (step.intervals < 2) {
    table.add("countdown interval", "too few changes seen", fixed(kCountStep, 2) + " ms", false);
  } else {
    table.add("countdown interval, mean of " + std::to_string(step.intervals),
              fixed(step.mean, 2) + " ms (" + (step.mean >= kCountStep ? "+" : "") +
                  fixed(step.mean - kCountStep, 2) + ")",
              fixed(kCountStep, 2) + " ± 1 ms", std::abs(step.mean - kCountStep) <= 1.0);
    table.add("countdown interval, spread (max - min)", fixed(step.spread, 2) + " ms", "≤ 2 ms",
              step.spread <= 2.0);
  }

  // Out through the farewell, with its two tunes; the peak memory is read to the end.
  t.send("\r");
  const pid_t pid = t.pid();
  long peak = peakRssKiB(pid);
  t.waitFor([&] { return t.rowText(24).find_first_not_of(' ') != std::string::npos; },
            std::chrono::seconds(5));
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
  table.add("peak RSS, sound on, intro to farewell (VmHWM)",
            fixed(static_cast<double>(peak) / 1024.0, 1) + " MiB", "≤ 6 MiB",
            peak > 0 && peak <= 6 * 1024);
  if (!status || !status->normal(0))
    table.add("the run's exit", status ? "not 0" : "still running", "0 after the farewell", false);
}

// Prints the benchmark table of the program at `programPath`.
int report(const std::string& programPath, const std::string& reference, Settings set) {
  Program p{programPath, {}};
  if (!std::getenv("SDL_AUDIODRIVER")) p.env.push_back("SDL_AUDIODRIVER=dummy");
  std::printf(
      "propaideia on a %dx%d pseudo-terminal (TERM=xterm-256color, sound: %s), %g s idle per "
      "screen\n\n",
      80, 25, std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "dummy",
      set.idleSeconds);
  std::fflush(stdout);
  Table table;
  measureTour(table, p, set);
  measureNameEcho(table, p, reference, set);
  measureStartupFrame(table, p, selfDir() + "/empty", set);
  measureCountUnderLoad(table, p);
  table.print();
  std::printf("\n%d figure%s missed %s goal\n", table.misses(), table.misses() == 1 ? "" : "s",
              table.misses() == 1 ? "its" : "their");
  return 0;
}

// ---- The command line ---------------------------------------------------------------------------

// Prints one measure's rows, each under the name of what was run.
void printTable(const std::string& who, const std::vector<Row>& rows) {
  for (const auto& r : rows)
    std::printf("%-12s  %-26s %12s  %-12s %s\n", who.c_str(), r.measure.c_str(), r.value.c_str(),
                r.unit.c_str(), r.detail.c_str());
}

// Says what is wrong with the command line, and how it goes, then exits with 2.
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
      auto found =
          std::find_if(all.begin(), all.end(), [&](auto& sc) { return sc.name == *scenarioName; });
      if (found == all.end()) usage("no scenario '" + *scenarioName + "'");
      s = *found;
    } else {
      if (s.command.empty()) usage("no command after --");
      if (!readyGiven) s.ready.push_back(parseCondition("quiet:200"));
    }
    if (measures.empty()) usage("no measure given");
    if (set.count < 1 || set.runs < 1 || set.idleSeconds <= 0)
      usage("counts and times must be positive");

    std::string commandLine;
    for (const auto& w : s.command) commandLine += (commandLine.empty() ? "" : " ") + w;
    std::printf("command: %s  (%dx%d, TERM=%s)\n", commandLine.c_str(), s.cols, s.rows,
                s.term.c_str());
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
