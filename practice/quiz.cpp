// The quiz: random products of 2 to 9, a 20-second countdown while the answer is typed, praise
// or correction, and the score board with its grade.
#include <algorithm>
#include <memory>

#include "console/keys.hpp"
#include "practice/practice.hpp"
#include "run/print_line.hpp"

namespace pp {

namespace {

// What the quiz keeps between its steps. The ticker's handler shares it with the main flow.
struct QuizState {
  Single secondsLeft = 0;
  Single firstFactor = 0, secondFactor = 0;
  Text typedAnswer;
  std::string lastKey;  // empty, one character, or character 0 and the scan code
};

using keys::kBackspaceText, keys::kEnterText;

// One period of the countdown: the count goes down and is shown, and the cursor is left at the
// answer field so that a tick between the loop's positioning and its printing does not move the
// echo. The colour is left at 4, 11, which the answer field then takes.
void CountdownTick(Console& con, QuizState& quiz) {
  quiz.secondsLeft = store(static_cast<Real>(quiz.secondsLeft) - 1);
  con.setColor(4, 11);
  con.locate(8, 18);
  con.printNumber(quiz.secondsLeft);
  con.newLine();
  con.locate(12, 50);
}

// The heading column: the heading of L + 19 characters centred in the row. A name of 59 or
// more characters would put it at column 0 or less; it then starts at column 1 and wraps.
int HeadingColumn(Single width) {
  return std::max(1, roundInt((80 - static_cast<Real>(width)) / 2));
}

void DrawQuestion(Console& con, const RunState& run, const std::shared_ptr<QuizState>& quiz) {
  con.setColor(1, 11);
  quiz->secondsLeft = 20;
  const Single width = store(static_cast<Real>(run.playerName.size()) + 20);
  const int column = HeadingColumn(width);
  con.locate(5, column);
  con.setColor(4, 11);
  con.printText("Γιά πες μου  "_cp);
  con.printText(run.playerName);
  con.printText(" ! ! !");
  con.newLine();
  con.locate(6, column);
  con.printText(con.repeatChar(roundInt(static_cast<Real>(width) - 1), "─"_cp));
  con.newLine();
  con.setColor(1, 11);
  con.locate(8, 15);
  con.printText("Σε "_cp);
  con.setColor(4, 11);
  con.printNumber(quiz->secondsLeft);
  con.setColor(1, 11);
  con.printText(" δευτερόλεπτα ...."_cp);
  con.newLine();
  con.setColor(1, 11);
  con.locate(12, 15);
  con.printText("Πόσο κάνει :         x         =             "_cp);  // blanks the old answer too
  con.newLine();
  con.setColor(14, 11);
  con.reseed(con.clockSeconds());
  quiz->firstFactor = store(2 + floorInt(8 * con.random01()));
  quiz->secondFactor = store(2 + floorInt(8 * con.random01()));
  con.locate(12, 30);
  con.printNumber(quiz->firstFactor);
  con.newLine();
  con.locate(12, 40);
  con.printNumber(quiz->secondFactor);
  con.newLine();
  // The handler holds the state too: the ticker keeps it after the quiz is left.
  con.tickerArm(1, [&con, quiz] { CountdownTick(con, *quiz); });
  con.tickerOn();  // a tick held from before runs at the next step
}

// The answer entry: a loop that waits for nothing. It polls a key and rewrites the field on
// every pass, while the countdown runs between its steps.
void AnswerEntry(Console& con, QuizState& quiz) {
  for (;;) {
    con.eventCheck();  // the loop's own test is a step: a due tick may end the entry here
    if (quiz.lastKey == kEnterText || quiz.secondsLeft == 0) return;
    quiz.lastKey = con.pollKey();
    con.eventCheck();
    if (quiz.lastKey == kBackspaceText && !quiz.typedAnswer.empty()) {
      quiz.lastKey.clear();
      quiz.typedAnswer.pop_back();
      con.locate(12, 50);
      con.printText("            ");  // columns 50-61
      con.newLine();
    } else if (!quiz.lastKey.empty() && quiz.lastKey != kEnterText &&
               quiz.lastKey != kBackspaceText) {
      appendText(quiz.typedAnswer, quiz.lastKey);  // an extended key adds both its characters
    }
    con.locate(12, 50);
    con.printText(quiz.typedAnswer);  // in the current colour: 14, 11 until the first tick
    con.newLine();
  }
}

void WrongPath(Console& con, RunState& run, const QuizState& quiz) {
  con.tickerStop();
  con.tone(300, 8);
  run.wrongCount = store(static_cast<Real>(run.wrongCount) + 1);
  con.locate(15, 30);
  con.setColor(16, 11);
  con.printText("Λ Α Θ Ο Σ  !!"_cp);
  con.newLine();
  con.tickerOff();  // nothing held: the next count shows 20 for a full period
  con.delaySeconds(1);
  con.locate(15, 30);
  con.printText("           ");  // 11 spaces: the correction covers columns 41-42
  con.newLine();
  con.locate(15, 20);
  con.setColor(8, 11);
  con.printText("Η σωστή απάντηση είναι :  "_cp);
  con.setColor(20, 11);
  con.printNumber(static_cast<Real>(quiz.secondFactor) * static_cast<Real>(quiz.firstFactor));
  con.newLine();
  con.setColor(1, 11);
}

void RightPath(Console& con, RunState& run) {
  con.tickerStop();  // and left stopped: a tick falls due and waits for the next question
  con.tone(400, 1);
  con.tone(800, 1);
  con.tone(1200, 1);
  con.setColor(4, 11);
  PrintLineAt(con, 15, 30, {"Μ π ρ ά β ο   "_cp, run.playerName, "  !!"});
  con.delaySeconds(1);
  con.locate(15, 30);
  con.printText(con.repeatChar(45, " "));  // columns 30-74
  con.newLine();
  run.correctCount = store(static_cast<Real>(run.correctCount) + 1);
}

}  // namespace

Single QuizGrade(Single correctCount, Single answerCount) {
  return store(
      truncInt(0.5 + 10 * static_cast<Real>(correctCount) / static_cast<Real>(answerCount)));
}

void DrawScoreBoard(Console& con, RunState& run) {
  run.answerCount = store(static_cast<Real>(run.answerCount) + 1);
  run.grade = QuizGrade(run.correctCount, run.answerCount);
  con.setColor(5, 11);
  PrintLineAt(con, 18, 10, {"ΑΠΑΝΤΗΣΕΙΣ             ΣΩΣΤΕΣ     ΛΑΘΟΣ            ΒΑΘΜΟΣ"_cp});
  PrintLineAt(con, 19, 10, {"──────────             ──────     ─────            ──────"_cp});
  con.locate(20, 1);
  con.tabTo(13);
  con.printNumber(run.answerCount);
  con.tabTo(35);
  con.printNumber(run.correctCount);
  con.tabTo(46);
  con.printNumber(run.wrongCount);
  con.tabTo(63);
  con.setColor(15, 11);
  con.printNumber(run.grade);
  con.newLine();
}

void QuizScreen(Console& con, RunState& run) {
  auto quiz = std::make_shared<QuizState>();
  con.setColor(1, 11);
  con.clearScreen();
  for (;;) {
    DrawQuestion(con, run, quiz);
    AnswerEntry(con, *quiz);
    // An entry ended by the countdown is judged like one ended by Enter, with the text so far.
    // A typed value beyond the single range counts as 0 instead of ending the program.
    const Single typedValue = storeTyped(parseNumber(quiz->typedAnswer));
    if (static_cast<Real>(quiz->firstFactor) * static_cast<Real>(quiz->secondFactor) != typedValue)
      WrongPath(con, run, *quiz);
    else RightPath(con, run);
    DrawScoreBoard(con, run);
    if (AgainPrompt(con) == AgainOutcome::backToMenu) return;
    // Otherwise the Enter of an answer given with Enter would end the next entry at once.
    quiz->lastKey.clear();
    quiz->typedAnswer.clear();
    con.locate(15, 20);
    con.printText(con.repeatChar(30, " "));  // columns 20-49, where the correction stood
    con.newLine();
  }
}

}  // namespace pp
