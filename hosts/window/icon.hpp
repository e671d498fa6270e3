// The window's icon: the program's own (hosts/shared/icon.hpp) at the size a window manager
// takes.
#pragma once

#include <cstdint>
#include <vector>

namespace pp::window {

inline constexpr int kIconSize = 32;

// kIconSize x kIconSize pixels, top row first, bytes R, G, B, A in memory (as the raster's
// frames).
std::vector<std::uint32_t> iconPixels();

}  // namespace pp::window
