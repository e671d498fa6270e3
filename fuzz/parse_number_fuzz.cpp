// parseNumber on any text: never crashes, and what it gives is a finite number or 0.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/numbers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const pp::Real x = pp::parseNumber(text);
  if (!pp::isFinite(x)) std::abort();
  try {
    (void)pp::formatNumber(x);
    (void)pp::storeTyped(x);
  } catch (const pp::RuntimeError&) {
  }
  return 0;
}
