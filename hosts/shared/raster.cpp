// The text screen in pixels: glyphs, colours, blink, cursor, and the redraw of changed cells.
#include "hosts/shared/raster.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "hosts/shared/palette.hpp"

namespace pp::raster {

namespace {

// ---- Pixels -------------------------------------------------------------------------------------

constexpr std::uint32_t pack(int r, int g, int b) {
  const auto R = static_cast<std::uint32_t>(r & 0xFF), G = static_cast<std::uint32_t>(g & 0xFF),
             B = static_cast<std::uint32_t>(b & 0xFF);
  // The bytes must lie R, G, B, A in memory: on a little-endian machine (x86-64, wasm32, arm64)
  // the first byte is the lowest one of the value.
  if constexpr (std::endian::native == std::endian::little)
    return R | (G << 8) | (B << 16) | (0xFFu << 24);
  else return (R << 24) | (G << 16) | (B << 8) | 0xFFu;
}

constexpr std::array<std::uint32_t, 16> kPixel = [] {
  std::array<std::uint32_t, 16> p{};
  for (std::size_t i = 0; i < 16; ++i) p[i] = pack(kPalette[i].r, kPalette[i].g, kPalette[i].b);
  return p;
}();

// Whether a code's glyph has no ink at all: such cells look like their background.
const std::array<bool, 256> kBlank = [] {
  std::array<bool, 256> blank{};
  for (std::size_t c = 0; c < 256; ++c)
    blank[c] = std::all_of(font::kGlyphs[c].begin(), font::kGlyphs[c].end(),
                           [](std::uint8_t row) { return row == 0; });
  return blank;
}();

// For each row of a glyph, its eight pixels as masks: all ones where the row has ink.
constexpr auto kMasks = [] {
  std::array<std::array<std::uint32_t, 8>, 256> masks{};
  for (std::size_t bits = 0; bits < 256; ++bits)
    for (std::size_t x = 0; x < 8; ++x) masks[bits][x] = (bits >> (7 - x)) & 1 ? ~0u : 0u;
  return masks;
}();

// The line-drawing codes, whose eighth column runs on into the ninth so that lines join.
constexpr bool joinsRight(int code) { return code >= 0xC0 && code <= 0xDF; }

constexpr int kCells = kRows * kCols;

void checkSize(std::span<std::uint32_t> frame) {
  if (frame.size() != kPixels) throw std::invalid_argument("a frame holds 720x400 pixels");
}

// ---- The clock ----------------------------------------------------------------------------------

// The text mode draws 70.086 frames a second: a frame lasts 10^12 / 70086 ns. Times are split
// into whole 10^12 ns (70086 frames each) and a rest, so that no product overflows 64 bits.
constexpr std::int64_t kUnitNs = 1'000'000'000'000;
constexpr std::int64_t kFramesPerUnit = 70'086;

constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The first time whose frame count is `frame` or more.
std::int64_t startOfFrame(std::int64_t frame) {
  const std::int64_t units = floorDiv(frame, kFramesPerUnit);
  const std::int64_t rest = frame - units * kFramesPerUnit;  // 0 to 70085
  return units * kUnitNs + (rest * kUnitNs + kFramesPerUnit - 1) / kFramesPerUnit;
}

// The first time after `ns` at which the frame count reaches a multiple of `period`.
std::int64_t nextEdge(std::int64_t ns, std::int64_t period) {
  return startOfFrame((floorDiv(frameAt(ns), period) + 1) * period);
}

}  // namespace

std::uint32_t rgba(int r, int g, int b) { return pack(r, g, b); }

std::uint32_t colourPixel(int n) { return kPixel[static_cast<std::size_t>(n & 0x0F)]; }

Colours standardColours() { return kPixel; }

Rect unite(Rect a, Rect b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect cellRect(int r, int c) {
  return {(c - 1) * kCellWidth, (r - 1) * kCellHeight, kCellWidth, kCellHeight};
}

std::int64_t frameAt(std::int64_t ns) {
  const std::int64_t units = floorDiv(ns, kUnitNs);
  const std::int64_t rest = ns - units * kUnitNs;  // 0 to 10^12 - 1
  return units * kFramesPerUnit + rest * kFramesPerUnit / kUnitNs;
}

Phase phaseAt(std::int64_t ns) {
  const std::int64_t frame = frameAt(ns);
  return {floorDiv(frame, 16) % 2 == 0, floorDiv(frame, 8) % 2 == 0};
}

std::int64_t nextBlinkEdge(std::int64_t ns) { return nextEdge(ns, 16); }

std::int64_t nextCursorEdge(std::int64_t ns) { return nextEdge(ns, 8); }

// ---- Looks --------------------------------------------------------------------------------------

CursorLines cursorLines(int first, int last) {
  if (first > last) return {};
  const int top = std::max(first * 2, 0), bottom = std::min(last * 2 + 1, kCellHeight - 1);
  return top <= bottom ? CursorLines{top, bottom} : CursorLines{};
}

bool cursorShows(const Screen& screen) {
  return screen.cursorVisible && screen.row >= 1 && screen.row <= kRows && screen.col >= 1 &&
         screen.col <= kCols && !cursorLines(screen.cursorFirst, screen.cursorLast).empty();
}

namespace {

// Where the cursor is drawn at one phase: its cell's index and lines, or index -1.
struct CursorAt {
  int index = -1;
  CursorLines lines;
};

CursorAt cursorAt(const Screen& screen, Phase phase) {
  if (!phase.cursorOn || !cursorShows(screen)) return {};
  return {(screen.row - 1) * kCols + (screen.col - 1),
          cursorLines(screen.cursorFirst, screen.cursorLast)};
}

Look lookAt(const Screen& screen, Phase phase, int index, CursorAt cursor) {
  const Cell cell = screen.cells[static_cast<std::size_t>(index)];
  const int fg = foregroundOf(cell.attr), bg = backgroundOf(cell.attr);
  const bool shown = !blinks(cell.attr) || phase.blinkOn;
  const bool ink = shown && !kBlank[cell.ch] && fg != bg;
  const bool here = index == cursor.index;
  Look look;
  look.ch = ink ? cell.ch : 0;
  look.fg = static_cast<std::uint8_t>(ink || here ? fg : 0);
  look.bg = static_cast<std::uint8_t>(bg);
  if (here) {
    look.cursorTop = static_cast<std::int8_t>(cursor.lines.top);
    look.cursorBottom = static_cast<std::int8_t>(cursor.lines.bottom);
  }
  return look;
}

}  // namespace

Look lookOf(const Screen& screen, Phase phase, int index) {
  return lookAt(screen, phase, index, cursorAt(screen, phase));
}

bool blinkVisible(const Screen& screen) {
  for (int i = 0; i < kCells; ++i) {
    const Cell cell = screen.cells[static_cast<std::size_t>(i)];
    if (blinks(cell.attr) && !kBlank[cell.ch] && foregroundOf(cell.attr) != backgroundOf(cell.attr))
      return true;
  }
  return false;
}

std::int64_t nextChange(const Screen& screen, std::int64_t ns) {
  if (cursorShows(screen)) return nextCursorEdge(ns);
  if (blinkVisible(screen)) return nextBlinkEdge(ns);
  return 0;
}

// ---- Drawing ------------------------------------------------------------------------------------

namespace {

// Draws one look in `colours` into the cell whose top left pixel is `out`, its lines `pitch`
// pixels apart.
void drawCell(const Look& look, const Colours& colours, std::uint32_t* out, std::ptrdiff_t pitch) {
  const std::uint32_t fg = colours[look.fg], bg = colours[look.bg];
  const std::uint32_t diff = fg ^ bg;
  const auto& glyph = font::kGlyphs[look.ch];
  const bool join = joinsRight(look.ch);
  for (int line = 0; line < kCellHeight; ++line, out += pitch) {
    const bool cursor = line >= look.cursorTop && line <= look.cursorBottom;
    const std::uint8_t bits = cursor ? 0xFF : glyph[static_cast<std::size_t>(line)];
    // The foreground where the mask is all ones, the background where it is zero.
    const auto& mask = kMasks[bits];
    for (int x = 0; x < 8; ++x) out[x] = bg ^ (diff & mask[static_cast<std::size_t>(x)]);
    out[8] = (cursor || (join && (bits & 1))) ? fg : bg;
  }
}

// The offset of the top left pixel of the cell at `index` in a frame.
std::size_t cellOffset(int index) {
  return static_cast<std::size_t>(index / kCols) * kCellHeight * kWidth +
         static_cast<std::size_t>(index % kCols) * kCellWidth;
}

}  // namespace

void drawLook(const Look& look, int index, std::span<std::uint32_t> frame) {
  drawCell(look, kPixel, frame.data() + cellOffset(index), kWidth);
}

void renderInto(const Screen& screen, Phase phase, std::span<std::uint32_t> frame) {
  checkSize(frame);
  const CursorAt cursor = cursorAt(screen, phase);
  for (int i = 0; i < kCells; ++i) drawLook(lookAt(screen, phase, i, cursor), i, frame);
}

std::vector<std::uint32_t> render(const Screen& screen, Phase phase) {
  std::vector<std::uint32_t> frame(kPixels);
  renderInto(screen, phase, frame);
  return frame;
}

// ---- Incremental redraw -------------------------------------------------------------------------

void Painter::setColours(const Colours& colours) {
  colours_ = colours;
  invalidate();
}

Rect Painter::full(const Screen& screen, Phase phase, std::span<std::uint32_t> frame) {
  checkSize(frame);
  invalidate();
  return update(screen, phase, frame);
}

Rect Painter::update(const Screen& screen, Phase phase, std::span<std::uint32_t> frame) {
  checkSize(frame);
  const Rect r = plan(screen, phase);
  draw({frame.data(), kWidth, {0, 0, kWidth, kHeight}}, false);
  return r;
}

void Painter::markDue(int index) {
  due_[static_cast<std::size_t>(index)] = true;
  const int r = index / kCols, c = index % kCols;
  dueTop_ = std::min(dueTop_, r);
  dueBottom_ = std::max(dueBottom_, r);
  dueLeft_ = std::min(dueLeft_, c);
  dueRight_ = std::max(dueRight_, c);
}

Rect Painter::dueRect() const {
  if (dueBottom_ < 0) return {};
  return {dueLeft_ * kCellWidth, dueTop_ * kCellHeight, (dueRight_ - dueLeft_ + 1) * kCellWidth,
          (dueBottom_ - dueTop_ + 1) * kCellHeight};
}

Rect Painter::plan(const Screen& screen, Phase phase) {
  const CursorAt cursor = cursorAt(screen, phase);
  if (!valid_) {
    for (int i = 0; i < kCells; ++i)
      drawn_[static_cast<std::size_t>(i)] = lookAt(screen, phase, i, cursor);
    due_.fill(true);
    dueTop_ = 0, dueBottom_ = kRows - 1, dueLeft_ = 0, dueRight_ = kCols - 1;
  } else {
    const bool blinkEdge = phase.blinkOn != blinkOn_;
    // A cell can look different only if it changed, or it blinks and the phase changed, or the
    // cursor entered or left it. Those are looked at; the ones whose look changed are due.
    auto visit = [&](int i) {
      const Look look = lookAt(screen, phase, i, cursor);
      Look& was = drawn_[static_cast<std::size_t>(i)];
      if (look == was) return;
      was = look;
      markDue(i);
    };
    static_assert(sizeof(Cell) == 2, "cells compare as bytes");
    for (int r = 0; r < kRows; ++r) {
      const Cell* now = screen.cells.data() + r * kCols;
      const Cell* was = cells_.data() + r * kCols;
      if (!blinkEdge && std::memcmp(now, was, sizeof(Cell) * kCols) == 0) continue;
      for (int c = 0; c < kCols; ++c)
        if (now[c] != was[c] || (blinkEdge && blinks(now[c].attr))) visit(r * kCols + c);
    }
    if (cursor.index != cursorIndex_ || cursor.lines != cursorLines_) {
      if (cursorIndex_ >= 0) visit(cursorIndex_);
      if (cursor.index >= 0) visit(cursor.index);
    }
  }
  cells_ = screen.cells;
  blinkOn_ = phase.blinkOn;
  cursorIndex_ = cursor.index;
  cursorLines_ = cursor.lines;
  valid_ = true;
  return dueRect();
}

void Painter::draw(const Target& target, bool everyCell) {
  const Rect due = dueRect();
  if (due.empty()) return;
  const Rect& a = target.area;
  if (target.pixels == nullptr || due.x < a.x || due.y < a.y || due.x + due.w > a.x + a.w ||
      due.y + due.h > a.y + a.h)
    throw std::invalid_argument("the pixels given do not hold the cells to draw");
  for (int r = dueTop_; r <= dueBottom_; ++r) {
    for (int c = dueLeft_; c <= dueRight_; ++c) {
      const auto i = static_cast<std::size_t>(r * kCols + c);
      if (!due_[i] && !everyCell) continue;
      due_[i] = false;
      std::uint32_t* out =
          target.pixels + (r * kCellHeight - a.y) * target.pitch + (c * kCellWidth - a.x);
      drawCell(drawn_[i], colours_, out, target.pitch);
    }
  }
  dueTop_ = kRows, dueBottom_ = -1, dueLeft_ = kCols, dueRight_ = -1;
}

}  // namespace pp::raster
