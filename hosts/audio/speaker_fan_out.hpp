// A speaker made of several: the sound device and the recording, either, both or neither.
#pragma once

#include <vector>

#include "console/host.hpp"

namespace pp {

// Hands each event to every speaker added, in the order added; with none it plays nothing.
class SpeakerFanOut final : public Speaker {
 public:
  // Adds a speaker, which must outlive this one.
  void add(Speaker& speaker) { speakers_.push_back(&speaker); }
  void schedule(const SpeakerEvent& event) override {
    for (Speaker* s : speakers_) s->schedule(event);
  }

 private:
  std::vector<Speaker*> speakers_;
};

}  // namespace pp
