// The window's figures, under Xvfb: the time to its first frame, the whole program's CPU on each
// kind of screen, the cost of a full redraw and of a one-cell change, the key-to-present latency
// and the peak memory.
//
//   build/bench/window_bench [--program PATH] [--seconds S] [--soak-minutes M]   (or: bench/run)
//
// The program runs muted (its speaker's audio thread has figures of its own), in a window on a
// private Xvfb of 1920 x 1080, at scale 1 and at scale 2, with the renderer it chooses itself (on
// an X server with no way to a GPU, as Xvfb: SDL's software renderer). Keys are sent through
// XTEST, as a keyboard's are; a frame counts as presented when the X server reports damage to
// the window (XDAMAGE), which is where the display takes it.
#include <dirent.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/lib/measures.hpp"
#include "bench/lib/proc.hpp"
#include "bench/lib/table.hpp"
#include "bench/window_soak.hpp"
#include "bench/window_watch.hpp"
#include "hosts/shared/raster.hpp"
#include "hosts/window/window_host.hpp"
#include "xsession/watch.hpp"

// Xlib last: its macros (KeyPress, None...) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef KeyPress

namespace pp::bench {
namespace {

using xtest::Child;
using xtest::kToMenu;
using xtest::kToName;
using xtest::shows;
using xtest::walkNameToMenu;
using xtest::walkToName;
using xtest::Window;
using xtest::XServer;
using xtest::operator+;

// ---- Measuring ----------------------------------------------------------------------------------

// CPU seconds of every thread of a process, summed.
double processCpuSeconds(pid_t pid) {
  double total = 0;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.')
        total += threadCpuSeconds(pid, static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10)));
    closedir(d);
  }
  return total;
}

// What the window does by itself while nothing is typed: its wakes (context switches of all its
// threads) against the edges of its blink or its cursor that it has to draw, and its CPU.
struct Idle {
  long wakes = 0, edges = 0;
  double seconds = 0, cpuPercent = 0;
};

// What changes by itself on the screen being measured: nothing, the characters' blink, or the
// cursor (whose edges include the blink's).
enum class Edges { kNone, kBlink, kCursor };

// The first edge of `kind` after a moment of the monotonic clock, the program's own (0: none).
std::function<std::int64_t(std::int64_t)> nextEdge(Edges kind) {
  switch (kind) {
    case Edges::kBlink: return raster::nextBlinkEdge;
    case Edges::kCursor: return raster::nextCursorEdge;
    case Edges::kNone: break;
  }
  return [](std::int64_t) -> std::int64_t { return 0; };
}

// Sleeps until `ms` of the monotonic clock.
void sleepUntilMs(double ms) {
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms - monoMs()));
}

// The idle figures of the process over about `seconds`, once the passes that follow the last
// key are over. Where the window draws edges, the stretch starts and ends half way between two,
// so that each edge in it has had its wake and its frame in it however late the frame reached
// the X server (20 ms after the edge was once too little on a loaded machine: one wake more).
Idle idleFor(pid_t pid, double seconds, Edges kind) {
  const auto afterEdge = [&](double ms) {
    const auto next = nextEdge(kind);
    if (kind == Edges::kNone) return ms;
    const std::int64_t edge = next(static_cast<std::int64_t>(ms * 1e6));
    return (static_cast<double>(edge) + static_cast<double>(next(edge) - edge) / 2) / 1e6;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  sleepUntilMs(afterEdge(monoMs()));
  const double cpu0 = processCpuSeconds(pid);
  const long wakes0 = contextSwitches(pid);
  const double t0 = monoMs();
  sleepUntilMs(afterEdge(t0 + seconds * 1000));
  Idle f;
  f.wakes = contextSwitches(pid) - wakes0;
  const double t1 = monoMs();
  f.seconds = (t1 - t0) / 1000;
  f.cpuPercent = (processCpuSeconds(pid) - cpu0) / f.seconds * 100;
  f.edges = edgesBetween(nextEdge(kind), static_cast<std::int64_t>(t0 * 1e6),
                         static_cast<std::int64_t>(t1 * 1e6));
  return f;
}

// "12 in 10.0 s (1.2 / s), 44 blink edges; CPU 0.010 %".
std::string wakesAndCpu(const Idle& f, const char* edgeName = nullptr) {
  std::string text = std::to_string(f.wakes) + " in " + fixed(f.seconds, 1) + " s (" +
                     fixed(static_cast<double>(f.wakes) / f.seconds, 1) + " / s)";
  if (edgeName) text += ", " + std::to_string(f.edges) + " " + edgeName;
  return text + "; CPU " + fixed(f.cpuPercent, 3) + " %";
}

// The CPU goals beside the wakes: the menu redraws its blink, the other screens only a count.
constexpr double kBlinkCpuGoal = 0.1, kQuietCpuGoal = 0.05;
std::string cpuBeside(double goal) { return " (CPU ≤ " + fixed(goal, 2) + " %)"; }

// A screen with nothing to draw by itself: no wakes.
void addQuiet(Table& table, const std::string& screen, const Idle& f) {
  table.add("wakes, " + screen + "; CPU", wakesAndCpu(f), "0" + cpuBeside(kQuietCpuGoal),
            f.wakes == 0);
}

// A screen whose blink or cursor the window draws: at most two wakes an edge, the one that
// wakes the program and the one in which its frame reaches the X server (the software
// renderer waits for the server to take it).
void addEdges(Table& table, const std::string& screen, const Idle& f, const char* edgeName,
              double cpuGoal) {
  table.add("wakes, " + screen + "; CPU", wakesAndCpu(f, edgeName),
            "≤ 2 an edge" + cpuBeside(cpuGoal), f.edges > 0 && f.wakes <= 2 * f.edges);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The nearest-rank percentile `p` (per cent) of unsorted samples, as the terminal's figures.
double percentileOf(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return percentile(v, p);
}

double threadCpuUs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) * 1e-3;
}

