// The program's flow: the start-up, the intro, the name entry, the main menu and the farewell.
//
// The menu does not know its activities: it is given them, each with the key that starts it, by
// whoever starts the program (game/), so that the flow stays below the screens it leads to.
#pragma once

#include <span>

#include "console/console.hpp"
#include "run/run_state.hpp"

namespace pp {

// One activity of the main menu: the key that starts it and the screen it runs. When the screen
// returns, the menu starts over.
struct MenuActivity {
  char key;
  void (*start)(Console& con, RunState& run);
};
using MenuActivities = std::span<const MenuActivity>;

// The whole program: clear, trap, reseed, intro, name, then the menu with `activities`.
void StartUp(Console& con, RunState& run, MenuActivities activities);
void IntroAnimation(Console& con);
// Never inlined: the page's build frees its typed text (up to 32 KB) on the way out of an error
// or the break key only in the functions it names (PP_WEB_CATCHING).
[[gnu::noinline]] void NameEntry(Console& con, RunState& run);
// Draws the menu and starts the activity whose key comes; "0" is the farewell, any other key
// the invalid-key sweep. The keys are tried in the order of `activities`, then "0".
[[noreturn]] void MainMenu(Console& con, RunState& run, MenuActivities activities);
[[noreturn]] void FarewellScreen(Console& con, const RunState& run);

}  // namespace pp
