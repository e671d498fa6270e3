// The sixteen colours of the text screen on terminals of 256, 16, 8 or no colours.
#pragma once

#include <cstdint>

#include "hosts/shared/palette.hpp"

namespace pp::terminal {

enum class Depth : std::uint8_t { kMono, k8, k16, k256 };

// The depth a terminal of `colours` colours is used at.
Depth depthFor(int colours);

// The colour of the 256-colour terminal at `index` (16 to 255: the 6x6x6 cube and the grey ramp).
Rgb xtermColour(int index);

// The index, 16 to 255, of the 256-colour terminal's colour nearest to `c`. The first sixteen
// are left out: terminals let the user change them, so they may not look as expected.
int nearestXterm(Rgb c);

// What a cell's colours become on the terminal: terminal colour numbers and whether the
// foreground needs bold to look bright.
struct TermColours {
  short fg = 0, bg = 0;
  bool bold = false;
  friend bool operator==(const TermColours&, const TermColours&) = default;
};

// `fg` 0 to 15, `bg` 0 to 7. At depth kMono the colours are meaningless and only `bold` counts.
TermColours termColours(int fg, int bg, Depth depth);

// The colour pair that stands for foreground `fg` (0 to 15) and background `bg` (0 to 7):
// 0 to 127, with pair 0, which cannot be redefined, for light grey on black. At depth k8 the
// foreground's bright half shares the pairs of the dark half (0 to 63).
int pairFor(int fg, int bg, Depth depth);

}  // namespace pp::terminal
