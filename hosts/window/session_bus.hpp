// The desktop's message bus (D-Bus), as SDL's video finds it.
//
// SDL's video asks the session bus for the input methods and the screen saver. Where no session
// bus runs (a bare X server, a remote display, a virtual frame buffer), D-Bus starts one of its
// own for the display: dbus-launch and a dbus-daemon, which outlive the program, some 10 ms of
// the window's start, and a bus with nobody on it to answer. The window tells D-Bus there is
// none instead.
#pragma once

#include <string>

namespace pp::window {

// Whether no session bus is there to reach: `address` (DBUS_SESSION_BUS_ADDRESS) is unset or
// empty and `runtimeDir` (XDG_RUNTIME_DIR) holds no socket named "bus".
bool sessionBusMissing(const char* address, const char* runtimeDir);

// Before SDL's video starts: where the session bus is missing, D-Bus is told that there is
// none (DBUS_SESSION_BUS_ADDRESS=disabled:), so that it does not start one.
void keepFromStartingASessionBus();

}  // namespace pp::window
