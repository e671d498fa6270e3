// propaideia: the multiplication table for Greek-speaking children.
#include <cstdio>

int main() {
  std::fprintf(stderr, "propaideia: the terminal host is not built yet\n");
  return 2;
}
