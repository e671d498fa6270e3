// The calculator mode.
#include "flow/screens.hpp"

namespace pp {

// Not built yet: the menu is drawn afresh.
void AskMeScreen(Console&) {}

}  // namespace pp
