// The text screen in pixels: the model's 80x25 cells drawn as the colour text mode drew them,
// 9x16 pixels a cell, 720x400 in all, in the standard 16 colours, with blink and the cursor.
//
// Pure and host-free: the window and the browser both draw through it. A frame is 720x400
// pixels, top row first; each pixel is one uint32_t whose bytes in memory are R, G, B, A (A is
// 255), the byte order of SDL_PIXELFORMAT_RGBA32 and of a canvas's ImageData. The painter can
// also draw in another 32-bit format, given the 16 colours' values in it, into pixels that are
// not a whole frame (a region of a texture, locked for writing).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "console/screen.hpp"
#include "hosts/shared/font.hpp"

namespace pp::raster {

// ---- Geometry and pixels ----------------------------------------------------------------------

inline constexpr int kCellWidth = font::kCellWidth;     // 9
inline constexpr int kCellHeight = font::kGlyphHeight;  // 16
inline constexpr int kWidth = kCols * kCellWidth;       // 720
inline constexpr int kHeight = kRows * kCellHeight;     // 400
inline constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

// The pixel whose bytes in memory are r, g, b, 255, on either byte order.
std::uint32_t rgba(int r, int g, int b);

// The pixel of colour `n` (0 to 15) of the standard text palette.
std::uint32_t colourPixel(int n);

// The 16 colours' pixel values in the format drawn in, colour 0 first.
using Colours = std::array<std::uint32_t, 16>;

// The 16 colours as colourPixel gives them (R, G, B, A bytes).
Colours standardColours();

// A rectangle of pixels; w or h of 0 is empty.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The smallest rectangle holding both; an empty one adds nothing.
Rect unite(Rect a, Rect b);

// The pixels of the cell at row `r`, column `c` (1-based).
Rect cellRect(int r, int c);

// ---- Blink and cursor phases ------------------------------------------------------------------

// What the blinking parts show at one moment: blinking characters and the cursor, each on or
// off. Both toggle with the frames of the text mode, 70.086 a second: the characters every 16
// frames (about 228 ms), the cursor every 8 (about 114 ms).
struct Phase {
  bool blinkOn = true;
  bool cursorOn = true;
  friend bool operator==(const Phase&, const Phase&) = default;
};

// The text mode's frame count at time `ns` (nanoseconds of a monotonic clock, any origin,
// negative times included).
std::int64_t frameAt(std::int64_t ns);

// The phases at time `ns`: both on for frames 0 to 7, the cursor off for 8 to 15, the
// characters off from 16 with the cursor on again, both off for 24 to 31, and so on every 32.
Phase phaseAt(std::int64_t ns);

// The first time after `ns` at which the characters' blink phase changes.
std::int64_t nextBlinkEdge(std::int64_t ns);

// The first time after `ns` at which the cursor's phase changes (every blink edge is one too).
std::int64_t nextCursorEdge(std::int64_t ns);

// ---- Drawing ------------------------------------------------------------------------------------

// The pixel lines of the cursor in its 16-line cell, [top, bottom], from the model's shape in
// the 8-line cell: lines first*2 to last*2+1, cut to the cell (0 to 15). Empty (top > bottom)
// when first > last, or when the shape lies wholly below the cell (first 8 or more): nothing
// is drawn then. The cursor covers all nine columns of those lines, in the cell's foreground
// colour, whether or not the cell's glyph is in its blink's "off" phase.
struct CursorLines {
  int top = 0, bottom = -1;
  bool empty() const { return top > bottom; }
  friend bool operator==(const CursorLines&, const CursorLines&) = default;
};
CursorLines cursorLines(int first, int last);

// Whether any cell looks different in the two blink phases: a blinking cell whose glyph has
// ink in a colour other than its background. A host needs the blink clock only while this holds
// (or while the cursor shows).
bool blinkVisible(const Screen& screen);

// Whether the cursor shows at all in its "on" phase.
bool cursorShows(const Screen& screen);

// The next moment after `ns` at which the picture of `screen` changes by itself: the cursor's
// next edge while it shows (every blink edge is one of those too), else the next blink edge
// while blinking ink shows; 0 when nothing changes until the screen does. What a host sleeps
// until, besides keys and the program's deadline.
std::int64_t nextChange(const Screen& screen, std::int64_t ns);

// The whole screen at one phase, as a new frame.
std::vector<std::uint32_t> render(const Screen& screen, Phase phase);

// Draws the whole screen at one phase into `frame`, which holds kPixels pixels (else
// std::invalid_argument).
void renderInto(const Screen& screen, Phase phase, std::span<std::uint32_t> frame);

// What one cell shows, reduced to what decides its pixels: two cells of equal looks have equal
// pixels. `ch` is 0 when no ink of the glyph shows (a blank glyph, a blinking one in its "off"
// phase, or ink in the background's colour); `fg` is 0 when neither ink nor cursor shows.
struct Look {
  std::uint8_t ch = 0, fg = 0, bg = 0;
  std::int8_t cursorTop = 0, cursorBottom = -1;  // the cursor's lines in this cell, if any
  friend bool operator==(const Look&, const Look&) = default;
};

// The look of the cell at `index` (0 to 1999, row by row) at one phase.
Look lookOf(const Screen& screen, Phase phase, int index);

// Draws one look into the cell at `index` of `frame` (kPixels pixels, unchecked).
void drawLook(const Look& look, int index, std::span<std::uint32_t> frame);

// ---- Incremental redraw -----------------------------------------------------------------------

// Where the painter draws: the pixels of a region of the frame, which need not be a frame's own
// memory (a texture's locked pixels, say).
struct Target {
  std::uint32_t* pixels = nullptr;  // the pixel at the top left of `area`
  std::ptrdiff_t pitch = kWidth;    // pixels from one line to the next
  Rect area;                        // the region of the 720x400 frame those pixels hold
};

// Keeps a caller-owned frame up to date with the screen, redrawing only the cells whose look
// changed since the last call: a character or attribute, a blinking glyph shown or hidden, the
// cursor moved, reshaped, shown or hidden. Each call returns the rectangle of pixels it
// changed, so the host uploads and presents only that; an empty one means nothing to do.
// Between calls the frame must be the same one, left as the painter left it.
//
// A host with no frame of its own splits update in two: plan finds what changed, and draw
// draws it into pixels the host has only for that moment, the changed region of a texture.
class Painter {
 public:
  // The colours drawn with from now on; by default standardColours(). Forgets what was drawn,
  // as invalidate() does.
  void setColours(const Colours& colours);

