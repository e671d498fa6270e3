// The scenarios and the measures of the command-line ptybench.
#include "bench/lib/measures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "bench/lib/proc.hpp"

namespace pp::bench {

using namespace pp::e2e;
using std::chrono::duration;

// ---- What is run --------------------------------------------------------------------------------

Scenario refEcho(const std::string& path) {
  Scenario s;
  s.name = "ref_echo";
  s.command = {path};
  s.ready = {parseCondition("text:1:1:ref_echo ready")};
  // measureEcho sends these in turn and counts a key only when the watched region changes; one key
  // repeated could leave a row that shows the last key looking the same.
  s.keys = parseKeys("a,b");
  s.watch = parseRegion("3");
  return s;
}

std::vector<Scenario> scenarios() {
  // The program is looked for in the directory of the running executable, or in the current one
  // when that cannot be found.
  Scenario ref = refEcho(selfDir() + "/ref_echo");
  ref.name = "ref-echo";
  return {ref};
}

void start(PtyTerminal& t, const Scenario& s) {
  SpawnOptions o;
  o.argv = s.command;
  o.env = s.env;
  o.rows = s.rows;
  o.cols = s.cols;
  o.term = s.term;
  t.spawn(o);
  // The 10 s apply to this wait and again to each step's wait, not to the whole start.
  if (!waitUntil(t, s.ready, std::chrono::seconds(10)))
    throw std::runtime_error(s.name + ": not ready within 10 s; screen:\n" + t.screenText());
  for (const auto& step : s.steps) {
    // A step without keys only waits. The keys of one step are sent without a pause between them;
    // waiting for the screen between two keys takes two steps.
    if (step.send)
      for (const auto& k : *step.send) sendKeyToken(t, k);
    if (!waitUntil(t, step.wait, std::chrono::seconds(10)))
      throw std::runtime_error(s.name + ": a step's condition did not hold within 10 s; screen:\n" +
                               t.screenText());
  }
}

// ---- Figures ------------------------------------------------------------------------------------

double ms(Clock::duration d) { return duration<double, std::milli>(d).count(); }

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  // The rank counts from 1: the median of 5 values has rank ceil(2.5) = 3, index 2, and their p90
  // has rank 5, the worst. The clamps keep the index inside the list for a p of 0 or above 100.
  auto rank = static_cast<std::size_t>(
      std::max(1.0, std::ceil(p / 100.0 * static_cast<double>(sorted.size()))));
  return sorted[std::min(rank, sorted.size()) - 1];
}

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// ---- Measures -----------------------------------------------------------------------------------

std::vector<Row> measureStartup(const Scenario& s, const Settings& set) {
  std::vector<double> times;
  for (int i = 0; i < set.runs; ++i) {
    // A new terminal for each run, so that no screen or timestamp carries over from the one
    // before.
    PtyTerminal t;
    start(t, s);
    times.push_back(ms(t.lastOutputAt() - t.spawnedAt()));  // the output that made it ready
  }
  // Sorting serves both rows: percentile expects it, and the last value is then the worst.
  // set.runs must be at least 1, as back() needs an element.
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
  // The rates are divided by the time that really passed, not by the time asked for. CPU time of
  // 0.01 s over 5 s gives 0.2 %.
  double seconds = duration<double>(t1 - t0).count();
  double bytes = static_cast<double>(t.bytesReceivedBetween(t0, t1));
  // A program that has ended uses no CPU and would look perfectly idle, so the detail says when
  // that happened.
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
    // Lets the output of the previous key settle, so that it is not taken for the echo of the
    // next. The result is ignored: a program that is never quiet is still measured, after 2 s.
    t.waitForQuiet(milliseconds(set.gapMs), std::chrono::seconds(2));
    std::string before = snapshot(t, s.watch);
    // The keys are used round and round, so a scenario measured here needs at least one: the
    // remainder by zero is undefined.
    sendKeyToken(t, s.keys[static_cast<std::size_t>(i) % s.keys.size()]);
    // The latency comes from the terminal's own timestamps, which keeps the time spent comparing
    // snapshots out of it.
    if (t.waitFor([&] { return snapshot(t, s.watch) != before; }, std::chrono::seconds(2)))
      lat.push_back(ms(t.lastOutputAt() - t.lastSendAt()));
    else ++missed;
  }
  std::sort(lat.begin(), lat.end());
  std::string detail = std::to_string(lat.size()) + " keys" +
                       (missed ? ", " + std::to_string(missed) + " without a change in 2 s" : "");
  // Without this return, back() below would read from an empty list. Missed keys appear only in
  // the detail and do not enter the percentiles.
  if (lat.empty()) return {{"key-to-echo", "-", "ms", detail}};
  return {{"key-to-echo, median", fixed(percentile(lat, 50), 3), "ms", detail},
          {"key-to-echo, p90", fixed(percentile(lat, 90), 3), "ms", ""},
          {"key-to-echo, worst", fixed(lat.back(), 3), "ms", ""}};
}

}  // namespace pp::bench
