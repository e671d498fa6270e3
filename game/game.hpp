// One game of propaideia on a host: what the terminal and window program and the browser's
// program both run.
#pragma once

#include <functional>

#include "console/host.hpp"
#include "flow/flow.hpp"

namespace pp {

// The menu's four activities, each with its key: "1" the table, "2" the ladder, "3" the quiz,
// "4" the calculator mode.
MenuActivities GameActivities();

// Plays one whole game on `host`, sounding through `speaker`: a fresh console and run state, the
// start-up, until the program ends. Then `ended`, if given, is called with the exit status while
// the game's last screen still stands (the host may go on showing it until then, not after).
// Returns the exit status: kExitFarewell, kExitFatalError or kExitBreak. Never inlined: the
// page's build catches exceptions only in the functions it names (PP_WEB_CATCHING).
[[gnu::noinline]] int RunGame(Host& host, Speaker& speaker,
                              const std::function<void(int status)>& ended = {});

}  // namespace pp