// ---- Keys at the X server -----------------------------------------------------------------------

// The damage to the program's window, which tells when a frame has reached the server, and keys
// through XTEST on the same connection.
class Probe : public DamageWatch {
 public:
  Probe(const std::string& display, const std::string& window) : DamageWatch(display, window) {
    int event = 0, error = 0, major = 0, minor = 0;
    xtest_ = DamageWatch::ok() && XTestQueryExtension(connection(), &event, &error, &major, &minor);
  }
  bool ok() const { return xtest_; }  // both extensions there, the window watched

  // Presses and releases a key; returns the moment the press left for the server.
  double press(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(connection(), sym);
    XTestFakeKeyEvent(connection(), code, True, 0);
    XFlush(connection());
    const double t = monoMs();
    XTestFakeKeyEvent(connection(), code, False, 0);
    XFlush(connection());
    return t;
  }

 private:
  bool xtest_ = false;
};

// ---- The program, screen by screen ------------------------------------------------------------

void programFigures(const XServer& x, const std::string& program, int scale, double seconds,
                    Table& table) {
  const std::string at = " (scale " + std::to_string(scale) + ")";
  Child p = startMuted(x, program, scale);
  Window w(x, p.pid());
  w.focus();
  if (!walkToName(w, scale).empty()) {
    table.note("scale " + std::to_string(scale) + ": the name prompt never showed; no figures");
    return;
  }

  // Key to present: a letter typed into the name field, then Backspace, and so on.
  {
    Probe probe(x.display(), w.id());
    if (probe.ok()) {
      std::vector<double> lag;
      probe.settle();
      for (int i = 0; i < 40; ++i) {
        const double sent = probe.press(i % 2 == 0 ? XK_a : XK_BackSpace);
        if (probe.waitDamage(1000)) lag.push_back(monoMs() - sent);
        probe.settle(30);
      }
      table.add("key-to-present, name field" + at + " (median, p90 of " +
                    std::to_string(lag.size()) + ")",
                fixed(median(lag), 3) + " ms, " + fixed(percentileOf(lag, 90), 3) + " ms",
                "≤ 2 ms beyond the display's frame (Xvfb: none)", median(lag) <= 2.0);
    } else {
      table.note("no XTEST or XDAMAGE on the display: no key-to-present figure");
    }
  }

  // The name entry left alone (the keys above leave it empty): nothing blinks, no cursor.
  if (shows(w, xtest::modelScreen(kToName), scale))
    addQuiet(table, "name entry (pollKey loop)" + at, idleFor(p.pid(), seconds / 2, Edges::kNone));

  const Screen menu = xtest::modelScreen(kToMenu);
  if (!walkNameToMenu(w, scale).empty()) {
    table.note("scale " + std::to_string(scale) + ": the menu never showed; no CPU figures");
    return;
  }
  addEdges(table, "menu (blinking \"Διάλεξε\")" + at, idleFor(p.pid(), seconds, Edges::kBlink),
           "blink edges", kBlinkCpuGoal);
  x.tool({"xdotool", "windowunmap", "--sync", w.id()});
  addQuiet(table, "menu, window hidden (nothing drawn)" + at,
           idleFor(p.pid(), seconds / 2, Edges::kNone));
  x.tool({"xdotool", "windowmap", "--sync", w.id()});
  w.focus();

  w.key("1");
  if (shows(w, xtest::modelScreen(kToMenu + std::vector<KeyPress>{keys::ch('1')}), scale))
    addQuiet(table, "the table (nothing blinks)" + at, idleFor(p.pid(), seconds, Edges::kNone));
  w.key("space");
  shows(w, menu, scale);
  w.key("2");
  if (shows(w, xtest::modelScreen(kToMenu + std::vector<KeyPress>{keys::ch('2')}), scale))
    addQuiet(table, "ladder idle (pollKey loop)" + at, idleFor(p.pid(), seconds, Edges::kNone));
  w.key("Escape");
  shows(w, menu, scale);
  const double start = monoMs();
  w.key("3");
  // A question gives 20 seconds; the count runs all the while, a step every 18 clock ticks.
  const double quizSeconds = std::min(seconds, 15.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Idle quiz = idleFor(p.pid(), quizSeconds, Edges::kNone);
  const double stepSeconds = 18 * 65536.0 / 1193182.0;
  const long steps = static_cast<long>(std::ceil(quiz.seconds / stepSeconds));
  table.add("wakes, quiz question, count running" + at + "; CPU",
            wakesAndCpu(quiz) + "; " + std::to_string(steps) + " steps of the count at most",
            "≤ 2 a step of the count" + cpuBeside(kQuietCpuGoal),
            quiz.wakes <= 2 * steps && monoMs() - start < 20000);
  // An empty answer, the score board, Esc back to the menu; then the calculator, whose number
  // entry shows the blinking cursor (twice as fast as the characters blink).
  w.key("Return");
  w.key("Escape");
  if (shows(w, menu, scale)) {
    w.key("4");
    w.type("7");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Idle calc = idleFor(p.pid(), seconds, Edges::kCursor);
    table.add("wakes, calculator entry, cursor blinking" + at + "; CPU",
              wakesAndCpu(calc, "cursor edges"), "", std::nullopt);
  }
  // The goal is the software renderer's at scale 2 (what Xvfb gets); scale 1 is shown beside it.
  const double rss = static_cast<double>(peakRssKiB(p.pid())) / 1024.0;
  if (scale == 2)
    table.add("peak RSS, intro to calculator (VmHWM)" + at, fixed(rss, 1) + " MiB", "≤ 12 MiB",
              rss > 0 && rss <= 12);
  else
    table.add("peak RSS, intro to calculator (VmHWM)" + at, fixed(rss, 1) + " MiB", "",
              std::nullopt);
  w.key("ctrl+backslash");
  p.waitExit();
}

// The peak memory of a start to the intro's credit line with SDL's GL renderer named, which the
// program would not choose here: what a software GL would cost.
void rssWithGl(const XServer& x, const std::string& program, Table& table) {
  Child p = startMuted(x, program, 2, {"SDL_RENDER_DRIVER=opengl"});
  Window w(x, p.pid());
  xtest::waitCells(w, xtest::modelScreen({}), 2, xtest::cellRun(24, 50, 25));
  table.add("peak RSS, to the intro's end, GL forced (SDL_RENDER_DRIVER=opengl, scale 2)",
            fixed(static_cast<double>(peakRssKiB(p.pid())) / 1024.0, 1) + " MiB", "", std::nullopt);
  p.signal(SIGTERM);
  p.waitExit();
}

// From the spawn to the first frame at the X server, at scale 2, muted, median of 10 fresh
// starts; each start's window is closed by the break key's signal once its frame is seen.
void firstFrame(const XServer& x, const std::string& program, Table& table) {
  std::vector<double> times;
  for (int i = 0; i < 10; ++i) {
    FirstFrameWatch watch(x.display());
    if (!watch.ok()) break;
    const double start = monoMs();
    Child p = startMuted(x, program, 2);
    const double at = watch.wait(10000);
    if (at > 0) times.push_back(at - start);
    p.signal(SIGTERM);
    p.waitExit();
  }
  if (times.empty()) {
    table.add("start-up to the window's first frame (scale 2)", "no frame seen", "≤ 30 ms", false);
    return;
  }
  const double m = percentileOf(times, 50);
  table.add("start-up to the window's first frame (scale 2, median of " +
                std::to_string(times.size()) + ")",
            fixed(m, 1) + " ms (worst " + fixed(percentileOf(times, 100), 1) + " ms)", "≤ 30 ms",
            m <= 30);
}

// ---- Redraw costs, in this process ------------------------------------------------------------

void redrawFigures(const XServer& x, int scale, Table& table) {
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  const StepClock clock;
  std::string error;
  auto host = WindowHost::open(error, clock, WindowOptions{scale, {}});
  if (!host) {
    table.note("the redraw figures: " + error);
    return;
  }
  Screen s;
  host->attach(s);
  host->sleepUntil(0, false);
  const auto measure = [&](const std::function<void(int)>& change) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < 300; ++i) {
      change(i);
      const double w0 = monoMs(), c0 = threadCpuUs();
      host->sleepUntil(0, false);  // presents what changed, then returns: the deadline is past
      cpu.push_back(threadCpuUs() - c0);
      wall.push_back((monoMs() - w0) * 1000);
    }
    return std::pair{median(cpu), median(wall)};
  };
  const auto [fullCpu, fullWall] = measure([&](int i) {
    for (std::size_t k = 0; k < s.cells.size(); ++k)
      s.cells[k] = Cell{static_cast<std::uint8_t>(33 + (k + i) % 90),
                        static_cast<std::uint8_t>(i % 2 == 0 ? 0x1E : 0x4F)};
  });
  const auto [oneCpu, oneWall] = measure([&](int i) {
    s.at(12, 40) = Cell{static_cast<std::uint8_t>(i % 2 == 0 ? 'A' : 'B'), 0x1E};
  });
  const std::string at = " (software renderer, scale " + std::to_string(scale) + ")";
  table.add("full-screen redraw and present" + at + ": CPU, wall",
            fixed(fullCpu, 0) + " µs, " + fixed(fullWall, 0) + " µs", "", std::nullopt);
  table.add("one-cell change and present" + at + ": CPU, wall",
            fixed(oneCpu, 0) + " µs, " + fixed(oneWall, 0) + " µs", "", std::nullopt);
  host->restore();
}

