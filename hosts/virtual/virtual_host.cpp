/*
 * Plays a time-ordered script of keys and breaks against a clock that moves only in sleepUntil.
 * Items before next_ are delivered, the rest wait. sleepUntil brings the time up to an item, the
 * next collect hands it over, and either can end the run by throwing StopRun.
 */
#include "hosts/virtual/virtual_host.hpp"

#include <algorithm>

namespace pp {

void VirtualHost::pressAt(Steps at, KeyPress key) {
  const Item item{at, key, false};
  // Equal times keep their order of insertion, which typeAt relies on; searching from next_ keeps
  // a late item out of the delivered part.
  script_.insert(std::upper_bound(script_.begin() + static_cast<long>(next_), script_.end(), item,
                                  [](const Item& a, const Item& b) { return a.at < b.at; }),
                 item);
}

void VirtualHost::breakAt(Steps at) {
  const Item item{at, {}, true};
  script_.insert(std::upper_bound(script_.begin() + static_cast<long>(next_), script_.end(), item,
                                  [](const Item& a, const Item& b) { return a.at < b.at; }),
                 item);
}

void VirtualHost::typeAt(Steps at, std::string_view text) {
  for (char c : text) pressAt(at, KeyPress{static_cast<std::uint8_t>(c), 0});
}

void VirtualHost::collect(Input& in, bool keysWanted) {
  if (keysWanted) {
    if (now_ != pollTime_) {
      pollTime_ = now_;
      pollsAtTime_ = 0;
    } else if (++pollsAtTime_ > kSpinPolls) {
      throw StopRun{StopRun::kSpinning};
    }
  }
  for (; next_ < script_.size() && script_[next_].at <= now_; ++next_) {
    if (script_[next_].isBreak) in.requestBreak();
    else in.press(script_[next_].key);
  }
  if (keysWanted && stopAtPoll_ && stopAtPoll_(in)) throw StopRun{StopRun::kCondition};
}

void VirtualHost::sleepUntil(Steps deadline, bool wakeOnInput) {
  ++sleeps_;
  if (beforeWait_) beforeWait_(deadline);
  if (stop_ && stop_()) throw StopRun{StopRun::kCondition};
  const bool pending = next_ < script_.size();
  const bool byInput = wakeOnInput && pending && script_[next_].at <= deadline;
  // With stopAt_ 100 and deadline 150, a waking key at 80 moves the time to 80; without it the run
  // stops at 100.
  if ((byInput ? script_[next_].at : deadline) > stopAt_) {
    now_ = std::max(now_, stopAt_);
    throw StopRun{StopRun::kCondition};
  }
  if (byInput) {
    now_ = std::max(now_, script_[next_].at);
  } else if (deadline == kNever) {
    throw StopRun{StopRun::kScriptExhausted};
  } else {
    now_ = std::max(now_, deadline);
  }
  if (now_ - start_ > limit_) throw StopRun{StopRun::kTimeLimit};
}

}  // namespace pp