  // Draws every cell and remembers them all; returns the whole frame. `frame` holds kPixels
  // pixels (else std::invalid_argument).
  Rect full(const Screen& screen, Phase phase, std::span<std::uint32_t> frame);

  // Redraws the cells that look different from the last call; their bounding rectangle, or an
  // empty one. The first call, and the first after invalidate(), draws everything.
  Rect update(const Screen& screen, Phase phase, std::span<std::uint32_t> frame);

  // Finds the cells that look different from the last call and takes their new looks as
  // drawn; returns the rectangle that draw must be given, which holds them and any cells a
  // previous plan found and no draw has drawn yet. Empty when nothing is to be drawn. The first
  // call, and the first after invalidate(), takes every cell.
  Rect plan(const Screen& screen, Phase phase);

  // Draws the cells the plans since the last draw found into `target`, whose area must hold the
  // rectangle plan returned (else std::invalid_argument, nothing drawn): only those cells, or
  // with `everyCell` every cell of that rectangle, so that each of its pixels is written (for
  // pixels that hold nothing certain, as a GPU texture's locked ones).
  void draw(const Target& target, bool everyCell);

  // Forgets what was drawn (say, the frame was lost): the next update draws everything.
  void invalidate() { valid_ = false; }

 private:
  Colours colours_ = standardColours();
  // The cells found by plan and not yet drawn, and their bounds in cells (none: bottom < 0).
  std::array<bool, static_cast<std::size_t>(kRows* kCols)> due_{};
  int dueTop_ = kRows, dueBottom_ = -1, dueLeft_ = kCols, dueRight_ = -1;
  void markDue(int index);
  Rect dueRect() const;

  std::array<Look, static_cast<std::size_t>(kRows* kCols)> drawn_{};
  // What the last call was given, to find the cells that may look different without working
  // out every cell's look: the cells, the blink phase and where the cursor was drawn.
  std::array<Cell, static_cast<std::size_t>(kRows* kCols)> cells_{};
  bool blinkOn_ = true;
  int cursorIndex_ = -1;
  CursorLines cursorLines_{};
  bool valid_ = false;
};

}  // namespace pp::raster
