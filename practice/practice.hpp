// The practice activities: the timed quiz with its score board and the calculator mode, and the
// again prompt with which both offer another turn.
#pragma once

#include "console/console.hpp"
#include "run/run_state.hpp"

namespace pp {

// Random products of 2 to 9 against a 20-second count, judged and scored, until Esc at the
// again prompt.
void QuizScreen(Console& con, RunState& run);
// The player types two numbers and gets their product, until Esc at the again prompt.
void AskMeScreen(Console& con);

// What the player chose at the again prompt.
enum class AgainOutcome { anotherTurn, backToMenu };

// The one-line question on row 24: Enter (or any other key, with a beep) for another turn,
// Esc back to the menu.
AgainOutcome AgainPrompt(Console& con);

// The grade of a score: 10 x right / answered, rounded with halves up, as a whole 0 to 10.
Single QuizGrade(Single correctCount, Single answerCount);

// Counts the judged answer and draws the score board in rows 18 to 20 with the grade.
void DrawScoreBoard(Console& con, RunState& run);

}  // namespace pp
