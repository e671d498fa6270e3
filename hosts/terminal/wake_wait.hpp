// The sleep of the terminal's hosts: a wait on the wake pipe (signals, the break key) and on
// standard input, with a time limit.
#pragma once

#include <cstdint>
#include <optional>

namespace pp::terminal {

// What ended the wait; all false when the time ran out or a signal cut it short.
struct Woken {
  bool failed = false;  // the wait itself failed: waiting on would fail again
  bool pipe = false;    // the wake pipe was written to (it is drained)
  bool input = false;   // standard input has bytes to read
  bool hangUp = false;  // standard input is gone for good (the terminal hung up)
};

// Waits at most `leftNs` (nothing: no limit) for the wake pipe and, when `withInput`, for
// standard input.
Woken waitForWake(std::optional<std::uint64_t> leftNs, bool withInput);

}  // namespace pp::terminal
