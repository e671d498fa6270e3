// The terminal description's strings, as the bytes to send: read through curses' terminfo once
// the terminal is set up.
#pragma once

#include <string>

namespace pp::terminal {

// The bytes of a capability string, padding resolved; empty when the terminal lacks it.
std::string capability(const char* name);
// The cursor-style capability with one parameter (DECSCUSR where the terminal has it); empty
// when the terminal has none.
std::string cursorStyle(int style);
// Writes the bytes to the terminal as they are.
void writeAll(const std::string& bytes);

}  // namespace pp::terminal
