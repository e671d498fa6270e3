#include "bench/window_soak.hpp"

#include <chrono>
#include <cmath>
#include <thread>

#include "bench/lib/measures.hpp"
#include "bench/lib/proc.hpp"
#include "bench/window_watch.hpp"
#include "hosts/shared/raster.hpp"
#include "xsession/watch.hpp"

namespace pp::bench {

using xtest::operator+;

void soakFigures(const std::string& program, double minutes, Table& table) {
  const Screen menu = xtest::modelScreen(xtest::kToMenu);
  const Screen ladder = xtest::modelScreen(xtest::kToMenu + std::vector<KeyPress>{keys::ch('2')});

  xtest::XServer x(1920, 1080);
  xtest::Child p = startMuted(x, program, 1);
  xtest::Window w(x, p.pid());
  w.focus();
  const bool atMenu = xtest::walkToMenu(w, 1).empty();
  DamageWatch frames(x.display(), w.id());
  if (!atMenu || !frames.ok()) {
    table.note("the window over time: the menu never showed, or no XDAMAGE; no figures");
    return;
  }

  // Half the time on each screen, after a few seconds for the screen to settle.
  const auto half = static_cast<std::int64_t>(minutes * 30 * 1e9);
  const auto settle = [&] { std::this_thread::sleep_for(std::chrono::seconds(3)); };
  struct Stretch {
    const char* name;
    long frames, edges;
  };
  std::vector<Stretch> stretches;
  settle();
  const long peakBefore = peakRssKiB(p.pid()), rssBefore = rssKiB(p.pid());
  const auto measure = [&](const char* name, const Screen& screen) {
    frames.countUntil(monoNs());  // the frames of the way here, not yet read, are not counted
    const std::int64_t from = monoNs();
    const long n = frames.countUntil(from + half);
    const auto next = [&](std::int64_t t) { return raster::nextChange(screen, t); };
    stretches.push_back({name, n, edgesBetween(next, from, monoNs())});
  };
  measure("the menu (\"Διάλεξε\" blinks)", menu);
  w.key("2");
  if (!xtest::shows(w, ladder, 1)) {
    table.note("the window over time: the ladder never showed; no figures");
    return;
  }
  settle();
  measure("the ladder, idle", ladder);
  const long peakAfter = peakRssKiB(p.pid()), rssAfter = rssKiB(p.pid());
  w.key("ctrl+backslash");
  p.waitExit();

  // The peak alone would hide a growth below the peak of the start: the resident set is read
  // too, and the larger growth counts.
  const long grownKiB = std::max(peakAfter - peakBefore, rssAfter - rssBefore);
  const double perHour = static_cast<double>(grownKiB) / 1024.0 * 60.0 / minutes;
  table.add(
      "memory growth over " + fixed(minutes, 0) + " min, menu then ladder, taken on to an hour",
      "peak " + std::to_string(peakAfter - peakBefore) + " KiB (from " +
          fixed(static_cast<double>(peakBefore) / 1024.0, 1) + " MiB), resident " +
          std::to_string(rssAfter - rssBefore) + " KiB → " + fixed(perHour, 2) + " MiB an hour",
      "≤ 0.5 MiB an hour", perHour <= 0.5);
  for (const Stretch& s : stretches) {
    // Each edge is one present; a frame more or less at either end of the stretch.
    const bool met = std::labs(s.frames - s.edges) <= 2;
    table.add("frames presented, " + std::string(s.name) + ", " + fixed(minutes / 2, 1) + " min",
              std::to_string(s.frames) + " for " + std::to_string(s.edges) + " blink edges",
              "one a blink edge, no others", met);
  }
}

}  // namespace pp::bench
