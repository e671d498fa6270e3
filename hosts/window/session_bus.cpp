/*
 * Takes the session bus as present when the environment gives an address or the runtime directory
 * holds its socket, and otherwise sets an address that disables it.
 */
#include "hosts/window/session_bus.hpp"

#include <sys/stat.h>

#include <cstdlib>

namespace pp::window {

bool sessionBusMissing(const char* address, const char* runtimeDir) {
  // A non-empty address is taken at its word; no connection is tried.
  if (address != nullptr && *address != '\0') return false;
  if (runtimeDir == nullptr || *runtimeDir == '\0') return true;
  struct stat st {};
  const std::string bus = std::string(runtimeDir) + "/bus";
  return ::stat(bus.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode);
}

void keepFromStartingASessionBus() {
  if (sessionBusMissing(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR")))
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace pp::window
