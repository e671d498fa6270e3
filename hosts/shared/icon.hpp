// The program's icon, drawn from the screen's own glyphs and palette: the capital Π of the title
// (for Προπαιδεία) in yellow on blue, one cell of the colour text screen. The window, the
// desktop's menu and the page all show this one picture.
#pragma once

#include <cstdint>
#include <vector>

namespace pp::icon {

// `size` x `size` pixels (at least 16), top row first, bytes R, G, B, A in memory as the
// rasteriser's frames: the 8 x 16 glyph scaled by the largest whole factor that fits, pixel for
// pixel, centred on a square of the background colour.
std::vector<std::uint32_t> draw(int size);

}  // namespace pp::icon
