// The table views: the printed multiplication table and the ladder explorer.
#pragma once

#include "console/console.hpp"

namespace pp {

// The products 1 x 1 to 10 x 10; any key returns.
void TableScreen(Console& con);
// The two scales moved with the arrow keys and the product at their crossing; Esc returns.
void LadderScreen(Console& con);

}  // namespace pp
