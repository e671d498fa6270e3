// The start of the program: from a blank screen through the intro and the name to the menu.
#include "flow/flow.hpp"

namespace pp {

void StartUp(Console& con, RunState& run, MenuActivities activities) {
  con.run([&] {
    con.clearScreen();
    con.errorTrap([&] { FarewellScreen(con, run); });
    con.reseed(con.clockSeconds());
    IntroAnimation(con);
    NameEntry(con, run);
    MainMenu(con, run, activities);
  });
}

}  // namespace pp
