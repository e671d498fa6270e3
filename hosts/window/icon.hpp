// The window's icon, drawn from the screen's own glyphs: a capital Π (for Προπαιδεία) in
// yellow on blue, as the text mode would draw it, at twice its size.
#pragma once

#include <cstdint>
#include <vector>

namespace pp::window {

inline constexpr int kIconSize = 32;

// kIconSize x kIconSize pixels, top row first, bytes R, G, B, A in memory (as the raster's
// frames).
std::vector<std::uint32_t> iconPixels();

}  // namespace pp::window
