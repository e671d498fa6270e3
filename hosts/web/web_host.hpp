// The browser host: the screen on a canvas, keys from the page, the speaker through WebAudio,
// the clock from performance.now().
//
// The program runs on the page's one thread. It gives the page control back in sleepUntil only,
// through ASYNCIFY: the page's events (keys, taps, timers) run while the program sleeps, and the
// host's calls from the page (keyDown and the test hook) only record or read. Every other host
// call returns at once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "console/host.hpp"
#include "hosts/shared/raster.hpp"
#include "hosts/shared/step_clock.hpp"
#include "hosts/web/key_map.hpp"
#include "hosts/web/mirror_rows.hpp"

namespace pp::web {

class WebHost final : public Host, public Speaker {
 public:
  WebHost();

  // ---- Host ----------------------------------------------------------------------------------
  void attach(const Screen& screen) override;
  // The page's clock, or while the program catches up after a late wake, the moment it has
  // reached (see sleepUntil).
  Steps now() override { return behind_ ? caught_ : clock_.now(); }
  void collect(Input& in, bool keysWanted) override;
  void sleepUntil(Steps deadline, bool wakeOnInput) override;

  // ---- Speaker -------------------------------------------------------------------------------
  void schedule(const SpeakerEvent& event) override;

  // ---- The games -----------------------------------------------------------------------------
  // A game starts: keys are the program's from now on, none left from before.
  void startGame();
  // The game ended with `status`: the last screen stays (blinking on) until the page's button
  // asks for a new game; keys meanwhile are the page's.
  void awaitNewGame(int status);

  // ---- From the page -------------------------------------------------------------------------
  // A key from the keyboard, the hidden text field or an on-screen key; whether the program
  // took it (the page then keeps the browser from acting on it too).
  bool keyDown(const BrowserKey& key);

  // ---- The text mirror (mirror.js) -----------------------------------------------------------
  // The rows 1 to 24 whose characters changed since the page's mirror last read them, bit r-1
  // for row r; from now on they count as read.
  std::uint32_t takeChangedRows();
  // The mirror is made anew: every row counts as changed at its next look.
  void forgetRows() { mirrored_.forget(); }

  // ---- The test hook -------------------------------------------------------------------------
  const Screen* screen() const { return screen_; }
  // The phase of the frame on the canvas, and that frame drawn afresh from the screen alone.
  raster::Phase shownPhase() const { return shown_; }
  std::span<const std::uint32_t> reference();

 private:
  // Paints the cells that changed since the last frame and hands their region to the page.
  void present(std::uint64_t monoNs);
  // Sleeps in the page until `untilNs` (0: no deadline) or a wake of the page; why it woke.
  int pageWait(std::uint64_t untilNs, bool wakeOnInput);
  // The next moment the screen's looks change by themselves (a blink or cursor edge), or 0.
  std::uint64_t nextEdge(std::uint64_t monoNs) const;

  StepClock clock_;
  const Screen* screen_ = nullptr;
  std::vector<std::uint32_t> frame_;
  std::vector<std::uint32_t> reference_;
  raster::Painter painter_;
  raster::Phase shown_;
  MirrorRows mirrored_;
  Input pending_;
  bool playing_ = false;
  // Catching up: woken long after a deadline (a tab out of sight, whose timers the browser
  // stopped or slowed), the program lives through the time it missed from that deadline on,
  // sleep by sleep and at once, so that it sees every tick its clock counts; `caught_` is the
  // moment it has reached.
  bool behind_ = false;
  Steps caught_ = 0;
};

// The page's one host, which the page's calls (page_calls.cpp) reach.
WebHost& pageHost();

}  // namespace pp::web
