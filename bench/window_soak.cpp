#include "bench/window_soak.hpp"

#include <poll.h>
#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "bench/lib/measures.hpp"
#include "bench/lib/proc.hpp"
#include "xsession/frames.hpp"

// Xlib last: its macros (KeyPress, None...) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#undef KeyPress

namespace pp::bench {
namespace {

using xtest::operator+;

std::int64_t monoNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// ---- Frames at the X server ---------------------------------------------------------------------

// Counts the frames that reach the X server for one window: each report of damage to it, taken
// at once, is one present.
class FrameCounter {
 public:
  FrameCounter(const std::string& display, const std::string& window) {
    d_ = XOpenDisplay(display.c_str());
    int error = 0;
    if (d_ == nullptr || !XDamageQueryExtension(d_, &damageEvent_, &error)) return;
    damage_ = XDamageCreate(d_, static_cast<::Window>(std::stoul(window)), XDamageReportNonEmpty);
    XSync(d_, False);
  }
  ~FrameCounter() {
    if (damage_ != 0) XDamageDestroy(d_, damage_);
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  bool ok() const { return damage_ != 0; }

  // The frames presented from now until `endNs` (monotonic).
  long countUntil(std::int64_t endNs) {
    long frames = 0;
    for (;;) {
      while (XPending(d_) > 0) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type == damageEvent_ + XDamageNotify) {
          ++frames;
          XDamageSubtract(d_, damage_, None, None);
          XFlush(d_);
        }
      }
      const std::int64_t left = endNs - monoNs();
      if (left <= 0) return frames;
      pollfd p{ConnectionNumber(d_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(left / 1000000) + 1);
    }
  }

 private:
  Display* d_ = nullptr;
  Damage damage_ = 0;
  int damageEvent_ = 0;
};

// The moments in (fromNs, toNs] at which the picture of `screen` changes by itself.
long edgesBetween(const Screen& screen, std::int64_t fromNs, std::int64_t toNs) {
  long edges = 0;
  for (std::int64_t t = raster::nextChange(screen, fromNs); t != 0 && t <= toNs;
       t = raster::nextChange(screen, t))
    ++edges;
  return edges;
}

bool shows(const xtest::Window& w, const Screen& screen) {
  return xtest::waitUntil([&] {
    const auto img = w.capture();
    return img && xtest::shownPhase(*img, screen, 1).has_value();
  });
}

}  // namespace

void soakFigures(const std::string& program, double minutes, Table& table) {
  const std::vector<KeyPress> menuKeys =
      std::vector<KeyPress>{keys::ch(' ')} + xtest::typed("nikos") +
      std::vector<KeyPress>{keys::kEnter};
  const Screen menu = xtest::modelScreen(menuKeys);
  const Screen ladder = xtest::modelScreen(menuKeys + std::vector<KeyPress>{keys::ch('2')});

  xtest::XServer x(1920, 1080);
  std::vector<std::string> env = x.env();
  env.push_back("SDL_AUDIODRIVER=dummy");
  xtest::Child p({program, "--window", "--mute", "--scale", "1"}, env);
  xtest::Window w(x, p.pid());
  w.focus();
  const std::vector<int> credit = xtest::cellRun(24, 50, 25);
  const auto intro = xtest::rgbFrame(xtest::modelScreen({}), {});
  xtest::waitUntil([&] {
    const auto img = w.capture();
    return img && xtest::difference(*img, intro, 1, {}, &credit).empty();
  });
  w.key("space");
  w.type("nikos");
  w.key("Return");
  FrameCounter frames(x.display(), w.id());
  if (!shows(w, menu) || !frames.ok()) {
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
    stretches.push_back({name, n, edgesBetween(screen, from, monoNs())});
  };
  measure("the menu (\"Διάλεξε\" blinks)", menu);
  w.key("2");
  if (!shows(w, ladder)) {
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
  table.add("memory growth over " + fixed(minutes, 0) +
                " min, menu then ladder, taken on to an hour",
            "peak " + std::to_string(peakAfter - peakBefore) + " KiB (from " +
                fixed(peakBefore / 1024.0, 1) + " MiB), resident " +
                std::to_string(rssAfter - rssBefore) + " KiB → " + fixed(perHour, 2) +
                " MiB an hour",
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
