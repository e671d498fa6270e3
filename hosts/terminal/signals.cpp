#include "hosts/terminal/signals.hpp"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "hosts/desktop/break_signals.hpp"

namespace pp::terminal {

namespace {

// ---- State the signal handlers share ------------------------------------------------------------

volatile sig_atomic_t gResized = 0;  // SIGWINCH arrived
volatile sig_atomic_t gTaken = 0;    // the terminal is in the program's modes

// What the crash handler writes to give the terminal back, built while the terminal is taken.
char gEmergency[512];
std::size_t gEmergencyLength = 0;
char gShapeReset[64];
std::size_t gShapeResetLength = 0;
volatile sig_atomic_t gShapeSent = 0;
struct termios gSavedIn, gSavedOut;

constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction gOldCrash[5], gOldWinch;
stack_t gOldAltStack;
alignas(16) char gAltStack[64 * 1024];  // so a stack overflow still reaches the crash handler

// ---- The handlers -------------------------------------------------------------------------------

// Notes the resize and wakes a sleep.
void onResize(int) {
  const int saved = errno;
  gResized = 1;
  desktop::wakeFromSignal();
  errno = saved;
}

// The emergency restore. The handler was installed with SA_RESETHAND | SA_NODEFER, so the
// default action is back in place and the re-raised signal ends the process at once.
void onCrash(int sig) {
  if (gTaken) {
    gTaken = 0;
    writeRaw(gEmergency, gEmergencyLength);
    if (gShapeSent) writeRaw(gShapeReset, gShapeResetLength);
    tcsetattr(STDIN_FILENO, TCSANOW, &gSavedIn);
    tcsetattr(STDOUT_FILENO, TCSANOW, &gSavedOut);
  }
  raise(sig);
}

}  // namespace

// ---- The terminal's modes -----------------------------------------------------------------------

bool saveModes() {
  return tcgetattr(STDIN_FILENO, &gSavedIn) == 0 && tcgetattr(STDOUT_FILENO, &gSavedOut) == 0;
}

void restoreModes() {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &gSavedIn);
  tcsetattr(STDOUT_FILENO, TCSADRAIN, &gSavedOut);
}

// ---- The signals --------------------------------------------------------------------------------

void installSignals() {
  gResized = 0;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = onResize;
  sigaction(SIGWINCH, &sa, &gOldWinch);

  stack_t alt{};
  alt.ss_sp = gAltStack;
  alt.ss_size = sizeof gAltStack;
  sigaltstack(&alt, &gOldAltStack);
  sa.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  sa.sa_handler = onCrash;
  for (int i = 0; i < 5; ++i) sigaction(kCrashSignals[i], &sa, &gOldCrash[i]);
}

void uninstallSignals() {
  sigaction(SIGWINCH, &gOldWinch, nullptr);
  for (int i = 0; i < 5; ++i) sigaction(kCrashSignals[i], &gOldCrash[i], nullptr);
  sigaltstack(&gOldAltStack, nullptr);
}

bool resizePending() { return gResized != 0; }
void noteResize() { gResized = 1; }
void clearResize() { gResized = 0; }

// ---- The emergency restore ----------------------------------------------------------------------

void armEmergencyRestore(const std::string& restore, const std::string& shapeReset) {
  gEmergencyLength = std::min(restore.size(), sizeof gEmergency);
  std::memcpy(gEmergency, restore.data(), gEmergencyLength);
  gShapeResetLength = std::min(shapeReset.size(), sizeof gShapeReset);
  std::memcpy(gShapeReset, shapeReset.data(), gShapeResetLength);
  gShapeSent = 0;
  gTaken = 1;
}

void markShapeSent() { gShapeSent = 1; }

void disarmEmergencyRestore() { gTaken = 0; }

void writeRaw(const char* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = write(STDOUT_FILENO, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace pp::terminal
