// What the terminal and the window host share: the clock, the input that waits for the program
// (keys and the break request, the break signals included), and the pace at which the program's
// frequent collect calls read the platform and present the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "console/host.hpp"
#include "hosts/shared/key_event.hpp"
#include "hosts/shared/step_clock.hpp"

namespace pp::desktop {

class DesktopHost : public Host {
 public:
  Steps now() final { return clock_.now(); }

  // Reads the platform when keys are wanted, else at most every 2 ms (the break key still
  // comes within a tick); hands over what waits; presents when the last present is 10 ms old,
  // or at once when presentDue says so. Nothing once the host is closed.
  void collect(Input& in, bool keysWanted) final;

  // Runs `then` once, when the program first waits with its first frame presented: for work that
  // would otherwise hold that frame up (the sound device's opening).
  void afterFirstFrame(std::function<void()> then) { afterFirstFrame_ = std::move(then); }

 protected:
  explicit DesktopHost(const StepClock& clock)
      : clock_(clock), lastRead_(clock_.monoNs()), lastPresent_(lastRead_) {}

  // Moves what the platform has delivered into pending(): keys, the break key.
  virtual void read() = 0;
  // Brings what the player sees up to date with the screen.
  virtual void present() = 0;
  // Whether the next collect must present even before 10 ms have passed (a resize waits).
  virtual bool presentDue() { return false; }

  // read() and present(), with the moments the pace counts from.
  void readNow();
  void presentNow();
  // Called by the host's sleep once it has presented: runs what waits for the first frame.
  void firstFrameShown() {
    if (afterFirstFrame_) std::exchange(afterFirstFrame_, nullptr)();
  }

  // A key or the break key into the pending input; false for any other event, which is the
  // host's own (a resize, the full screen toggle).
  bool take(const KeyEvent& event) { return pp::take(pending_, event); }
  Input& pending() { return pending_; }
  // A key or the break request waits for the program (a break signal included).
  bool inputWaiting() const;

  const StepClock& clock() const { return clock_; }
  bool open_ = false;

 private:
  StepClock clock_;
  Input pending_;
  std::uint64_t lastRead_;
  std::uint64_t lastPresent_;
  std::function<void()> afterFirstFrame_;  // empty once it has run
};

}  // namespace pp::desktop
