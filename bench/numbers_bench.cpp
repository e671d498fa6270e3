// The cost of the number rules in the build's working type (long double on x86, or the portable
// type with -DPP_PORTABLE_REAL=ON): informational, there is no goal.
//
//   ./build/bench/numbers_bench
#include <benchmark/benchmark.h>

#include "console/numbers.hpp"

namespace pp {
namespace {

// A whole number, as the screens print factors, products and counts.
void FormatWhole(benchmark::State& state) {
  Real x = 72;
  for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(formatNumber(x));
}
BENCHMARK(FormatWhole);

// A product of two stored singles with a fraction: 16 significant digits.
void FormatFraction(benchmark::State& state) {
  Real x = Real(3) * Real(1.1f);
  for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(formatNumber(x));
}
BENCHMARK(FormatFraction);

// A large product, in exponent form.
void FormatExponent(benchmark::State& state) {
  Real x = Real(1e20f) * Real(1e20f);
  for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(formatNumber(x));
}
BENCHMARK(FormatExponent);

// Reading a typed number with a point and an exponent, and storing it.
void ParseAndStore(benchmark::State& state) {
  for ([[maybe_unused]] auto _ : state)
    benchmark::DoNotOptimize(storeTyped(parseNumber("123.456789012345678E-7")));
}
BENCHMARK(ParseAndStore);

// The quiz's grade: a few operations, the whole part and the store.
void Arithmetic(benchmark::State& state) {
  Single correct = 7, answers = 9;
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(correct);
    benchmark::DoNotOptimize(store(truncInt(0.5 + 10 * Real(correct) / Real(answers))));
  }
}
BENCHMARK(Arithmetic);

}  // namespace
}  // namespace pp

BENCHMARK_MAIN();
