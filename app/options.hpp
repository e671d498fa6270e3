// The command line: what the player asked for, read without side effects so that every case
// can be checked on its own.
#pragma once

#include <string>
#include <vector>

namespace pp::app {

// Where the screen goes: chosen from how the program was started, or forced by an option.
enum class Display { kAuto, kWindow, kTerminal };

struct Options {
  bool mute = false;
  std::string recordPath;  // empty: no recording
  Display display = Display::kAuto;
  int scale = 0;        // the window's starting size in multiples of 720 x 400; 0: chosen to fit
  bool reader = false;  // the terminal writes what a screen reader says, in place of the screen
};

// Whether the value of PROPAIDEIA_READER asks for the reader mode: set, not empty and not "0".
bool readerWanted(const char* value);

inline constexpr int kMaxScale = 4;

// What the command line asks for: a run, the help or the version text, or a usage error.
struct Parsed {
  enum Kind { kRun, kHelp, kVersion, kError } kind = kRun;
  std::string error;  // for kError: one line in the reader's language, without the program's name
};

// Reads the arguments after the program's name into `options`.
Parsed parseOptions(const std::vector<std::string>& args, Options& options);

// The short usage lines printed after a usage error, and the whole help text, in English:
// l10n::tr gives them in the reader's language.
extern const char* const kUsage;
extern const char* const kHelp;

}  // namespace pp::app
