// The name entry: the player's name typed into its field, with Backspace, ended by Enter.
#include "console/keys.hpp"
#include "flow/flow.hpp"

namespace pp {

namespace {

// Keys as pollKey gives them.
using keys::kBackspaceText, keys::kEnterText;

// Puts the cursor at the field, hidden, with its shape's first line at the top of the cell.
void PlaceAtField(Console& con) {
  con.locate(5, 35);
  con.setCursorVisible(false);
  con.setCursorShape(0, std::nullopt);
}

}  // namespace

// Asks for the name and stores it, Latin letters upper-cased, in playerName; leaves the screen
// cleared in blue on cyan.
void NameEntry(Console& con, RunState& run) {
  con.setColor(1, 11);
  con.clearScreen();
  con.locate(5, 20);
  con.printText("Πως σε λένε ;  "_cp);  // the two blanks end at column 34: the field is at 35
  con.newLine();
  Text typed;
  std::string key;
  for (;;) {
    con.eventCheck();  // the loop's test and the key's tests are steps of their own
    if (key == kEnterText) break;
    key = con.pollKey();
    con.eventCheck();
    if (key == kBackspaceText) {
      if (!typed.empty()) {
        typed.pop_back();
        PlaceAtField(con);
        // Only the first twelve columns of the field are blanked: the removed character of a
        // longer name stays on the screen until something overwrites it.
        con.printText("            ");
      }
    } else if (!key.empty() && key != kEnterText) {
      // Every character of the key, extended keys and control characters too. Past the longest
      // text this raises "text too long", and the error trap ends on the farewell.
      appendText(typed, key);
    }
    // Rewritten on every pass, with or without a key; the console's print rules apply to
    // whatever the name holds (a 47th character moves it to row 6, code 12 clears the screen).
    PlaceAtField(con);
    con.printText(typed);
    con.newLine();
    PlaceAtField(con);
  }
  run.playerName = upperAscii(typed);
  con.clearScreen();
}

}  // namespace pp
