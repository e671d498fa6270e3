// What the window's figures share: the program started in its window, the monotonic clock it
// draws its blink by, the edges of that blink, and the frames that reach the X server for its
// window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xsession/x_session.hpp"

// Xlib's connection, declared as Xlib does, so that its macros stay out of this header.
typedef struct _XDisplay Display;

namespace pp::bench {

// `program` started on `x` in its window at `scale`, muted (its speaker's audio thread has
// figures of its own), with `env` added to the environment the harness gives it.
xtest::Child startMuted(const xtest::XServer& x, const std::string& program, int scale,
                        const std::vector<std::string>& env = {});

// ---- The clock ----------------------------------------------------------------------------------

// The monotonic clock, the program's own, in nanoseconds and in milliseconds.
std::int64_t monoNs();
inline double monoMs() { return static_cast<double>(monoNs()) / 1e6; }

// The moments in (fromNs, toNs] that `next` gives one after the other, each the first after the
// one before (0: none more), counted.
long edgesBetween(const std::function<std::int64_t(std::int64_t)>& next, std::int64_t fromNs,
                  std::int64_t toNs);

// ---- Frames at the X server ---------------------------------------------------------------------

// The damage to one window, through a connection of our own to its display: each report of
// damage, taken at once, is one frame presented.
class DamageWatch {
 public:
  DamageWatch(const std::string& display, const std::string& window);
  ~DamageWatch();
  DamageWatch(const DamageWatch&) = delete;
  DamageWatch& operator=(const DamageWatch&) = delete;
  bool ok() const { return damage_ != 0; }

  // Waits up to `timeoutMs` for new damage to the window; true when some came.
  bool waitDamage(double timeoutMs) { return watch(monoNs() + toNs(timeoutMs), true) > 0; }
  // The frames presented from now until `endNs` (monotonic).
  long countUntil(std::int64_t endNs) { return watch(endNs, false); }
  // Forgets the damage so far, as seen once nothing has changed for `quietMs`.
  void settle(double quietMs = 100) {
    while (waitDamage(quietMs)) {
    }
  }

 protected:
  Display* connection() const { return d_; }

 private:
  static std::int64_t toNs(double ms) { return static_cast<std::int64_t>(ms * 1e6); }
  // The reports of damage until `endNs`, or up to the first with `first`.
  long watch(std::int64_t endNs, bool first);

  Display* d_ = nullptr;
  unsigned long damage_ = 0;  // XDamage's Damage, an XID
  int damageEvent_ = 0;
};

// The first frame of a window still to come: from a connection of our own to `display`, the first
// window mapped on it (a child of the root: no window manager) and the first damage to that
// window, which is SDL's first present. Made before the program starts.
class FirstFrameWatch {
 public:
  explicit FirstFrameWatch(const std::string& display);
  ~FirstFrameWatch();
  FirstFrameWatch(const FirstFrameWatch&) = delete;
  FirstFrameWatch& operator=(const FirstFrameWatch&) = delete;
  bool ok() const { return ok_; }

  // The moment (monotonic ms) the first frame reached the server; 0 when none came within
  // `timeoutMs`.
  double wait(double timeoutMs);

 private:
  Display* d_ = nullptr;
  bool ok_ = false;
  int damageEvent_ = 0;
};

}  // namespace pp::bench
