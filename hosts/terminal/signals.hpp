// The terminal host's own signals and its emergency restore: the resize, the crash signals, the
// flags they set, and what a crash writes to give the terminal back. (The break signals and the
// wake pipe are the desktop hosts' shared ones, hosts/desktop/break_signals.hpp.)
//
// Signal handlers can only reach globals, and only with async-signal-safe calls: they set flags,
// write one byte to the wake pipe, and on a crash write precomputed bytes and put the saved
// modes back. This file holds all of that state; the host reads it through these functions.
#pragma once

#include <cstddef>
#include <string>

namespace pp::terminal {

// ---- The terminal's modes -----------------------------------------------------------------------

// Keeps the modes of standard input and output as the program found them. False, with errno
// set, when they cannot be read.
bool saveModes();
// Puts the kept modes back once the output written so far has drained.
void restoreModes();

// ---- The signals --------------------------------------------------------------------------------

// Installs the handlers, with the resize flag cleared: SIGWINCH notes a resize and wakes a sleep,
// and the crash signals give the terminal back, then end the process as they would have (on a
// stack of their own, so that a stack overflow still reaches them). Needs the break signals'
// wake pipe.
void installSignals();
// Puts back the handlers and the signal stack found before.
void uninstallSignals();

// True while a resize waits to be handled.
bool resizePending();
// Marks a resize as waiting (also the way to have the size read afresh).
void noteResize();
// Marks the waiting resize as handled.
void clearResize();

// ---- The emergency restore ----------------------------------------------------------------------

// Arms the crash handler with what it writes while the terminal is taken: `restore` always,
// `shapeReset` too once markShapeSent has been called. Each is cut to the room kept for it.
void armEmergencyRestore(const std::string& restore, const std::string& shapeReset);
// The cursor's shape has been changed: a crash must reset it too.
void markShapeSent();
// The terminal is given back: a crash from now on writes nothing.
void disarmEmergencyRestore();

// Writes all of `length` bytes to standard output, as far as the terminal takes them;
// async-signal-safe.
void writeRaw(const char* data, std::size_t length);

}  // namespace pp::terminal
