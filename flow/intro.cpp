// The intro animation.
#include "flow/screens.hpp"

namespace pp {

// Not built yet: start-up goes straight on to the name entry.
void IntroAnimation(Console&) {}

}  // namespace pp
