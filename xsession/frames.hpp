// What the window should show: the model's screen after the same keys on the virtual host, drawn
// by the rasteriser, and the comparison of a capture with it, pixel for pixel, at a scale and
// letterboxed in black.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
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

// Empty when `img` shows `frame` at `scale`, letterboxed in black; otherwise the first
// difference, in words.
// With `only`, just the cells it holds are compared, and the border is not.
inline std::string difference(const Image& img, const std::vector<std::uint32_t>& frame, int scale,
                              const Alternatives& alt = {},
                              const std::vector<int>* only = nullptr) {
  const Placement p = placed(img, scale);
  if (p.x < 0 || p.y < 0)
    return "the capture, " + std::to_string(img.width) + " x " + std::to_string(img.height) +
           ", is smaller than the screen at scale " + std::to_string(scale);
  // The black border.
  for (int y = 0; only == nullptr && y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const bool inside = x >= p.x && x < p.x + raster::kWidth * scale && y >= p.y &&
                          y < p.y + raster::kHeight * scale;
      if (!inside && img.at(x, y) != 0)
        return "the border is not black at " + std::to_string(x) + "," + std::to_string(y);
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
      if (!ok)
        return "cell row " + std::to_string(r + 1) + " col " + std::to_string(c + 1) + " differs";
    }
  return {};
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
    if (difference(img, rgbFrame(screen, ph), scale, alt).empty()) return ph;
  }
  return std::nullopt;
}

}  // namespace pp::xtest
