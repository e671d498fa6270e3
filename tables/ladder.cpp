// The ladder screen.
#include "flow/screens.hpp"

namespace pp {

// Not built yet: the menu is drawn afresh.
void LadderScreen(Console&) {}

}  // namespace pp
