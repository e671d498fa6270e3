// The farewell: two short phrases, the goodbye line in fourteen colours, and the end.
#include "flow/flow.hpp"
#include "run/print_line.hpp"

namespace pp {

void FarewellScreen(Console& con, const RunState& run) {
  con.tickerOff();
  con.setColor(0, 0);
  con.clearScreen();
  con.playTune("MB O1 A12 A12 A12 F.");
  con.delaySeconds(1.5);
  con.playTune("MB O1 G12 G12 G12 E.");
  for (int c = 1; c <= 14; ++c) {
    con.setColor(c, 0);
    PrintLineAt(con, 12, 20, {"Σε περιμένω να ξαναπαίξουμε "_cp, run.playerName, " ...."});
    con.delaySeconds(0.2);
  }
  con.setColor(7, 0);
  con.clearScreen();
  con.endProgram(kExitFarewell);
}

}  // namespace pp
