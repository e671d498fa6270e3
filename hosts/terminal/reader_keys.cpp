#include "hosts/terminal/reader_keys.hpp"

#include <curses.h>

#include <cstring>

namespace pp::terminal {

namespace {

constexpr char kEsc = '\x1b';

// The function key a complete sequence (after its Esc) names, as curses would code it; 0 for a
// sequence this program has no key for. Besides the cursor keys' both forms: rxvt's Home and
// End, the editing block and the keypad's Enter, which curses takes from the terminal's
// description in the drawn screen.
int codeOf(const std::string& seq) {
  static const KeySequence kEditing[] = {
      {"[7~", KEY_HOME},  {"[8~", KEY_END},   {"[2~", KEY_IC},   {"[3~", KEY_DC},
      {"[5~", KEY_PPAGE}, {"[6~", KEY_NPAGE}, {"OM", KEY_ENTER},
  };
  for (const KeySequence& k : kCursorSequences)
    if (seq == k.afterEsc) return k.code;
  for (const KeySequence& k : kEditing)
    if (seq == k.afterEsc) return k.code;
  return 0;
}

// Whether `seq` (after its Esc) is a whole sequence: an SS3 and one byte, or a CSI, its
// parameters and its final byte.
bool complete(const std::string& seq) {
  if (seq.size() < 2) return false;
  if (seq[0] == 'O') return true;
  const unsigned char last = static_cast<unsigned char>(seq.back());
  return last >= 0x40 && last <= 0x7E;
}

}  // namespace

void ReaderKeys::feed(const char* bytes, std::size_t length, std::uint64_t nowNs,
                      std::vector<KeyEvent>& out) {
  for (std::size_t i = 0; i < length; ++i) {
    const char b = bytes[i];
    if (pending_.empty()) {
      if (b == kEsc) {
        pending_.push_back(b);
        escAt_ = nowNs;
        continue;
      }
      // Enter arrives as CR, or as LF where the terminal turns it into one.
      const int byte = b == '\n' ? '\r' : static_cast<unsigned char>(b);
      if (auto e = decodeRead(byte, utf8_)) out.push_back(*e);
      continue;
    }
    pending_.push_back(b);
    drain(out, false);
  }
}

void ReaderKeys::expire(std::uint64_t nowNs, std::vector<KeyEvent>& out) {
  if (!pending_.empty() && nowNs >= escAt_ + kEscWaitNs) drain(out, true);
}

void ReaderKeys::drain(std::vector<KeyEvent>& out, bool expired) {
  const std::string seq = pending_.substr(1);
  const bool introducer = !seq.empty() && (seq[0] == '[' || seq[0] == 'O');
  if (introducer && complete(seq)) {
    pending_.clear();
    if (const int code = codeOf(seq)) {
      if (auto e = decodeRead(code, utf8_)) out.push_back(*e);
    }
    return;  // a sequence this program has no key for is dropped whole
  }
  // Still coming, and not too long to be one.
  if (introducer && !expired && seq.size() < 16) return;
  // Esc alone, then what followed it (Alt and a key, or a sequence cut short) as keys of their
  // own.
  pending_.clear();
  if (auto e = decodeRead(kEsc, utf8_)) out.push_back(*e);
  for (const char c : seq) {
    if (c == kEsc) {
      pending_.push_back(c);
      continue;
    }
    if (auto e = decodeRead(static_cast<unsigned char>(c), utf8_)) out.push_back(*e);
  }
}

}  // namespace pp::terminal
