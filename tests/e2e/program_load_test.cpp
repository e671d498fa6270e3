// The player's keys on a busy machine: typed all at once while two CPUs spin beside the program,
// from the intro's first moments on, every key arrives and in its order, the ones typed ahead of
// the screen that reads them included.
#include <gtest/gtest.h>

#include "pty/busy.hpp"
#include "tests/e2e/program.hpp"

namespace pp::e2e {
namespace {

TEST(ProgramUnderLoad, KeysTypedAheadArriveWholeAndInOrder) {
  const Busy busy;
  PtyTerminal t;
  t.spawn(program());
  // Once the program has the terminal (before, the line discipline would take Backspace), all
  // at once while the intro still runs: the key that ends it, a name edited with Backspace,
  // Enter, a wrong key at the menu, and 0 for the farewell.
  ASSERT_TRUE(t.waitFor([&] { return t.altScreen(); }, kWait)) << t.screenText();
  t.send(std::string(" nikoss") + std::string(keys::kBackspace) + "a" + std::string(keys::kEnter) +
         "x0");
  EXPECT_TRUE(t.waitForText(12, 20, "Σε περιμένω να ξαναπαίξουμε NIKOSA ....", kWait))
      << t.screenText();
  expectEndedAndRestored(t, 0);
}

}  // namespace
}  // namespace pp::e2e
