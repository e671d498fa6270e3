// The reader mode's keys from the terminal's bytes: the sequences of the cursor keys in both
// forms, a lone Esc once its wait is over, sequences cut across reads, and keys the program has
// no use for dropped without taking what follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.hpp"
#include "hosts/terminal/reader_keys.hpp"

namespace pp::terminal {
namespace {

KeyEvent key(KeyPress k) { return KeyEvent{KeyEvent::kKey, k}; }
KeyEvent ch(std::uint8_t c) { return key(KeyPress{c, 0}); }
KeyEvent ext(std::uint8_t scan) { return key(KeyPress{0, scan}); }

std::vector<KeyEvent> read(const std::vector<std::string>& chunks) {
  ReaderKeys keys;
  std::vector<KeyEvent> out;
  std::uint64_t ns = 0;
  for (const auto& c : chunks) {
    keys.feed(c.data(), c.size(), ns, out);
    ns += 1000000;  // 1 ms apart: a sequence cut across reads is still one
  }
  keys.expire(ns + ReaderKeys::kEscWaitNs, out);
  return out;
}

TEST(ReaderKeys, BytesToKeys) {
  using namespace keys;
  const struct {
    std::vector<std::string> chunks;
    std::vector<KeyEvent> want;
  } cases[] = {
      {{"5\r"}, {ch('5'), key(kEnter)}},
      {{"a\n"}, {ch('a'), key(kEnter)}},
      {{"\x7f", "\x08"}, {key(kBackspace), key(kBackspace)}},
      {{"\x1b[A\x1bOB\x1b[C\x1bOD"},
       {ext(kScanUp), ext(kScanDown), ext(kScanRight), ext(kScanLeft)}},
      {{"\x1b", "[", "D"}, {ext(kScanLeft)}},
      {{"\x1b"}, {key(kEsc)}},
      {{"\x1bx"}, {key(kEsc), ch('x')}},
      {{"\x1b[3~7"}, {ext(kScanDelete), ch('7')}},
      {{"\x1b[99;5Z1"}, {ch('1')}},  // a sequence with no key here, dropped whole
      {{"\xce\xbd", "\xce", "\xaf"}, {ch(0xA4), ch(0xE5)}},  // "νί", the second cut in two
      {{"\x1c"}, {KeyEvent{KeyEvent::kBreak, {}}}},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const auto& s : c.chunks) name += testing::PrintToString(s) + " ";
    EXPECT_EQ(read(c.chunks), c.want) << name;
  }
}

TEST(ReaderKeys, AnEscWaitsForTheRestOfItsSequence) {
  ReaderKeys keys;
  std::vector<KeyEvent> out;
  keys.feed("\x1b", 1, 0, out);
  EXPECT_EQ(keys.dueNs(), ReaderKeys::kEscWaitNs);
  keys.expire(ReaderKeys::kEscWaitNs - 1, out);
  EXPECT_TRUE(out.empty()) << "not yet known to be alone";
  keys.expire(ReaderKeys::kEscWaitNs, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{key(keys::kEsc)});
  EXPECT_EQ(keys.dueNs(), 0u);
}

}  // namespace
}  // namespace pp::terminal
