// The rasteriser: cells against the glyph table, the palette, blink, the cursor's shapes, the
// redraw of changed cells, and the blink clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>

#include "hosts/shared/raster.hpp"

namespace pp::raster {
namespace {

// ---- Helpers ----------------------------------------------------------------------------------

std::uint32_t at(const std::vector<std::uint32_t>& frame, int x, int y) {
  return frame[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
}

// What a cell should look like: `ink` where the glyph of `ch` has a bit (and in the ninth column
// where `ninth` says so), `paper` elsewhere, and `ink` over the lines `cursor` covers.
struct Expect {
  int ch;
  std::uint32_t ink, paper;
  bool ninthRepeatsEighth = false;
  CursorLines cursor{};
};

// The first pixel of cell (r, c) that differs from the expectation, as a text; empty if none.
std::string cellMismatch(const std::vector<std::uint32_t>& frame, int r, int c, const Expect& e) {
  const Rect cell = cellRect(r, c);
  for (int y = 0; y < kCellHeight; ++y) {
    const auto& glyph = font::kGlyphs[static_cast<std::size_t>(e.ch)];
    const unsigned bits = glyph[static_cast<std::size_t>(y)];
    for (int x = 0; x < kCellWidth; ++x) {
      bool on = x < 8 ? ((bits >> (7 - x)) & 1) != 0 : e.ninthRepeatsEighth && (bits & 1) != 0;
      if (y >= e.cursor.top && y <= e.cursor.bottom) on = true;
      if (at(frame, cell.x + x, cell.y + y) != (on ? e.ink : e.paper))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " should be " +
               (on ? "ink" : "paper");
    }
  }
  return {};
}

Screen blank() { return Screen{}; }

// ---- Colours ----------------------------------------------------------------------------------

TEST(RasterColours, ThePaletteIsTheTextModesInRgbaByteOrder) {
  const std::uint32_t want[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int n = 0; n < 16; ++n) {
    const std::uint32_t p = colourPixel(n);
    std::uint8_t bytes[4];
    std::memcpy(bytes, &p, 4);
    EXPECT_EQ(bytes[0], (want[n] >> 16) & 0xFF) << n;
    EXPECT_EQ(bytes[1], (want[n] >> 8) & 0xFF) << n;
    EXPECT_EQ(bytes[2], want[n] & 0xFF) << n;
    EXPECT_EQ(bytes[3], 255) << n;
  }
}

// ---- Cells ------------------------------------------------------------------------------------

TEST(RasterCells, EachCellIsItsGlyphInItsColours) {
  struct Case {
    const char* what;
    int ch, attr;
    Phase phase;
    Expect expect;
  };
  const auto c = colourPixel;
  const Case cases[] = {
      {"grey on black", 'A', 0x07, {}, {'A', c(7), c(0)}},
      {"yellow on blue", 'A', 0x1E, {}, {'A', c(14), c(1)}},
      {"bright foreground, dark background", 0x97, 0x4F, {}, {0x97, c(15), c(4)}},
      // Bit 7 is blink, never a bright background: 0xCF is blinking white on red.
      {"blink bit is no background", 0x97, 0xCF, {}, {0x97, c(15), c(4)}},
      {"blinking, on phase", 'A', 0x8E, {.blinkOn = true}, {'A', c(14), c(0)}},
      {"blinking, off phase", 'A', 0x8E, {.blinkOn = false}, {' ', c(14), c(0)}},
      {"steady cell, off phase", 'A', 0x0E, {.blinkOn = false}, {'A', c(14), c(0)}},
      {"line graphics join right", 0xC4, 0x70, {}, {0xC4, c(0), c(7), true}},
      {"first and last joining codes", 0xC0, 0x07, {}, {0xC0, c(7), c(0), true}},
      {"", 0xDF, 0x07, {}, {0xDF, c(7), c(0), true}},
      {"an underscore does not join", '_', 0x70, {}, {'_', c(0), c(7), false}},
      {"nor does shading", 0xB2, 0x07, {}, {0xB2, c(7), c(0), false}},
      {"code 0 is blank", 0, 0x1F, {}, {0, c(15), c(1)}},
  };
  for (const auto& k : cases) {
    Screen s = blank();
    s.at(12, 40) = {static_cast<std::uint8_t>(k.ch), static_cast<std::uint8_t>(k.attr)};
    const auto frame = render(s, k.phase);
    EXPECT_EQ(cellMismatch(frame, 12, 40, k.expect), "") << k.what << " (code " << k.ch << ")";
    // The neighbours are untouched: grey-on-black spaces are black.
    EXPECT_EQ(cellMismatch(frame, 12, 41, {' ', c(7), c(0)}), "") << k.what;
    EXPECT_EQ(cellMismatch(frame, 13, 40, {' ', c(7), c(0)}), "") << k.what;
  }
}

TEST(RasterCells, TheCornersOfTheScreenLandAtTheFramesCorners) {
  Screen s = blank();
  s.at(1, 1) = {0xDB, 0x0C};    // █ light red
  s.at(25, 80) = {0xDB, 0x0A};  // █ light green
  const auto frame = render(s, {});
  EXPECT_EQ(at(frame, 0, 0), colourPixel(12));
  EXPECT_EQ(at(frame, 8, 15), colourPixel(12));  // ninth column joins for █
  EXPECT_EQ(at(frame, 9, 0), colourPixel(0));
  EXPECT_EQ(at(frame, kWidth - 1, kHeight - 1), colourPixel(10));
  EXPECT_EQ(at(frame, kWidth - 9, kHeight - 16), colourPixel(10));
  EXPECT_EQ(at(frame, kWidth - 10, kHeight - 1), colourPixel(0));
}

TEST(RasterCells, AFrameOfTheWrongSizeIsRefused) {
  std::vector<std::uint32_t> small(kPixels - 1);
  EXPECT_THROW(renderInto(blank(), {}, small), std::invalid_argument);
  Painter painter;
  EXPECT_THROW(painter.update(blank(), {}, small), std::invalid_argument);
}

// ---- Cursor -----------------------------------------------------------------------------------

TEST(RasterCursor, ItsShapeIsTheEightLineShapeScaledAndCutToTheCell) {
  struct Case {
    int first, last;
    CursorLines lines;
  };
  const Case cases[] = {
      {6, 7, {12, 15}},                    // the start-up shape: an underline
      {0, 7, {0, 15}},                     // the block of the name entry
      {5, 5, {10, 11}},                    // a single line of the 8-line cell is two of the 16
      {3, 2, {0, -1}},                     // first beyond last: nothing
      {7, 20, {14, 15}},                   // a last line beyond the cell stops at its bottom
      {0, 32, {0, 15}},  {8, 9, {0, -1}},  // wholly below the cell: nothing
      {32, 32, {0, -1}},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(cursorLines(k.first, k.last), k.lines) << k.first << ".." << k.last;
    Screen s = blank();
    s.at(25, 80) = {'A', 0x1E};
    s.row = 25;
    s.col = 80;
    s.cursorVisible = true;
    s.cursorFirst = k.first;
    s.cursorLast = k.last;
    const Expect on{'A', colourPixel(14), colourPixel(1), false, k.lines};
    const Expect off{'A', colourPixel(14), colourPixel(1)};
    EXPECT_EQ(cellMismatch(render(s, {.cursorOn = true}), 25, 80, on), "")
        << k.first << ".." << k.last;
    EXPECT_EQ(cellMismatch(render(s, {.cursorOn = false}), 25, 80, off), "")
        << k.first << ".." << k.last;
    EXPECT_EQ(cursorShows(s), !k.lines.empty());
  }
}

TEST(RasterCursor, AHiddenCursorDrawsNothingAndAShownOneDrawsInTheCellsForeground) {
  Screen s = blank();
  s.at(3, 5) = {'A', 0x8C};  // blinking light red on black
  s.row = 3;
  s.col = 5;
  s.cursorFirst = 0;
  s.cursorLast = 7;
  EXPECT_EQ(cellMismatch(render(s, {}), 3, 5, {'A', colourPixel(12), colourPixel(0)}), "");
  s.cursorVisible = true;
  // The cursor goes on showing while the character blinks off.
  const Expect block{' ', colourPixel(12), colourPixel(0), false, {0, 15}};
  EXPECT_EQ(cellMismatch(render(s, {.blinkOn = false, .cursorOn = true}), 3, 5, block), "");
  // On a blank cell in grey on black it is grey.
  s.at(3, 5) = {' ', 0x07};
  EXPECT_EQ(
      cellMismatch(render(s, {}), 3, 5, {' ', colourPixel(7), colourPixel(0), false, {0, 15}}), "");
}

// ---- What a host must keep time for -----------------------------------------------------------

TEST(RasterClockNeeds, OnlyVisibleBlinkingNeedsTheBlinkClock) {
  struct Case {
    const char* what;
    int ch, attr;
    bool visible;
  };
  const Case cases[] = {
      {"steady text", 'A', 0x0E, false},         {"blinking text", 'A', 0x8E, true},
      {"blinking space", ' ', 0x8E, false},      {"blinking black on black", 'A', 0x80, false},
      {"blinking red on red", 'A', 0xC4, false}, {"blinking light red on red", 'A', 0xCC, true},
  };
  for (const auto& k : cases) {
    Screen s = blank();
    s.at(7, 7) = {static_cast<std::uint8_t>(k.ch), static_cast<std::uint8_t>(k.attr)};
    EXPECT_EQ(blinkVisible(s), k.visible) << k.what;
    EXPECT_EQ(render(s, {.blinkOn = true}) != render(s, {.blinkOn = false}), k.visible) << k.what;
  }
}

// A host sleeps until the cursor's edge while it shows, the blink edge while blinking ink shows,
// and no edge otherwise.
TEST(RasterClockNeeds, TheNextChangeIsTheCursorsEdgeElseTheBlinksElseNone) {
  const std::int64_t t = 5;  // just after an edge of both
  Screen s = blank();
  EXPECT_EQ(nextChange(s, t), 0);
  s.at(7, 7) = {'A', 0x8E};
  EXPECT_EQ(nextChange(s, t), nextBlinkEdge(t));
  s.cursorVisible = true;
  EXPECT_EQ(nextChange(s, t), nextCursorEdge(t));
  s.cursorFirst = 3, s.cursorLast = 2;  // a shape that shows nothing
  EXPECT_EQ(nextChange(s, t), nextBlinkEdge(t));
}

// ---- Incremental redraw -----------------------------------------------------------------------

class RasterPainter : public ::testing::Test {
 protected:
  // Brings the frame up to date and checks it is what a full render gives.
  Rect update(Phase phase = {}) {
    const Rect r = painter.update(screen, phase, frame);
    EXPECT_EQ(frame, render(screen, phase));
    return r;
  }
  Screen screen = blank();
  std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(kPixels, 0x12345678);
  Painter painter;
};

TEST_F(RasterPainter, TheFirstUpdateDrawsEverythingAndAnUnchangedScreenNothing) {
  EXPECT_EQ(update(), (Rect{0, 0, kWidth, kHeight}));
  EXPECT_TRUE(update().empty());
  painter.invalidate();
  EXPECT_EQ(update(), (Rect{0, 0, kWidth, kHeight}));
  EXPECT_EQ(painter.full(screen, {}, frame), (Rect{0, 0, kWidth, kHeight}));
}

TEST_F(RasterPainter, ChangedCellsGiveTheirBoundingRectangle) {
  update();
  screen.at(5, 10) = {'A', 0x07};
  EXPECT_EQ(update(), cellRect(5, 10));
  screen.at(5, 10).attr = 0x1E;
  EXPECT_EQ(update(), cellRect(5, 10));
  screen.at(2, 70) = {0xC4, 0x07};
  screen.at(20, 3) = {0xC4, 0x07};
  EXPECT_EQ(update(), unite(cellRect(2, 70), cellRect(20, 3)));
  EXPECT_EQ(update(), Rect{});
  // A space written over a space in another foreground looks the same: nothing to draw.
  screen.at(9, 9) = {' ', 0x0F};
  EXPECT_TRUE(update().empty());
}

TEST_F(RasterPainter, TheCursorRedrawsTheCellsItLeavesAndEnters) {
  screen.cursorVisible = true;
  screen.row = 4;
  screen.col = 4;
  update();
  screen.row = 10;
  screen.col = 60;
  EXPECT_EQ(update(), unite(cellRect(4, 4), cellRect(10, 60)));
  screen.cursorFirst = 0;  // reshaped in place
  EXPECT_EQ(update(), cellRect(10, 60));
  EXPECT_EQ(update({.cursorOn = false}), cellRect(10, 60));
  EXPECT_TRUE(update({.cursorOn = false}).empty());
  EXPECT_EQ(update({.cursorOn = true}), cellRect(10, 60));
  screen.cursorVisible = false;
  EXPECT_EQ(update(), cellRect(10, 60));
}

TEST_F(RasterPainter, ABlinkEdgeRedrawsOnlyTheCellsThatBlinkVisibly) {
  screen.at(8, 30) = {'D', 0x8E};
  screen.at(8, 31) = {' ', 0x8E};  // a blinking space looks the same in both phases
  screen.at(9, 30) = {'x', 0x0E};
  update({.blinkOn = true});
  EXPECT_EQ(update({.blinkOn = false}), cellRect(8, 30));
  EXPECT_EQ(update({.blinkOn = true}), cellRect(8, 30));
}

TEST_F(RasterPainter, ARandomRunChangesNothingOutsideTheRectanglesItReturns) {
  std::mt19937 random(11);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  update();
  for (int step = 0; step < 300; ++step) {
    const int edits = pick(4);
    for (int e = 0; e < edits; ++e) {
      Cell& cell = screen.at(1 + pick(kRows), 1 + pick(kCols));
      cell = {static_cast<std::uint8_t>(pick(256)), static_cast<std::uint8_t>(pick(256))};
    }
    if (pick(5) == 0) {
      screen.row = 1 + pick(kRows);
      screen.col = 1 + pick(kCols);
      screen.cursorVisible = pick(2) == 0;
      screen.cursorFirst = pick(10);
      screen.cursorLast = pick(10);
    }
    const Phase phase{pick(2) == 0, pick(2) == 0};
    const auto before = frame;
    const Rect r = painter.update(screen, phase, frame);
    ASSERT_EQ(frame, render(screen, phase)) << step;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        if (!inside) {
          ASSERT_EQ(at(frame, x, y), at(before, x, y)) << step << " " << x << "," << y;
        }
      }
    }
  }
}

// ---- Drawing into pixels of the host's (a texture's locked region) --------------------------

// A pixel in another format than the standard one (its bytes turned by one), as a texture's.
std::uint32_t inOtherFormat(std::uint32_t pixel) { return std::rotl(pixel, 8); }

Colours otherColours() {
  Colours c{};
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = inOtherFormat(colourPixel(static_cast<int>(i)));
  return c;
}

// A frame of standard colours in the other format.
std::vector<std::uint32_t> inOtherColours(std::vector<std::uint32_t> frame) {
  std::transform(frame.begin(), frame.end(), frame.begin(), inOtherFormat);
  return frame;
}

// A random run through plan and draw, in a texture's format and with a texture's wider lines:
// into pixels that keep what was drawn (only the changed cells drawn), or into pixels that hold
// garbage at each draw (every cell of the region drawn, every pixel of it written). Either way
// the texture ends as a full render of the screen.
TEST(RasterTarget, PlanAndDrawKeepATextureInItsOwnFormatUpToDate) {
  constexpr std::ptrdiff_t kPitch = kWidth + 13;
  for (const bool everyCell : {false, true}) {
    SCOPED_TRACE(everyCell ? "every cell into garbage" : "changed cells into kept pixels");
    std::vector<std::uint32_t> texture(static_cast<std::size_t>(kPitch) * kHeight, 0x12345678);
    std::mt19937 random(5);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Screen screen = blank();
    Painter painter;
    painter.setColours(otherColours());
    for (int step = 0; step < 200; ++step) {
      for (int e = pick(4); e > 0; --e)
        screen.at(1 + pick(kRows), 1 + pick(kCols)) = {static_cast<std::uint8_t>(pick(256)),
                                                       static_cast<std::uint8_t>(pick(256))};
      if (pick(4) == 0) {
        screen.row = 1 + pick(kRows);
        screen.col = 1 + pick(kCols);
        screen.cursorVisible = pick(2) == 0;
      }
      const Phase phase{pick(2) == 0, pick(2) == 0};
      const Rect r = painter.plan(screen, phase);
      if (step == 0) {
        ASSERT_EQ(r, (Rect{0, 0, kWidth, kHeight}));
      }
      std::uint32_t* region = texture.data() + r.y * kPitch + r.x;
      if (everyCell) {
        for (int y = 0; y < r.h; ++y) std::fill_n(region + y * kPitch, r.w, 0xDEADBEEF);
      }
      painter.draw({region, kPitch, r}, everyCell);
      std::vector<std::uint32_t> shown(kPixels);
      for (int y = 0; y < kHeight; ++y)
        std::copy_n(texture.data() + y * kPitch, kWidth, shown.data() + y * kWidth);
      ASSERT_EQ(shown, inOtherColours(render(screen, phase))) << step;
      EXPECT_TRUE(painter.plan(screen, phase).empty());
    }
  }
}

TEST(RasterTarget, PixelsThatDoNotHoldThePlannedCellsAreRefusedAndTheCellsKept) {
  Screen screen = blank();
  std::vector<std::uint32_t> frame(kPixels);
  Painter painter;
  painter.update(screen, {}, frame);
  screen.at(3, 4) = {'A', 0x1E};
  screen.at(3, 5) = {'B', 0x1E};
  const Rect r = painter.plan(screen, {});
  ASSERT_EQ(r, unite(cellRect(3, 4), cellRect(3, 5)));
  std::uint32_t* region = frame.data() + r.y * kWidth + r.x;
  const Rect tooSmall = cellRect(3, 4);
  EXPECT_THROW(painter.draw({region, kWidth, tooSmall}, false), std::invalid_argument);
  EXPECT_THROW(painter.draw({nullptr, kWidth, r}, false), std::invalid_argument);
  // A second plan before the draw adds to what is due; one draw then draws it all.
  screen.at(10, 60) = {'C', 0x4F};
  const Rect both = painter.plan(screen, {});
  EXPECT_EQ(both, unite(r, cellRect(10, 60)));
  painter.draw({frame.data() + both.y * kWidth + both.x, kWidth, both}, false);
  EXPECT_EQ(frame, render(screen, {}));
  // New colours: everything again.
  painter.setColours(otherColours());
  EXPECT_EQ(painter.update(screen, {}, frame), (Rect{0, 0, kWidth, kHeight}));
  EXPECT_EQ(frame, inOtherColours(render(screen, {})));
}

// ---- The blink clock --------------------------------------------------------------------------

// The start of frame n: the first nanosecond at which n frames of 1/70.086 s have passed.
std::int64_t frameStart(std::int64_t n) { return (n * 1'000'000'000'000 + 70'085) / 70'086; }

TEST(RasterClock, PhasesFollowTheFramesOfTheTextMode) {
  // 16 frames are 228.29 ms, 8 are 114.15 ms.
  EXPECT_EQ(frameStart(16), 228'290'957);
  EXPECT_EQ(frameStart(8), 114'145'479);
  struct Case {
    std::int64_t ns;
    std::int64_t frame;
    Phase phase;
  };
  const Case cases[] = {
      {0, 0, {true, true}},
      {frameStart(8) - 1, 7, {true, true}},
      {frameStart(8), 8, {true, false}},
      {frameStart(16) - 1, 15, {true, false}},
      {frameStart(16), 16, {false, true}},
      {frameStart(24), 24, {false, false}},
      {frameStart(32), 32, {true, true}},
      {-1, -1, {false, false}},            // before the origin: the frame before 0
      {-228'290'956, -16, {false, true}},  // 16 frames are 228'290'956.8 ns
      {-228'290'957, -17, {true, false}},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(frameAt(k.ns), k.frame) << k.ns;
    EXPECT_EQ(phaseAt(k.ns), k.phase) << k.ns;
  }
  // Ten seconds hold 700 whole frames.
  EXPECT_EQ(frameAt(10'000'000'000), 700);
}

TEST(RasterClock, TheNextEdgeIsWhereThePhaseChanges) {
  EXPECT_EQ(nextBlinkEdge(0), frameStart(16));
  EXPECT_EQ(nextCursorEdge(0), frameStart(8));
  EXPECT_EQ(nextCursorEdge(frameStart(8)), frameStart(16));  // at an edge: the one after it
  EXPECT_EQ(nextBlinkEdge(frameStart(16) - 1), frameStart(16));
  EXPECT_EQ(nextBlinkEdge(-1), 0);
  // Far from the origin (a monotonic clock of years, and the same before it) the edges are
  // still exact: the phase holds up to the edge and changes there.
  for (const std::int64_t t : {std::int64_t{1} << 40, std::int64_t{4'000'000'000'000'000'123},
                               std::int64_t{-4'000'000'000'000'000'123}}) {
    for (const bool blink : {true, false}) {
      const std::int64_t edge = blink ? nextBlinkEdge(t) : nextCursorEdge(t);
      const std::int64_t period = blink ? 16 : 8;
      EXPECT_GT(edge, t);
      EXPECT_EQ(((frameAt(edge) % period) + period) % period, 0) << t;
      EXPECT_EQ(frameAt(edge - 1), frameAt(edge) - 1) << t;
      const auto phaseOf = [&](std::int64_t ns) {
        return blink ? phaseAt(ns).blinkOn : phaseAt(ns).cursorOn;
      };
      EXPECT_EQ(phaseOf(edge - 1), phaseOf(t)) << t;
      EXPECT_NE(phaseOf(edge), phaseOf(t)) << t;
      EXPECT_LE(edge - t, frameStart(period) + 1) << t;
    }
  }
}

}  // namespace
}  // namespace pp::raster
