// The calculator mode: the player types two numbers and sees their product, turn after turn.
#include "practice/practice.hpp"
#include "run/print_line.hpp"

namespace pp {

void AskMeScreen(Console& con) {
  for (;;) {
    con.setColor(1, 11);
    con.clearScreen();
    con.tickerStop();  // no countdown here; an armed ticker goes on counting and holds a tick
    con.setColor(4, 11);
    PrintLineAt(con, 5, 30, {"Ρ Ω Τ Η Σ Ε     Μ Ε   ! ! !"_cp});
    PrintLineAt(con, 6, 30, {"───────────────────────────"_cp});
    con.setColor(1, 11);
    PrintLineAt(con, 12, 15, {"Πόσο κάνει :        x          =             "_cp});
    con.setColor(14, 11);
    con.locate(12, 30);
    // A typed value beyond the single range counts as 0, like the other out-of-range entries,
    // instead of ending the program.
    const Single firstFactor = storeTyped(con.inputNumber());
    con.locate(12, 40);
    const Single secondFactor = storeTyped(con.inputNumber());
    con.locate(12, 50);
    con.setColor(4, 11);
    // Printed, never stored: the product keeps the precision it was worked out in.
    con.printNumber(static_cast<Real>(secondFactor) * static_cast<Real>(firstFactor));
    con.newLine();
    if (AgainPrompt(con) == AgainOutcome::backToMenu) return;
  }
}

}  // namespace pp
