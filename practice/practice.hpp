// The practice activities' shared pieces: the again prompt and the score board of the quiz.
#pragma once

#include "console/console.hpp"
#include "run/run_state.hpp"

namespace pp {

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
