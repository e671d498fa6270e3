// The program's screens: plain routines that read and write the run state directly.
#pragma once

#include <initializer_list>
#include <string_view>

#include "console/console.hpp"
#include "run/run_state.hpp"

namespace pp {

// Writes the texts one after another from (row, column) and ends the line: the step most lines
// of the screens are drawn with.
inline void PrintLineAt(Console& con, int row, int column,
                        std::initializer_list<std::string_view> texts) {
  con.locate(row, column);
  for (std::string_view text : texts) con.printText(text);
  con.newLine();
}

// Program flow.
void StartUp(Console& con, RunState& run);  // the whole program: clear, trap, reseed, intro, name, menu
void IntroAnimation(Console& con);
void NameEntry(Console& con, RunState& run);
[[noreturn]] void MainMenu(Console& con, RunState& run);
[[noreturn]] void FarewellScreen(Console& con, const RunState& run);

// Table views.
void TableScreen(Console& con);
void LadderScreen(Console& con);

// Practice.
void QuizScreen(Console& con, RunState& run);
void AskMeScreen(Console& con);

}  // namespace pp
