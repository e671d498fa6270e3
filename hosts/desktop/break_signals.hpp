// The break signals of the desktop hosts: SIGINT, SIGTERM and SIGHUP act as the break key, and
// a wake pipe lets a host that sleeps notice them (and, through wakeFromSignal, the signals of
// its own).
//
// A signal handler may only set a flag and write to a pipe, with async-signal-safe calls; this
// file holds that state, and the hosts read it through these functions. One host at a time.
#pragma once

namespace pp::desktop {

// Makes the wake pipe (both ends non-blocking) and installs the handlers, with the break flag
// cleared. False, with errno set and nothing installed, when the pipe cannot be made.
bool installBreakSignals();
// Puts back the handlers found before and closes the pipe's write end: its read end then reads
// end-of-file, which ends a thread that waits on it.
void uninstallBreakSignals();
// Closes the pipe's read end, once nothing waits on it any more.
void closeWakePipe();

// True once SIGINT, SIGTERM or SIGHUP has arrived since the install.
bool breakSignalled();

// The read end of the wake pipe, to poll.
int wakeFd();
// Empties the pipe: the wake-ups read so far have been seen.
void drainWakePipe();
// One byte into the wake pipe; async-signal-safe, for a host's own signal handlers.
void wakeFromSignal();

}  // namespace pp::desktop
