/*
 * Starts the program in its window and counts the frames it presents, as damage reports from the X
 * server. Each watcher opens its own connection and must exist before the frames it is to see.
 * Both then alternate between draining queued events and polling the socket until a deadline on
 * the monotonic clock.
 */
#include "bench/window_watch.hpp"

#include <poll.h>
#include <time.h>

#include "xsession/watch.hpp"

// Xlib last: its macros (KeyPress, None...) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace pp::bench {

xtest::Child startMuted(const xtest::XServer& x, const std::string& program, int scale,
                        const std::vector<std::string>& env) {
  std::vector<std::string> all = xtest::programEnv(x);
  all.insert(all.end(), env.begin(), env.end());
  return xtest::Child({program, "--window", "--mute", "--scale", std::to_string(scale)}, all);
}

std::int64_t monoNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

long edgesBetween(const std::function<std::int64_t(std::int64_t)>& next, std::int64_t fromNs,
                  std::int64_t toNs) {
  long edges = 0;
  // `next` must give a later moment each time, or this never ends. With fromNs 4, toNs 9 and
  // moments 5, 9, 14, it counts 2.
  for (std::int64_t t = next(fromNs); t != 0 && t <= toNs; t = next(t)) ++edges;
  return edges;
}

DamageWatch::DamageWatch(const std::string& display, const std::string& window) {
  d_ = XOpenDisplay(display.c_str());
  int error = 0;
  if (d_ == nullptr || !XDamageQueryExtension(d_, &damageEvent_, &error)) return;
  damage_ = XDamageCreate(d_, static_cast<::Window>(std::stoul(window)), XDamageReportNonEmpty);
  // Waits until the server has handled the request, so drawing after the constructor is reported.
  XSync(d_, False);
}

DamageWatch::~DamageWatch() {
  if (damage_ != 0) XDamageDestroy(d_, damage_);
  if (d_ != nullptr) XCloseDisplay(d_);
}

// Queued events are drained before the deadline is tested, so an `endNs` already past still
// collects what is waiting.
long DamageWatch::watch(std::int64_t endNs, bool first) {
  long reports = 0;
  for (;;) {
    while (XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type == damageEvent_ + XDamageNotify) {
        ++reports;
        // With ReportNonEmpty the server reports again only after the damage has been emptied.
        XDamageSubtract(d_, damage_, None, None);
        XFlush(d_);
        if (first) return reports;
      }
    }
    const std::int64_t left = endNs - monoNs();
    if (left <= 0) return reports;
    pollfd p{ConnectionNumber(d_), POLLIN, 0};
    // Rounded up to whole milliseconds: 400000 ns left polls for 1 ms, where 0 would spin.
    poll(&p, 1, static_cast<int>(left / 1000000) + 1);
  }
}

FirstFrameWatch::FirstFrameWatch(const std::string& display) {
  d_ = XOpenDisplay(display.c_str());
  int error = 0;
  if (d_ == nullptr || !XDamageQueryExtension(d_, &damageEvent_, &error)) return;
  XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
  XSync(d_, False);
  ok_ = true;
}

FirstFrameWatch::~FirstFrameWatch() {
  if (d_ != nullptr) XCloseDisplay(d_);
}

double FirstFrameWatch::wait(double timeoutMs) {
  const std::int64_t endNs = monoNs() + static_cast<std::int64_t>(timeoutMs * 1e6);
  Damage damage = 0;
  for (;;) {
    while (XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
      // Only the first window mapped is followed; later ones leave `damage` as it is.
      if (e.type == MapNotify && damage == 0) {
        damage = XDamageCreate(d_, e.xmap.window, XDamageReportNonEmpty);
        XFlush(d_);
      } else if (damage != 0 && e.type == damageEvent_ + XDamageNotify) {
        const double at = monoMs();
        XDamageDestroy(d_, damage);
        XFlush(d_);
        return at;
      }
    }
    const std::int64_t left = endNs - monoNs();
    if (left <= 0) return 0;
    pollfd p{ConnectionNumber(d_), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left / 1000000) + 1);
  }
}

}  // namespace pp::bench
