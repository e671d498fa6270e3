// The cost of drawing the text screen into pixels: a whole 720x400 frame, and the redraw of what
// changed (one cell, a blink edge, nothing).
//
//   ./build/bench/raster_bench
#include <benchmark/benchmark.h>

#include <vector>

#include "hosts/shared/raster.hpp"
#include "tools/png.hpp"

namespace pp::raster {
namespace {

// A busy screen: every cell a different glyph and colour, a blinking word, the cursor shown.
Screen busyScreen() {
  Screen s;
  for (int i = 0; i < kRows * kCols; ++i)
    s.cells[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(33 + i % 200),
                                            static_cast<std::uint8_t>(1 + i % 127)};
  for (int c = 30; c < 38; ++c) s.at(12, c).attr = 0x8E;
  s.cursorVisible = true;
  s.row = 20;
  s.col = 40;
  return s;
}

void FullFrame(benchmark::State& state) {
  const Screen s = busyScreen();
  std::vector<std::uint32_t> frame(kPixels);
  for ([[maybe_unused]] auto _ : state) {
    renderInto(s, {}, frame);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(FullFrame)->Unit(benchmark::kMicrosecond);

// What a polling loop's field rewrite costs the window: one cell changes between frames.
void OneCellChange(benchmark::State& state) {
  Screen s = busyScreen();
  std::vector<std::uint32_t> frame(kPixels);
  Painter painter;
  painter.full(s, {}, frame);
  std::uint8_t ch = 'A';
  for ([[maybe_unused]] auto _ : state) {
    s.at(5, 50).ch = ch = ch == 'A' ? 'B' : 'A';
    benchmark::DoNotOptimize(painter.update(s, {}, frame));
  }
}
BENCHMARK(OneCellChange)->Unit(benchmark::kMicrosecond);

// A blink edge on the busy screen: its eight blinking cells go off and on.
void BlinkEdge(benchmark::State& state) {
  const Screen s = busyScreen();
  std::vector<std::uint32_t> frame(kPixels);
  Painter painter;
  painter.full(s, {}, frame);
  bool on = true;
  for ([[maybe_unused]] auto _ : state) {
    on = !on;
    benchmark::DoNotOptimize(painter.update(s, {.blinkOn = on}, frame));
  }
}
BENCHMARK(BlinkEdge)->Unit(benchmark::kMicrosecond);

void NothingChanged(benchmark::State& state) {
  const Screen s = busyScreen();
  std::vector<std::uint32_t> frame(kPixels);
  Painter painter;
  painter.full(s, {}, frame);
  for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(painter.update(s, {}, frame));
}
BENCHMARK(NothingChanged)->Unit(benchmark::kMicrosecond);

void PngOfAFrame(benchmark::State& state) {
  const auto frame = render(busyScreen(), {});
  for ([[maybe_unused]] auto _ : state)
    benchmark::DoNotOptimize(png::encode(frame, kWidth, kHeight));
}
BENCHMARK(PngOfAFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pp::raster

BENCHMARK_MAIN();
