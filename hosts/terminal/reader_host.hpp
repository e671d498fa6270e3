// The host for a screen reader at a terminal (Orca in a terminal window, Speakup or BRLTTY on
// the console, a braille display): in place of the drawn screen, what a sighted player would
// notice on it, written as plain lines of text, one after another, as a reader reads new text
// as it comes, and the typed characters echoed as they are typed. The keys are the terminal's,
// as in the drawn screen; the screen itself is never drawn, so the terminal keeps its own
// screen, cursor and scrollback.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/host.hpp"
#include "hosts/desktop/desktop_host.hpp"
#include "hosts/shared/announcer.hpp"
#include "hosts/shared/step_clock.hpp"
#include "hosts/terminal/reader_keys.hpp"

namespace pp {

class ReaderHost final : public desktop::DesktopHost {
 public:
  // Takes standard input's keys in raw mode (no echo, Ctrl+C an ordinary key). Needs standard
  // input to be a terminal; standard output may be anything. On failure returns nullptr and
  // sets `error` to one line, without having touched the terminal. Its clock is `clock`.
  static std::unique_ptr<ReaderHost> open(std::string& error, const StepClock& clock = StepClock());

  ReaderHost(const ReaderHost&) = delete;
  ReaderHost& operator=(const ReaderHost&) = delete;
  ~ReaderHost() override;

  // Says what waits to be said, and gives the terminal back as it was. Safe to call more than
  // once.
  void restore();

  void attach(const Screen& screen) override { screen_ = &screen; }
  void sleepUntil(Steps deadline, bool wakeOnInput) override;

 private:
  explicit ReaderHost(const StepClock& clock) : DesktopHost(clock) {}

  void read() override;
  void present() override;
  double nowMs() const { return static_cast<double>(clock().monoNs()) / 1e6; }
  void say(const std::vector<std::string>& lines);
  void takeAll(const std::vector<KeyEvent>& events);

  const Screen* screen_ = nullptr;
  Announcer announcer_;
  terminal::ReaderKeys keys_;
  bool inputGone_ = false;
  bool echoed_ = false;  // typed keys echoed since the last line said
};

}  // namespace pp
