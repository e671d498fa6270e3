// UTF-8 and code page 737: any bytes convert without fault, and a code page 737 text survives
// the round trip through its glyphs (codes 32-126 and 128-255).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/cp737.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const pp::Text fromBytes = pp::fromUtf8(bytes);
  if (fromBytes.size() > bytes.size()) std::abort();
  std::string printable;
  for (unsigned char c : bytes)
    if ((c >= 32 && c <= 126) || c >= 128) printable.push_back(static_cast<char>(c));
  if (pp::fromUtf8(pp::toUtf8(printable)) != printable) std::abort();
  return 0;
}
