// What the window should show: the model's screen after the same keys on the virtual host, drawn
// by the rasteriser, and the comparison of a capture with it, pixel for pixel, at a scale and
// letterboxed in black.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/cp737.hpp"
#include "console/keys.hpp"
#include "game/game.hpp"
#include "hosts/shared/raster.hpp"
#include "hosts/virtual/virtual_host.hpp"
#include "xsession/x_session.hpp"

namespace pp::xtest {

// ---- The model after the same keys --------------------------------------------------------------

// Keys for the model: each press comes kGap steps after the one before, the first well after the
// intro has drawn its credit line.
inline constexpr Steps kIntroDone = 30000;  // about 51 s, far past the intro
inline constexpr Steps kGap = 200;          // about 0.34 s

// The screen when `stop` first holds at a wait, once every key is in; or, with no `stop`, as it
// shows `settle` steps after the last key (or when the program waits for a key that never comes).
inline Screen modelScreen(const std::vector<KeyPress>& keys,
                          std::function<bool(const Screen&)> stop = {}, Steps settle = kGap) {
  VirtualHost host;
  Console con(host, host);
  RunState run;
  Steps at = kIntroDone;
  for (const KeyPress& k : keys) host.pressAt(at += kGap, k);
  host.stopAt(at + settle);
  host.stopWhen([&] { return stop && host.time() > at && stop(con.screen()); });
  try {
    StartUp(con, run, GameActivities());
  } catch (const StopRun&) {
  } catch (const ProgramEnd&) {
  }
  return con.screen();
}

// The farewell's goodbye line in colour `c` (1 to 14, 0.2 s each), as a `stop` for modelScreen;
// it shows some 3.5 s after the "0", which kFarewellSettle leaves room for.
inline std::function<bool(const Screen&)> goodbyeIn(int c) {
  return [c](const Screen& s) {
    return s.at(12, 20).ch != ' ' && foregroundOf(s.at(12, 20).attr) == c;
  };
}
inline constexpr Steps kFarewellSettle = 6000;  // about 10 s

// Each byte of a code page 737 text as a key.
inline std::vector<KeyPress> typed(std::string_view cp737) {
  std::vector<KeyPress> out;
  for (char c : cp737) out.push_back(KeyPress{static_cast<std::uint8_t>(c), 0});
  return out;
}

inline std::vector<KeyPress> operator+(std::vector<KeyPress> a, const std::vector<KeyPress>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- Frames and the comparison ------------------------------------------------------------------

// A frame in the capture's pixels (0xRRGGBB), from the rasteriser's RGBA bytes.
inline std::vector<std::uint32_t> rgbFrame(const Screen& s, raster::Phase phase) {
  std::vector<std::uint32_t> frame = raster::render(s, phase);
  for (std::uint32_t& p : frame) {
    const auto* b = reinterpret_cast<const unsigned char*>(&p);
    p = static_cast<std::uint32_t>(b[0]) << 16 | static_cast<std::uint32_t>(b[1]) << 8 | b[2];
  }
  return frame;
}

// The four phases the blinking characters and the cursor go through.
inline std::vector<raster::Phase> allPhases() {
  return {{true, true}, {true, false}, {false, true}, {false, false}};
}

// Where the screen sits in a capture at `scale`: centred, the rest black.
struct Placement {
  int scale, x, y;
};
inline Placement placed(const Image& img, int scale) {
  return {scale, (img.width - raster::kWidth * scale) / 2,
          (img.height - raster::kHeight * scale) / 2};
}

// What may stand in a cell beside what the model shows: other frames whose pixels in that cell
// are as good (a random factor, a count that has moved on).
struct Alternatives {
  std::vector<int> cells;  // 0-based cell indices, row by row
  std::vector<std::vector<std::uint32_t>> frames;
};

// ---- Reading a cell back as text ----------------------------------------------------------------

// A frame's pixel (0xRRGGBB) at x, y of the screen, wherever the pixels come from.
using PixelAt = std::function<std::uint32_t(int x, int y)>;

// The character and colours a cell's pixels show, as "'σ' 7 on 1" (UTF-8, the palette's numbers),
// found by drawing each glyph in the cell's two colours; "unreadable" when no glyph gives them
// (a cursor, a frame half drawn). Glyphs alike read as the first of them: Greek ο as o.
inline std::string readCell(const PixelAt& at, int r, int c) {
  std::vector<std::uint32_t> cell;
  for (int y = r * raster::kCellHeight; y < (r + 1) * raster::kCellHeight; ++y)
    for (int x = c * raster::kCellWidth; x < (c + 1) * raster::kCellWidth; ++x)
      cell.push_back(at(x, y));
  const auto colourOf = [](std::uint32_t rgb) {
    for (int n = 0; n < 16; ++n) {
      const std::uint32_t p = raster::colourPixel(n);
      const auto* b = reinterpret_cast<const unsigned char*>(&p);
      if ((static_cast<std::uint32_t>(b[0]) << 16 | static_cast<std::uint32_t>(b[1]) << 8 | b[2]) ==
          rgb)
        return n;
    }
    return -1;
  };
  // The background is the colour of the top left pixel (no glyph inks it), the ink any other.
  const int bg = colourOf(cell.front());
  int fg = bg;
  for (const std::uint32_t p : cell)
    if (colourOf(p) != bg) fg = colourOf(p);
  if (bg < 0 || fg < 0) return "unreadable";
  if (fg == bg) return "' ' on " + std::to_string(bg);
  const int index = r * kCols + c;
  std::vector<std::uint32_t> drawn(raster::kPixels);
  for (int ch = 1; ch < 256; ++ch) {
    raster::drawLook({static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(fg),
                      static_cast<std::uint8_t>(bg)},
                     index, drawn);
    bool same = true;
    for (std::size_t k = 0; k < cell.size() && same; ++k) {
      const int x = c * raster::kCellWidth + static_cast<int>(k) % raster::kCellWidth;
      const int y = r * raster::kCellHeight + static_cast<int>(k) / raster::kCellWidth;
      const auto* b = reinterpret_cast<const unsigned char*>(
          &drawn[static_cast<std::size_t>(y * raster::kWidth + x)]);
      same = (static_cast<std::uint32_t>(b[0]) << 16 | static_cast<std::uint32_t>(b[1]) << 8 |
              b[2]) == cell[k];
    }
    if (same)
      return "'" + toUtf8(std::string(1, static_cast<char>(ch))) + "' " + std::to_string(fg) +
             " on " + std::to_string(bg);
  }
  return "unreadable";
}

// A row's text as the pixels show it, each cell's character (blank where unreadable).
inline std::string readRow(const PixelAt& at, int r) {
  std::string text;
  for (int c = 0; c < kCols; ++c) {
    const std::string cell = readCell(at, r, c);
    text += cell.starts_with("'") ? cell.substr(1, cell.rfind('\'') - 1) : "?";
  }
  return text;
}

// Where a capture first departs from a frame: nowhere, in its size, in the black border (at
// pixel x, y) or in a cell (column x, row y, 0-based).
struct Departure {
  enum Kind { kNone, kTooSmall, kBorder, kCell } kind = kNone;
  int x = 0, y = 0;
};

// Where `img` first departs from `frame` at `scale`, letterboxed in black; with `only`, just the
// cells it holds are compared, and the border is not. Cheap: a wait asks it of every capture.
inline Departure departure(const Image& img, const std::vector<std::uint32_t>& frame, int scale,
                           const Alternatives& alt = {}, const std::vector<int>* only = nullptr) {
  const Placement p = placed(img, scale);
  if (p.x < 0 || p.y < 0) return {Departure::kTooSmall};
  // The black border.
  for (int y = 0; only == nullptr && y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const bool inside = x >= p.x && x < p.x + raster::kWidth * scale && y >= p.y &&
                          y < p.y + raster::kHeight * scale;
      if (!inside && img.at(x, y) != 0) return {Departure::kBorder, x, y};
      if (inside) x = p.x + raster::kWidth * scale - 1;
    }
  // Cell by cell.
  const auto cellMatches = [&](const std::vector<std::uint32_t>& f, int r, int c) {
    for (int y = r * raster::kCellHeight; y < (r + 1) * raster::kCellHeight; ++y)
      for (int x = c * raster::kCellWidth; x < (c + 1) * raster::kCellWidth; ++x) {
        const std::uint32_t want = f[static_cast<std::size_t>(y * raster::kWidth + x)];
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx)
            if (img.at(p.x + x * scale + dx, p.y + y * scale + dy) != want) return false;
      }
    return true;
  };
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      if (only != nullptr && std::find(only->begin(), only->end(), r * kCols + c) == only->end())
        continue;
      if (cellMatches(frame, r, c)) continue;
      bool ok = false;
      if (std::find(alt.cells.begin(), alt.cells.end(), r * kCols + c) != alt.cells.end())
        for (const auto& f : alt.frames) ok = ok || cellMatches(f, r, c);
      if (!ok) return {Departure::kCell, c, r};
    }
  return {};
}

