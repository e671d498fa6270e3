// ref_echo: the least a terminal program can do to answer a key, the yardstick of key-to-echo
// latency. It clears the screen, writes "ref_echo ready" on row 1, and for every read of the
// keyboard rewrites row 3 with the bytes read (hex) and a running count, in one write. 'q' ends
// it; the terminal modes are put back as they were.
//
//   ref_echo            (on a terminal; ptybench runs it as the reference of its echo measure)
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

termios saved;

void restore() { ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved); }

void writeAll(const char* s, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

void onSignal(int) {}  // only breaks the blocking read, so the modes are restored on the way out

}  // namespace

int main() {
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved) != 0) {
    std::fprintf(stderr, "ref_echo: stdin is not a terminal\n");
    return 2;
  }
  struct sigaction sa {};
  sa.sa_handler = onSignal;  // no SA_RESTART: read returns EINTR
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);

  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);

  const char hello[] = "\033[2J\033[1;1Href_echo ready";
  writeAll(hello, sizeof hello - 1);

  unsigned long count = 0;
  unsigned char buf[64];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) break;  // EOF, error, or a signal
    count += static_cast<unsigned long>(n);
    char line[256];
    int len = std::snprintf(line, sizeof line, "\033[3;1H\033[2K");
    for (ssize_t i = 0; i < n && len < 200; ++i)
      len +=
          std::snprintf(line + len, sizeof line - static_cast<std::size_t>(len), "%02x ", buf[i]);
    len += std::snprintf(line + len, sizeof line - static_cast<std::size_t>(len), "#%lu", count);
    writeAll(line, static_cast<std::size_t>(len));
    if (std::memchr(buf, 'q', static_cast<std::size_t>(n))) break;
  }
  restore();
  writeAll("\r\n", 2);
  return 0;
}
