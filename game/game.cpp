// The game: the menu's activities put together with the flow, on a fresh console.
#include "game/game.hpp"

#include "practice/practice.hpp"
#include "tables/tables.hpp"

namespace pp {

namespace {

constexpr MenuActivity kActivities[] = {
    {'1', [](Console& con, RunState&) { TableScreen(con); }},
    {'2', [](Console& con, RunState&) { LadderScreen(con); }},
    {'3', [](Console& con, RunState& run) { QuizScreen(con, run); }},
    {'4', [](Console& con, RunState&) { AskMeScreen(con); }},
};

}  // namespace

MenuActivities GameActivities() { return kActivities; }

int RunGame(Host& host, Speaker& speaker, const std::function<void(int status)>& ended) {
  // Everything a game leaves behind lives in these two, so nothing of one game reaches the next.
  Console con(host, speaker);
  RunState run;
  int status = kExitFarewell;
  try {
    StartUp(con, run, kActivities);
  } catch (const ProgramEnd& end) {
    status = end.status;  // the one way StartUp ends
  }
  if (ended) ended(status);
  return status;
}

}  // namespace pp
