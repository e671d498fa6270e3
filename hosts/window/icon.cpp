/*
 * Draws the program's shared icon at kIconSize pixels a side.
 */
#include "hosts/window/icon.hpp"

#include "hosts/shared/icon.hpp"

namespace pp::window {

std::vector<std::uint32_t> iconPixels() { return icon::draw(kIconSize); }

}  // namespace pp::window
