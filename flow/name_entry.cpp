// The name entry.
#include "flow/screens.hpp"

namespace pp {

// Not built yet: the player stays nameless.
void NameEntry(Console&, RunState& run) { run.playerName.clear(); }

}  // namespace pp