int report(const std::string& program, double seconds, double soakMinutes) {
  // A window gone while its damage was still watched is no reason to stop measuring.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // The figures over time take minutes of waiting: measured meanwhile, on a display of their own.
  Table soak;
  std::thread soaking([&] { soakFigures(program, soakMinutes, soak); });
  Table table;
  XServer x(1920, 1080);
  firstFrame(x, program, table);
  for (int scale : {1, 2}) programFigures(x, program, scale, seconds, table);
  rssWithGl(x, program, table);
  for (int scale : {1, 2}) redrawFigures(x, scale, table);
  table.note(
      "wakes: context switches of all the program's threads, voluntary and not; a change "
      "the window draws by itself costs two, its wake and its frame's trip to the X "
      "server. Edges: those of the blink or the cursor in the measured time, from the "
      "monotonic clock the program draws them by. CPU: the whole program, every thread, from the "
      "scheduler's run time; muted, so that no audio thread runs. Wall: until the X "
      "server has the frame (the software renderer waits for it), so it includes the "
      "server's copy.");
  table.print();
  soaking.join();
  std::printf("\nOver time, at scale 1:\n\n");
  soak.print();
  const int misses = table.misses() + soak.misses();
  std::printf("\n%d figures missed their goal\n", misses);
  return misses == 0 ? 0 : 1;
}

}  // namespace
}  // namespace pp::bench

// Reads `text` into `out` where it is a number above 0, and says whether it was.
static bool positive(const char* text, double& out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v > 0)) return false;
  out = v;
  return true;
}

int main(int argc, char** argv) {
  // Two threads talk to X servers, each through connections of its own.
  XInitThreads();
  std::string program = pp::bench::selfDir() + "/../propaideia";
  double seconds = 10, soakMinutes = 10;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--program" && i + 1 < argc) program = argv[++i];
    else if ((a == "--seconds" || a == "--soak-minutes") && i + 1 < argc &&
             positive(argv[i + 1], a == "--seconds" ? seconds : soakMinutes))
      ++i;
    else {
      std::fprintf(stderr,
                   "usage: window_bench [--program PATH] [--seconds S] [--soak-minutes M]\n");
      return 2;
    }
  }
  return pp::bench::report(program, seconds, soakMinutes);
}
