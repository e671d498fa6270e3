// The again prompt at the foot of the quiz and the calculator mode.
#include "console/keys.hpp"
#include "practice/practice.hpp"

namespace pp {

AgainOutcome AgainPrompt(Console& con) {
  con.locate(24, 10);
  con.setColor(4, 2);
  con.printText(" Enter : ");
  con.setColor(4, 11);
  con.printText("  Ξανά ..."_cp);
  con.locate(24, 55);
  con.setColor(4, 2);
  con.printText(" Esc : ");
  con.setColor(4, 11);
  con.printText("  Τέλος ..."_cp);
  // No line end anywhere on this row: nothing printed here may move the cursor past row 24.
  const std::string key = con.waitKey();
  if (key == keys::kEnterText) {
    con.setColor(1, 11);
    con.locate(24, 1);
    con.printText(con.repeatChar(79, " "));  // 79, not 80: the 80th would wrap and scroll
    return AgainOutcome::anotherTurn;
  }
  if (key == keys::kEscText) return AgainOutcome::backToMenu;  // the menu clears the screen
  con.beep();  // any other key: another turn all the same, and the prompt stays
  return AgainOutcome::anotherTurn;
}

}  // namespace pp
