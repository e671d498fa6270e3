// The cost of the console model's operations on the virtual host.
//
//   ./build/print_bench            (or: ./build.sh bench)
#include <benchmark/benchmark.h>

#include "console/console.hpp"
#include "hosts/virtual/virtual_host.hpp"

namespace pp {
namespace {

// The console on a virtual host of its own, for each benchmark.
struct Bench {
  VirtualHost host;
  Console con{host, host};
};

// A short print as the polling loops do it on every pass: place, write a field, end the line.
void ShortPrintText(benchmark::State& state) {
  Bench b;
  for ([[maybe_unused]] auto _ : state) {
    b.con.locate(12, 50);
    b.con.printText("12345");
    b.con.newLine();
  }
}
BENCHMARK(ShortPrintText);

void PrintTextOnly(benchmark::State& state) {
  Bench b;
  for ([[maybe_unused]] auto _ : state) {
    b.con.locate(12, 50);
    b.con.printText("12345");
  }
}
BENCHMARK(PrintTextOnly);

void PrintNumber(benchmark::State& state) {
  Bench b;
  for ([[maybe_unused]] auto _ : state) {
    b.con.locate(8, 18);
    b.con.printNumber(19);
  }
}
BENCHMARK(PrintNumber);

}  // namespace
}  // namespace pp

BENCHMARK_MAIN();