// Whether `img` shows `frame` at `scale` (as departure() compares them).
inline bool matches(const Image& img, const std::vector<std::uint32_t>& frame, int scale,
                    const Alternatives& alt = {}, const std::vector<int>* only = nullptr) {
  return departure(img, frame, scale, alt, only).kind == Departure::kNone;
}

// Empty when `img` shows `frame` at `scale`, letterboxed in black; otherwise the first
// difference, in words: the cell, what it shows and what belongs there, and its row both ways.
// With `only`, just the cells it holds are compared, and the border is not. The words take
// reading every cell of a row against every glyph: a wait puts them to the last capture only.
inline std::string difference(const Image& img, const std::vector<std::uint32_t>& frame, int scale,
                              const Alternatives& alt = {},
                              const std::vector<int>* only = nullptr) {
  const Departure d = departure(img, frame, scale, alt, only);
  switch (d.kind) {
    case Departure::kNone: return {};
    case Departure::kTooSmall:
      return "the capture, " + std::to_string(img.width) + " x " + std::to_string(img.height) +
             ", is smaller than the screen at scale " + std::to_string(scale);
    case Departure::kBorder:
      return "the border is not black at " + std::to_string(d.x) + "," + std::to_string(d.y);
    case Departure::kCell: break;
  }
  const Placement p = placed(img, scale);
  const int r = d.y, c = d.x;
  const PixelAt seen = [&](int x, int y) { return img.at(p.x + x * scale, p.y + y * scale); };
  const PixelAt want = [&](int x, int y) {
    return frame[static_cast<std::size_t>(y * raster::kWidth + x)];
  };
  return "cell row " + std::to_string(r + 1) + " col " + std::to_string(c + 1) +
         " differs: it shows " + readCell(seen, r, c) + " where " + readCell(want, r, c) +
         " belongs; the row reads '" + readRow(seen, r) + "' where '" + readRow(want, r) +
         "' belongs";
}

// The cells of a run of `length` from (row, col), 1-based, as cell indices.
inline std::vector<int> cellRun(int row, int col, int length) {
  std::vector<int> out;
  if (length > 0) out.reserve(static_cast<std::size_t>(length));
  for (int k = 0; k < length; ++k) out.push_back((row - 1) * kCols + col - 1 + k);
  return out;
}

// The phase of `screen` that the capture shows, if it shows one.
inline std::optional<raster::Phase> shownPhase(
    const Image& img, const Screen& screen, int scale,
    const std::function<Alternatives(raster::Phase)>& alternatives = {}) {
  for (const raster::Phase& ph : allPhases()) {
    const Alternatives alt = alternatives ? alternatives(ph) : Alternatives{};
    if (matches(img, rgbFrame(screen, ph), scale, alt)) return ph;
  }
  return std::nullopt;
}

}  // namespace pp::xtest
