// The sixteen colours on terminals of 256, 16 and 8 colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "hosts/terminal/colours.hpp"

namespace pp::terminal {
namespace {

constexpr int kBrown = 6;

TEST(TerminalColours, DepthFollowsTheTerminalsColourCount) {
  EXPECT_EQ(depthFor(0), Depth::kMono);
  EXPECT_EQ(depthFor(8), Depth::k8);
  EXPECT_EQ(depthFor(88), Depth::k16);
  EXPECT_EQ(depthFor(256), Depth::k256);
  EXPECT_EQ(depthFor(16777216), Depth::k256);
}

TEST(TerminalColours, TheCubeAndGreyRampAreXterms) {
  EXPECT_EQ(xtermColour(16), (Rgb{0, 0, 0}));
  EXPECT_EQ(xtermColour(130), (Rgb{175, 95, 0}));
  EXPECT_EQ(xtermColour(231), (Rgb{255, 255, 255}));
  EXPECT_EQ(xtermColour(232), (Rgb{8, 8, 8}));
  EXPECT_EQ(xtermColour(255), (Rgb{238, 238, 238}));
}

TEST(TerminalColours, On256ColoursEachIsNearAndDistinct) {
  std::set<int> used;
  for (int c = 0; c < 16; ++c) {
    const int index = termColours(c, 0, Depth::k256).fg;
    ASSERT_GE(index, 16) << c;  // the user-defined first sixteen are never used
    const Rgb want = kPalette[static_cast<std::size_t>(c)], got = xtermColour(index);
    EXPECT_EQ(index, nearestXterm(want)) << c;  // the table made at build time is the search's
    EXPECT_LE(std::abs(want.r - got.r), 25) << c;
    EXPECT_LE(std::abs(want.g - got.g), 25) << c;
    EXPECT_LE(std::abs(want.b - got.b), 25) << c;
    used.insert(index);
  }
  EXPECT_EQ(used.size(), 16u);
}

TEST(TerminalColours, BrownIsBrownNotOlive) {
  const Rgb got = xtermColour(termColours(kBrown, 0, Depth::k256).fg);
  // Olive has as much green as red; brown has about half.
  EXPECT_GT(got.r, got.g + 50);
  EXPECT_LT(got.b, 30);
  // As a background too.
  EXPECT_EQ(termColours(7, kBrown, Depth::k256).bg, termColours(kBrown, 0, Depth::k256).fg);
}

TEST(TerminalColours, On16ColoursTheAnsiNumbersInTheirOrder) {
  // Text palette number -> ANSI number: blue and red, cyan and brown/yellow change places.
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) {
    const auto t = termColours(c, c & 7, Depth::k16);
    EXPECT_EQ(t.fg, ansi[c]) << c;
    EXPECT_EQ(t.bg, ansi[c & 7]) << c;
    EXPECT_FALSE(t.bold) << c;
  }
}

TEST(TerminalColours, On8ColoursBoldMakesTheBrightHalf) {
  EXPECT_EQ(termColours(14, 1, Depth::k8), (TermColours{3, 4, true}));  // yellow on blue
  EXPECT_EQ(termColours(kBrown, 4, Depth::k8), (TermColours{3, 1, false}));
  EXPECT_EQ(termColours(9, 0, Depth::k8), (TermColours{4, 0, true}));  // light blue
  EXPECT_EQ(termColours(8, 0, Depth::k8), (TermColours{0, 0, true}));  // dark grey
  EXPECT_EQ(termColours(7, 0, Depth::k8), (TermColours{7, 0, false}));
}

TEST(TerminalColours, PairsAreOneToOneWithLightGreyOnBlackAsPairZero) {
  for (const Depth depth : {Depth::k16, Depth::k256, Depth::k8}) {
    const int fgs = depth == Depth::k8 ? 8 : 16;
    std::set<int> pairs;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < fgs; ++fg) {
        const int p = pairFor(fg, bg, depth);
        ASSERT_GE(p, 0);
        ASSERT_LT(p, fgs * 8);
        pairs.insert(p);
      }
    EXPECT_EQ(pairs.size(), static_cast<std::size_t>(fgs * 8));
    EXPECT_EQ(pairFor(7, 0, depth), 0);
  }
  // At 8 colours the bright half shares the pair of its dark colour (bold tells them apart).
  EXPECT_EQ(pairFor(14, 1, Depth::k8), pairFor(6, 1, Depth::k8));
}

}  // namespace
}  // namespace pp::terminal
