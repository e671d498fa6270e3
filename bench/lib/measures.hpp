// ptybench's measures of any terminal program: start-up to a ready state, CPU and output while
// nothing is typed, and key-to-echo latency, each on a scenario that leads to the screen measured.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "bench/lib/conditions.hpp"
#include "pty/pty_terminal.hpp"

namespace pp::bench {

// ---- What is run --------------------------------------------------------------------------------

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

// ref_echo at `path`, ready once it has said so, echoing a and b on row 3.
Scenario refEcho(const std::string& path);
// The known scenarios, by name. Each screen measured gets one: its command, how to reach the
// screen, and the keys and region of the echo probe.
std::vector<Scenario> scenarios();
// Starts the scenario's command and brings it to the screen measured. Throws on a timeout.
void start(e2e::PtyTerminal& t, const Scenario& s);

// ---- Figures ------------------------------------------------------------------------------------

// A duration in milliseconds.
double ms(e2e::Clock::duration d);
// Nearest-rank percentile of a sorted list; 0 for an empty one.
double percentile(const std::vector<double>& sorted, double p);
// `v` with `digits` decimals.
std::string fixed(double v, int digits);

// ---- Measures -----------------------------------------------------------------------------------

struct Row {
  std::string measure, value, unit, detail;
};

// Time from the spawn to the ready state, median and worst of set.runs runs.
std::vector<Row> measureStartup(const Scenario& s, const Settings& set);
// CPU % of one core and bytes written per second for set.idleSeconds after the screen is reached.
std::vector<Row> measureIdle(const Scenario& s, const Settings& set);
// From the write of a key to the first output after which the watched region differs: median,
// p90 and worst over set.count keys (one row, value "-", when no key was echoed).
std::vector<Row> measureEcho(const Scenario& s, const Settings& set);

}  // namespace pp::bench
