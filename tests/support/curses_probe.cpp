// A small ncursesw program for the terminal's self-tests: it uses the same library calls as the
// program's terminal host, so the tests see what a curses screen does on the pty (alternate
// screen, keypad mode, hidden cursor, colour pairs, resize). It writes "ready" in yellow on blue
// at row 1, names each key it reads on row 3, the window size on row 4 after a resize, and ends
// on 'q', putting the terminal back.
#include <curses.h>

#include <clocale>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  nonl();  // Enter reads as 13; in nl mode curses would turn it into 10
  keypad(stdscr, TRUE);
  curs_set(0);
  start_color();
  init_pair(1, COLOR_YELLOW, COLOR_BLUE);
  attron(COLOR_PAIR(1));
  mvaddstr(0, 0, "ready");
  attroff(COLOR_PAIR(1));
  refresh();
  // A read that gives up now and then: a resize signal that lands just before a blocking read
  // begins is otherwise seen only with the next key.
  timeout(50);
  for (;;) {
    int k = getch();
    if (k == ERR) continue;
    if (k == 'q') break;
    if (k == KEY_RESIZE) {
      mvprintw(3, 0, "size %dx%d", LINES, COLS);
    } else {
      move(2, 0);
      clrtoeol();
      const char* name = keyname(k);
      mvprintw(2, 0, "key %s", name ? name : "?");
    }
    refresh();
  }
  endwin();
  return 0;
}
