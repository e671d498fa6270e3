#include "hosts/terminal/colours.hpp"

#include <array>
#include <cstddef>

namespace pp::terminal {

namespace {

// The ANSI order is red-green-blue as bits 0-1-2; the text palette has blue as bit 0 and red
// as bit 2.
constexpr int ansiOf(int ibm) {
  return ((ibm & 1) << 2) | (ibm & 2) | ((ibm & 4) >> 2) | (ibm & 8);
}

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

constexpr int distance2(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

constexpr Rgb xterm(int index) {
  if (index >= 232) {
    const int v = 8 + 10 * (index - 232);
    return {v, v, v};
  }
  const int i = index - 16;
  return {kCubeLevels[i / 36], kCubeLevels[(i / 6) % 6], kCubeLevels[i % 6]};
}

constexpr int nearest(Rgb c) {
  int best = 16, bestDistance = distance2(xterm(16), c);
  for (int i = 17; i < 256; ++i) {
    const int d = distance2(xterm(i), c);
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

// The nearest terminal colour of each of the sixteen, found by the compiler: the terminal's
// start sets up all 128 pairs, and searching the palette for each of them took a millisecond.
constexpr std::array<short, 16> kNearest = [] {
  std::array<short, 16> table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    table[i] = static_cast<short>(nearest(kPalette[i]));
  return table;
}();

}  // namespace

Depth depthFor(int colours) {
  if (colours >= 256) return Depth::k256;
  if (colours >= 16) return Depth::k16;
  if (colours >= 8) return Depth::k8;
  return Depth::kMono;
}

Rgb xtermColour(int index) { return xterm(index); }

int nearestXterm(Rgb c) { return nearest(c); }

TermColours termColours(int fg, int bg, Depth depth) {
  switch (depth) {
    case Depth::k256:
      return {kNearest[static_cast<std::size_t>(fg)], kNearest[static_cast<std::size_t>(bg)],
              false};
    case Depth::k16: return {static_cast<short>(ansiOf(fg)), static_cast<short>(ansiOf(bg)), false};
    case Depth::k8:
      return {static_cast<short>(ansiOf(fg & 7)), static_cast<short>(ansiOf(bg)), fg >= 8};
    case Depth::kMono: return {0, 0, fg >= 8};
  }
  return {};
}

int pairFor(int fg, int bg, Depth depth) {
  // XOR with the index of light grey on black makes that combination pair 0 and keeps the
  // numbering one to one.
  if (depth == Depth::k8) return (bg * 8 + (fg & 7)) ^ 7;
  return (bg * 16 + fg) ^ 7;
}

}  // namespace pp::terminal
