/* The floor of a start on a terminal: an empty C program that writes one line. ptybench times
   it beside propaideia's first frame. */
#include <unistd.h>

int main(void) { return write(STDOUT_FILENO, "empty\n", 6) == 6 ? 0 : 1; }
