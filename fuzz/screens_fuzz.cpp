// The whole program on the virtual host, driven by a key script made from the fuzzer's bytes.
//
// Each pair of bytes is a pause and a key: the pause from a few steps to half a minute (long
// enough for the quiz's countdown to run out), the key drawn mostly from the ones the screens
// test (digits, Enter, Esc, Backspace, the arrows), otherwise any character or extended key, and
// now and then the break key. The run ends at the end of the program, when the script runs out
// at a wait for a key, or a minute of virtual time after the last key.
//
// What must hold at every wait and at the end:
//  - the program ends only through the farewell (status 0) or the break key (130); a run-time
//    error always reaches the farewell, so neither a fatal error nor an escaped one occurs;
//  - row 25 holds nothing but spaces, all in one attribute. The screens never write it; only
//    clearing the screen (and the end of the program) fill it with spaces in the current
//    attribute. Not even control characters in the player's name reach it: no wrap, new line,
//    scroll or cursor control takes the cursor into row 25;
//  - the cursor is on the screen;
//  - the speaker's entries come in time order.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "console/console.hpp"
#include "flow/flow.hpp"
#include "game/game.hpp"
#include "hosts/virtual/virtual_host.hpp"
#include "run/run_state.hpp"

namespace {

using pp::KeyPress;
using pp::Steps;

constexpr KeyPress kTested[] = {
    {'0', 0}, {'1', 0}, {'2', 0}, {'3', 0}, {'4', 0}, {'5', 0}, {'6', 0}, {'7', 0},
    {'8', 0}, {'9', 0}, {13, 28}, {13, 28}, {27, 1},  {27, 1},  {8, 14},  {8, 14},
    {0, 72},  {0, 80},  {0, 75},  {0, 77},  {'.', 0}, {'-', 0}, {'E', 0}, {'a', 0},
    {0, 59},  {9, 15},  {12, 0},  {7, 0},   {11, 0},  {31, 0},  {30, 0},  {10, 0},
};
constexpr std::size_t kBreakChoice = 63;  // one of 256 choices is the break key

Steps pauseFor(std::uint8_t b) {
  if (b < 128) return b;                                 // up to about 0.2 s: fast typing
  if (b < 240) return static_cast<Steps>(b - 128) * 32;  // up to about 6 s, whole ticks
  return static_cast<Steps>(b - 239) * 18 * 32 * 2;      // up to some 34 s: the countdown ends
}

void checkScreen(const pp::Screen& s) {
  const std::uint8_t attr = s.at(25, 1).attr;
  for (int c = 1; c <= pp::kCols; ++c)
    if (s.at(25, c).ch != ' ' || s.at(25, c).attr != attr) std::abort();
  if (s.row < 1 || s.row > pp::kRows || s.col < 1 || s.col > pp::kCols) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A start a few hours after midnight, from the first bytes, so that the rain and the quiz's
  // factors (seeded from the clock) differ between runs.
  Steps start = 0;
  std::size_t i = 0;
  for (; i < 3 && i < size; ++i) start = start * 256 + data[i];
  start = start % (24 * 3600 * 582) + 1;

  pp::VirtualHost host(start);
  Steps at = start;
  for (; i + 1 < size; i += 2) {
    at += pauseFor(data[i]);
    const std::uint8_t choice = data[i + 1];
    if (choice == kBreakChoice) host.breakAt(at);
    else if (choice < std::size(kTested)) host.pressAt(at, kTested[choice]);
    else if (choice < 96) host.pressAt(at, KeyPress{0, static_cast<std::uint8_t>(choice * 3)});
    else host.pressAt(at, KeyPress{choice, 0});
  }
  host.timeLimit(at - start + 60 * 582);

  pp::Console con(host, host);
  pp::RunState run;
  std::size_t speakerSeen = 0;
  Steps lastStart = 0;
  const auto checkAll = [&] {
    checkScreen(con.screen());
    const auto& log = host.speakerLog();
    for (; speakerSeen < log.size(); ++speakerSeen) {
      if (log[speakerSeen].start < lastStart) std::abort();
      lastStart = log[speakerSeen].start;
    }
  };
  host.stopWhen([&] {
    checkAll();
    return false;
  });

  std::optional<int> status;
  try {
    pp::StartUp(con, run, pp::GameActivities());
    std::abort();  // the program never returns; it ends through endProgram
  } catch (const pp::ProgramEnd& e) {
    status = e.status;
  } catch (const pp::StopRun&) {
  }
  if (status && *status != pp::kExitFarewell && *status != pp::kExitBreak) std::abort();
  checkAll();
  return 0;
}
