// The keys of the reader mode, read from the terminal's bytes without curses: characters in
// UTF-8, the controls, and the escape sequences of the cursor and editing keys, in both of
// their usual forms. Pure, so that every case can be checked without a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/shared/key_event.hpp"
#include "hosts/terminal/keys.hpp"

namespace pp::terminal {

class ReaderKeys {
 public:
  // How long an Esc waits for the rest of a sequence before it counts as the Esc key alone.
  static constexpr std::uint64_t kEscWaitNs = 25000000;

  // Takes bytes read at `nowNs`; appends to `out` the events they complete.
  void feed(const char* bytes, std::size_t length, std::uint64_t nowNs, std::vector<KeyEvent>& out);
  // Appends what a lone Esc, or a sequence cut short, means once its wait is over at `nowNs`.
  void expire(std::uint64_t nowNs, std::vector<KeyEvent>& out);
  // When an Esc that waits for the rest of its sequence is due; 0 when none waits.
  std::uint64_t dueNs() const { return pending_.empty() ? 0 : escAt_ + kEscWaitNs; }

 private:
  void drain(std::vector<KeyEvent>& out, bool expired);

  std::string pending_;  // an Esc and what followed it so far
  std::uint64_t escAt_ = 0;
  Utf8Decoder utf8_;
};

}  // namespace pp::terminal
