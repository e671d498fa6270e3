// The multiplication table screen.
#include "flow/screens.hpp"

namespace pp {

// Not built yet: the menu is drawn afresh.
void TableScreen(Console&) {}

}  // namespace pp
