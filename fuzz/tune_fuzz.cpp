// The tune parser on any text: it queues notes or raises illegal function call, nothing else.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/console.hpp"
#include "hosts/virtual/virtual_host.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pp::VirtualHost host;
  pp::Console con(host, host);
  try {
    con.playTune("MB");
    con.playTune(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const pp::RuntimeError& e) {
    if (e.code != pp::kIllegalFunctionCall) std::abort();
  }
  for (const auto& e : host.speakerLog())
    if (e.kind == pp::SpeakerEvent::kTone && e.sound == 0) std::abort();
  return 0;
}
