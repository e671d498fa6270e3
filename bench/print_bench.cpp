// The cost of the console model's operations on the virtual host.
//
//   ./build/print_bench            (or: ./build.sh bench)
#include <benchmark/benchmark.h>

#include "console/console.hpp"
#include "hosts/virtual/virtual_host.hpp"

namespace pp {
namespace {

// A short print as the polling loops do it on every pass: place, write a field, end the line.
void ShortPrintText(benchmark::State& state) {
  VirtualHost host;
  Console con(host, host);
  const std::string_view text = "12345";
  for (auto _ : state) {
    con.locate(12, 50);
    con.printText(text);
    con.newLine();
  }
}
BENCHMARK(ShortPrintText);

void PrintTextOnly(benchmark::State& state) {
  VirtualHost host;
  Console con(host, host);
  const std::string_view text = "12345";
  for (auto _ : state) {
    con.locate(12, 50);
    con.printText(text);
  }
}
BENCHMARK(PrintTextOnly);

void PrintNumber(benchmark::State& state) {
  VirtualHost host;
  Console con(host, host);
  for (auto _ : state) {
    con.locate(8, 18);
    con.printNumber(19);
  }
}
BENCHMARK(PrintNumber);

}  // namespace
}  // namespace pp

BENCHMARK_MAIN();
