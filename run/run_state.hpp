// The run state: what lives for the whole run, one player per run.
#pragma once

#include "console/console.hpp"

namespace pp {

struct RunState {
  Text playerName;  // already upper-cased; any length, may be empty
  Single menuBackground = 8;
  Single answerCount = 0;
  Single correctCount = 0;
  Single wrongCount = 0;
  Single grade = 0;
};

}  // namespace pp
