// The virtual host for tests and benchmarks: keys and the break key scripted at virtual times,
// a clock that advances only while the program waits, and, as the program's speaker too, the
// speaker's timeline kept for reading. A whole farewell runs in milliseconds.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "console/host.hpp"
#include "console/keys.hpp"

namespace pp {

// Thrown out of the program when the run should stop: the stop condition holds, the program
// waits for a key that the script will never give, the virtual time limit is passed, or the
// program polls for keys on and on while the virtual time stands still (a loop that never
// sleeps, which would otherwise hang the test).
struct StopRun {
  enum Why { kCondition, kScriptExhausted, kTimeLimit, kSpinning } why;
};

class VirtualHost : public Host, public Speaker {
 public:
  explicit VirtualHost(Steps start = 0) : start_(start), now_(start) {}

  // ---- Script: what arrives when -----------------------------------------------------------
  void pressAt(Steps at, KeyPress key);
  void breakAt(Steps at);
  // Each byte of a code page 737 text as an ordinary key.
  void typeAt(Steps at, std::string_view text);
  // Keys at the current script time (the time of the last scripted item, or now).
  void press(KeyPress key) { pressAt(scriptTime(), key); }
  void type(std::string_view text) { typeAt(scriptTime(), text); }

  // The run stops (StopRun) at the first wait where `condition` holds.
  void stopWhen(std::function<bool()> condition) { stop_ = std::move(condition); }
  // Called at every wait, first, with its deadline (kNever for a wait for a key alone): what
  // a host that does something of its own while the program sleeps would see. It may script
  // keys.
  void beforeWait(std::function<void(Steps deadline)> hook) { beforeWait_ = std::move(hook); }
  // The run stops (StopRun) at the first look for a key where `condition` holds; it sees the
  // keys that wait to be read, those just arrived included.
  void stopAtPoll(std::function<bool(const Input&)> condition) {
    stopAtPoll_ = std::move(condition);
  }
  // The run stops (StopRun) at step `at`: at the first wait that would sleep past it, with the
  // time moved on to it, so that the screen is as it shows at that moment, however long the
  // program meant to sleep.
  void stopAt(Steps at) { stopAt_ = at; }
  void timeLimit(Steps limit) { limit_ = limit; }  // virtual steps after the start

  // ---- Reading -----------------------------------------------------------------------------
  Steps time() const { return now_; }
  const std::vector<SpeakerEvent>& speakerLog() const { return speaker_; }
  const Screen& screen() const { return *screen_; }
  bool attached() const { return screen_ != nullptr; }  // a screen to show
  int sleeps() const { return sleeps_; }

  // ---- Host --------------------------------------------------------------------------------
  void attach(const Screen& screen) override { screen_ = &screen; }
  Steps now() override { return now_; }
  void collect(Input& in, bool keysWanted) override;
  void sleepUntil(Steps deadline, bool wakeOnInput) override;

  // ---- Speaker -----------------------------------------------------------------------------
  void schedule(const SpeakerEvent& event) override { speaker_.push_back(event); }

 private:
  struct Item {
    Steps at;
    KeyPress key;
    bool isBreak;
  };
  Steps scriptTime() const { return script_.empty() ? now_ : std::max(now_, script_.back().at); }

  Steps start_;
  Steps now_;
  const Screen* screen_ = nullptr;
  std::vector<Item> script_;  // in time order
  std::size_t next_ = 0;      // the first item not delivered yet
  std::vector<SpeakerEvent> speaker_;
  std::function<bool()> stop_;
  std::function<void(Steps)> beforeWait_;
  std::function<bool(const Input&)> stopAtPoll_;
  Steps stopAt_ = kNever;
  Steps limit_ = 3600 * 600;  // about an hour of virtual time
  int sleeps_ = 0;
  // Polls at one virtual time; far more than the type-ahead can feed, so only a spin gets there.
  static constexpr int kSpinPolls = 100000;
  Steps pollTime_ = kNever;
  int pollsAtTime_ = 0;
};

}  // namespace pp
