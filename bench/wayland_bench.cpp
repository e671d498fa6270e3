// The window on a Wayland compositor, natively (SDL's Wayland video driver) and as an X client
// through XWayland, which is what SDL 2.26 takes where both are there: the time to the first
// frame, the peak memory, and how sharp the screen is on an output of
// scale 2. Under a private weston on its headless backend with no GPU (pixman), the kiosk shell,
// frames read through weston's screenshooter, keys from the harness's seat.
//
//   build/bench/wayland_bench [--program PATH]   (or: bench/run)
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/lib/proc.hpp"
#include "bench/lib/table.hpp"
#include "hosts/shared/raster.hpp"
#include "xsession/watch.hpp"
#include "xsession/weston_session.hpp"

namespace pp::bench {
namespace {

using xtest::Child;
using xtest::Image;
using xtest::Weston;
using xtest::WestonOptions;
using Ms = std::chrono::duration<double, std::milli>;

std::string fixed(double v, int digits) {
  char b[32];
  std::snprintf(b, sizeof b, "%.*f", digits, v);
  return b;
}

// The share of the output's pixels in `colour`: black, the intro's background once it shows;
// cyan, the name prompt's.
double share(const Image& img, std::uint32_t colour) {
  const auto n = std::count(img.pixels.begin(), img.pixels.end(), colour);
  return static_cast<double>(n) / static_cast<double>(img.pixels.size());
}
constexpr std::uint32_t kBlack = 0x000000, kCyan = 0x00AAAA;

// Where the name prompt's screen is in a capture: the box of its cyan background (a window
// manager's title bar may push it off the centre).
xtest::Placement locate(const Image& img, int scale) {
  int x0 = img.width, y0 = img.height;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (img.at(x, y) == kCyan) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
      }
  return {scale, x0, y0};
}

struct Setup {
  const char* name;
  bool xwayland;
};

Child startMuted(const Weston& w, const std::string& program) {
  std::vector<std::string> env = w.env();
  env.push_back("SDL_AUDIODRIVER=dummy");
  return Child({program, "--mute"}, env);
}

// The time to the first frame and the peak memory, from a start to the name prompt.
void startFigures(const Setup& s, const std::string& program, Table& table) {
  Weston weston({.kiosk = true, .xwayland = s.xwayland});
  if (!weston.unavailable().empty()) {
    table.note(std::string(s.name) + ": " + weston.unavailable());
    return;
  }
  xtest::WaylandWindow window(weston);
  // One shot's own time, which the first frame's is known to within.
  const auto t0 = xtest::Clock::now();
  const auto empty = weston.capture();
  const double shotMs = Ms(xtest::Clock::now() - t0).count();
  const double before = empty ? share(*empty, kBlack) : 0;
  const auto start = xtest::Clock::now();
  Child p = startMuted(weston, program);
  double firstMs = -1;
  xtest::waitUntil([&] {
    const auto img = weston.capture();
    if (img && share(*img, kBlack) > std::max(0.5, before + 0.3))
      firstMs = Ms(xtest::Clock::now() - start).count();
    return firstMs >= 0;
  });
  table.add(std::string(s.name) + ": start to the first frame seen (a shot takes " +
                fixed(shotMs, 0) + " ms)",
            firstMs >= 0 ? fixed(firstMs, 0) + " ms" : "never", "", std::nullopt);
  window.key("space");
  if (!xtest::waitUntil([&] {
        const auto img = weston.capture();
        return img && share(*img, kCyan) > 0.5;
      }))
    table.note(std::string(s.name) + ": the name prompt never showed");
  table.add(std::string(s.name) + ": peak RSS, start to the name prompt (VmHWM)",
            fixed(static_cast<double>(peakRssKiB(p.pid())) / 1024.0, 1) + " MiB", "", std::nullopt);
  p.signal(SIGTERM);
  p.waitExit();
}

// On an output of scale 2 (800 x 450 in the desktop's units, 1600 x 900 pixels): the pixels of
// the screen's area that are not the model's at 2 x 2 each, and those in no colour of the
// palette at all (the blur of a scaled picture).
void sharpness(const Setup& s, const std::string& program, Table& table) {
  Weston weston({.width = 800, .height = 450, .scale = 2, .kiosk = true, .xwayland = s.xwayland});
  if (!weston.unavailable().empty()) {
    table.note(std::string(s.name) + ": " + weston.unavailable());
    return;
  }
  Child p = startMuted(weston, program);
  xtest::WaylandWindow window(weston);
  xtest::waitUntil([&] {
    const auto img = weston.capture();
    return img && share(*img, kBlack) > 0.5;
  });
  window.key("space");
  std::optional<Image> img;
  const bool shown = xtest::waitUntil([&] {
    img = weston.capture();
    return img && share(*img, kCyan) > 0.5;
  });
  if (!img) {
    table.note(std::string(s.name) + ": no capture at scale 2");
    return;
  }
  const Screen name = xtest::modelScreen(xtest::kToName);
  const std::vector<std::uint32_t> frame = xtest::rgbFrame(name, {});
  const xtest::Placement at = locate(*img, 2);
  long wrong = 0, offPalette = 0, all = 0;
  std::vector<std::uint32_t> palette;
  for (int c = 0; c < 16; ++c) {
    const std::uint32_t rgba = raster::colourPixel(c);
    const auto* b = reinterpret_cast<const unsigned char*>(&rgba);
    palette.push_back(static_cast<std::uint32_t>(b[0]) << 16 | b[1] << 8 | b[2]);
  }
  for (int y = 0; y < raster::kHeight * 2; ++y)
    for (int x = 0; x < raster::kWidth * 2; ++x) {
      const int ix = at.x + x, iy = at.y + y;
      if (ix < 0 || iy < 0 || ix >= img->width || iy >= img->height) continue;
      const std::uint32_t seen = img->at(ix, iy);
      ++all;
      if (seen != frame[static_cast<std::size_t>((y / 2) * raster::kWidth + x / 2)]) ++wrong;
      if (std::find(palette.begin(), palette.end(), seen) == palette.end()) ++offPalette;
    }
  table.add(
      std::string(s.name) + ", output scale 2: pixels not the model's" +
          (shown ? "" : " (the name prompt never showed)"),
      fixed(100.0 * static_cast<double>(wrong) / static_cast<double>(std::max(1L, all)), 2) + " %",
      "0 %", std::nullopt);
  table.add(
      std::string(s.name) + ", output scale 2: pixels in no colour of the palette",
      fixed(100.0 * static_cast<double>(offPalette) / static_cast<double>(std::max(1L, all)), 2) +
          " %",
      "0 %", std::nullopt);
  p.signal(SIGTERM);
  p.waitExit();
}

}  // namespace
}  // namespace pp::bench

int main(int argc, char** argv) {
  std::string program = pp::bench::selfDir() + "/../propaideia";
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--program") == 0) program = argv[i + 1];
  pp::bench::Table table;
  const pp::bench::Setup setups[] = {{"Wayland", false}, {"X through XWayland", true}};
  for (const auto& s : setups) pp::bench::startFigures(s, program, table);
  for (const auto& s : setups) pp::bench::sharpness(s, program, table);
  table.note(
      "weston 10, headless backend, pixman, kiosk shell, no GPU: natively SDL draws through "
      "GL (Mesa's llvmpipe); through XWayland with its software renderer.");
  table.print();
  return 0;
}
