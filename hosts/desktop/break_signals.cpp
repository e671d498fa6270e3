/*
 * Turns three signals into a flag and a byte in a pipe, so that a sleeping host can poll for them.
 * The order at the end matters: uninstallBreakSignals(), then the waiting thread ends, then
 * closeWakePipe().
 */
#include "hosts/desktop/break_signals.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace pp::desktop {

namespace {

// ---- State the handlers share -------------------------------------------------------------------

volatile sig_atomic_t gBreakSignal = 0;
int gWakeRead = -1, gWakeWrite = -1;
constexpr int kBreakSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction gOldBreak[3];

// Notes the break request and wakes a sleep.
void onBreakSignal(int) {
  // The write may change errno under the code that was interrupted.
  const int saved = errno;
  gBreakSignal = 1;
  wakeFromSignal();
  errno = saved;
}

}  // namespace

// ---- Installing ---------------------------------------------------------------------------------

bool installBreakSignals() {
  int fds[2];
  // Non-blocking, so a full pipe cannot hang a handler and draining stops when the pipe is empty.
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  gWakeRead = fds[0];
  gWakeWrite = fds[1];
  gBreakSignal = 0;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = onBreakSignal;
  for (int i = 0; i < 3; ++i) sigaction(kBreakSignals[i], &sa, &gOldBreak[i]);
  return true;
}

void uninstallBreakSignals() {
  // Handlers go first, so that none of them writes to a closed descriptor.
  for (int i = 0; i < 3; ++i) sigaction(kBreakSignals[i], &gOldBreak[i], nullptr);
  close(gWakeWrite);
  gWakeWrite = -1;
}

void closeWakePipe() {
  close(gWakeRead);
  gWakeRead = -1;
}

bool breakSignalled() { return gBreakSignal != 0; }

// ---- The wake pipe ------------------------------------------------------------------------------

int wakeFd() { return gWakeRead; }

void drainWakePipe() {
  char buffer[64];
  // Ends on an empty pipe (-1) or end-of-file (0). The break flag stays set.
  while (read(gWakeRead, buffer, sizeof buffer) > 0) {
  }
}

void wakeFromSignal() {
  const char b = 1;
  // A full pipe already holds a wake-up; nothing is lost by failing.
  [[maybe_unused]] const ssize_t n = write(gWakeWrite, &b, 1);
}

}  // namespace pp::desktop
