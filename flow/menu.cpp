// The main menu: the spine of the program, from which every activity starts and to which it
// returns.
#include "flow/flow.hpp"

namespace pp {

namespace {

struct MenuLine {
  int row, column, foreground;
  std::string_view text;
};

// Line 2 begins with a Latin N, the other options with the Greek Nu: both show the same glyph.
constexpr MenuLine kOptions[] = {
    {10, 20, 1, "1/.       Nα δεις τον Πίνακα της Προπαίδειας ;"_cp},
    {12, 20, 14, "2/.       Να δεις την Κλίμακα της Προπαίδειας ;"_cp},
    {14, 20, 6, "3/.       Να σου κάνω ερωτήσεις ;"_cp},
    {16, 20, 3, "4/.       Να μου κάνεις ερωτήσεις ;"_cp},
    {18, 20, 2, "0/.       Να βγείς από το πρόγραμμα ;"_cp},
    {21, 30, 20, "Διάλεξε ...."_cp},
};

void DrawMenu(Console& con, const RunState& run) {
  const int background = roundInt(run.menuBackground);
  con.setColor(4, background);
  con.clearScreen();
  con.locate(7, 30);
  con.printText("Τι θέλεις να κάνεις "_cp);
  con.printText(run.playerName);
  con.printText(";");
  con.newLine();
  for (const MenuLine& line : kOptions) {
    con.setColor(line.foreground, background);
    con.locate(line.row, line.column);
    con.printText(line.text);
    con.newLine();
  }
}

// The invalid-key sweep: ten rising tones of one tick, 500 to 5000 Hz.
void InvalidKeySweep(Console& con) {
  for (int f = 500; f <= 5000; f += 500) con.tone(f, 1);
}

// The activity that `key` starts, if any: the first of the table with that key.
const MenuActivity* ActivityFor(MenuActivities activities, const std::string& key) {
  for (const MenuActivity& a : activities)
    if (key.size() == 1 && key[0] == a.key) return &a;
  return nullptr;
}

}  // namespace

void MainMenu(Console& con, RunState& run, MenuActivities activities) {
  for (;;) {
    run.menuBackground = 8;
    run.answerCount = run.correctCount = run.wrongCount = run.grade = 0;
    DrawMenu(con, run);
    for (;;) {
      const std::string key = con.waitKey();
      if (const MenuActivity* chosen = ActivityFor(activities, key)) {
        chosen->start(con, run);
        break;
      }
      if (key == "0") FarewellScreen(con, run);
      InvalidKeySweep(con);
    }
  }
}

}  // namespace pp
