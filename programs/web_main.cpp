// propaideia in the browser: the program on the page's canvas, one game after another.
//
// Each game is played as the terminal and window program plays it. When a game ends (the
// farewell, the break key, a fatal error) its last screen stays and the page offers a new game,
// which starts on a fresh console and run state.
#include "game/game.hpp"
#include "hosts/web/web_host.hpp"

int main() {
  pp::web::WebHost& host = pp::web::pageHost();
  for (;;) {
    host.startGame();
    pp::RunGame(host, host, [&](int status) { host.awaitNewGame(status); });
  }
}
