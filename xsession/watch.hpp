// The program's window watched: its environment on a display, the waits until its captures show
// a screen of the model, and the walk from the intro to the menu, for the tests and the bench.
// A window is anything with key(), type() and capture(): one on X (x_session.hpp) or on a
// Wayland compositor (weston_session.hpp).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "xsession/frames.hpp"
#include "xsession/x_session.hpp"

namespace pp::xtest {

// What the program needs on `x`: its display, and sound on a device that plays nothing, so that
// the tunes and sweeps still take their time.
inline std::vector<std::string> programEnv(const XServer& x) {
  std::vector<std::string> env = x.env();
  env.push_back("SDL_AUDIODRIVER=dummy");
  return env;
}

// ---- Waiting for a screen -----------------------------------------------------------------------

// Waits until a capture of `w` shows `screen` at `scale`, in phase `want` or, without one, in
// any (with the cells `alts` gives as any of its frames); returns the last difference, empty
// when shown.
template <class W>
std::string waitShown(const W& w, const Screen& screen, int scale,
                      std::optional<raster::Phase> want = {},
                      const std::function<Alternatives(raster::Phase)>& alts = {},
                      milliseconds timeout = kWait) {
  std::optional<Image> last;
  const bool shown = waitUntil(
      [&] {
        auto img = w.capture();
        if (!img) return false;
        for (const raster::Phase& ph : allPhases()) {
          if (want && !(*want == ph)) continue;
          if (matches(*img, rgbFrame(screen, ph), scale, alts ? alts(ph) : Alternatives{}))
            return true;
        }
        last = std::move(img);
        return false;
      },
      timeout);
  if (shown) return {};
  if (!last) return "nothing captured";
  // The words, for the last capture only: against the phase asked for, else the first.
  const raster::Phase ph = want ? *want : allPhases().front();
  return difference(*last, rgbFrame(screen, ph), scale, alts ? alts(ph) : Alternatives{});
}

// Whether `w` comes to show `screen` at `scale`, in any phase.
template <class W>
bool shows(const W& w, const Screen& screen, int scale) {
  return waitShown(w, screen, scale).empty();
}

// Waits until the cells `only` of `w` show as in `screen` (any phase); returns the last
// difference, empty when they do.
template <class W>
std::string waitCells(const W& w, const Screen& screen, int scale, const std::vector<int>& only) {
  std::optional<Image> last;
  const bool shown = waitUntil([&] {
    auto img = w.capture();
    if (!img) return false;
    if (matches(*img, rgbFrame(screen, {}), scale, {}, &only)) return true;
    last = std::move(img);
    return false;
  });
  if (shown) return {};
  return last ? difference(*last, rgbFrame(screen, {}), scale, {}, &only) : "nothing captured";
}

// ---- The walk to the menu -----------------------------------------------------------------------

// The model's keys of the walk: any key ends the intro (a space here), then the name and Return.
inline const std::vector<KeyPress> kToName = {keys::ch(' ')};
inline const std::vector<KeyPress> kToMenu =
    kToName + typed("nikos") + std::vector<KeyPress>{keys::kEnter};

// Past the intro's credit line to the empty name prompt, each step waited for; empty when the
// prompt shows, else the step that never came and the last difference.
template <class W>
std::string walkToName(const W& w, int scale) {
  if (const std::string d = waitCells(w, modelScreen({}), scale, cellRun(24, 50, 25)); !d.empty())
    return "the credit line: " + d;
  w.key("space");
  if (const std::string d = waitShown(w, modelScreen(kToName), scale); !d.empty())
    return "the name prompt: " + d;
  return {};
}

// From the empty name prompt to the menu: the name typed and seen, then Return; empty when the
// menu shows, else the step that never came and the last difference.
template <class W>
std::string walkNameToMenu(const W& w, int scale) {
  w.type("nikos");
  if (const std::string d = waitShown(w, modelScreen(kToName + typed("nikos")), scale); !d.empty())
    return "the typed name: " + d;
  w.key("Return");
  if (const std::string d = waitShown(w, modelScreen(kToMenu), scale); !d.empty())
    return "the menu: " + d;
  return {};
}

// From the start to the menu, each step waited for; empty when the menu shows.
template <class W>
std::string walkToMenu(const W& w, int scale) {
  const std::string d = walkToName(w, scale);
  return d.empty() ? walkNameToMenu(w, scale) : d;
}

}  // namespace pp::xtest
