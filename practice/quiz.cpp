// The quiz.
#include "flow/screens.hpp"

namespace pp {

// Not built yet: the menu is drawn afresh.
void QuizScreen(Console&, RunState&) {}

}  // namespace pp
