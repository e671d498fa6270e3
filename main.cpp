// propaideia: the multiplication table for Greek-speaking children, on a colour text screen with
// a speaker and an 18.2 Hz clock.
//
// main opens the speaker and the terminal, runs the start-up, and gives everything back on the
// way out; the program itself ends by unwinding to here (ProgramEnd), never by exit().
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "hosts/audio/audio_out.hpp"
#include "hosts/terminal/terminal_host.hpp"
#include "run/screens.hpp"

namespace {

constexpr const char* kUsage =
    "usage: propaideia [--mute] [--record-sound FILE]\n"
    "       propaideia --help | --version\n";

constexpr const char* kHelp =
    "propaideia - the multiplication table, in Greek, for children.\n"
    "\n"
    "Runs in a terminal of at least 80 x 25 cells with UTF-8.\n"
    "\n"
    "Options:\n"
    "  --mute                no sound\n"
    "  --record-sound FILE   also write what the speaker played to FILE (16-bit mono WAV)\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "\n"
    "Keys: the menu takes 1 to 4 and 0; the ladder the arrows and Esc; the quiz and the\n"
    "calculator digits, Backspace and Enter. Ctrl+\\ is the break key: it ends the program at\n"
    "once, without the farewell. Ctrl+C is an ordinary key. SIGINT, SIGTERM and SIGHUP act as the\n"
    "break key.\n"
    "\n"
    "Exit status: 0 after the farewell, 1 after a fatal error, 130 after the break key or a\n"
    "signal, 2 when it cannot start (bad option, no terminal, no UTF-8 locale, a recording file\n"
    "that cannot be written).\n";

struct Options {
  bool mute = false;
  std::string recordPath;
};

// Reads the command line; returns an exit status when the program should not run.
std::optional<int> parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("propaideia %s\n", PP_VERSION);
      return 0;
    }
    if (arg == "--mute") {
      options.mute = true;
    } else if (arg == "--record-sound" && i + 1 < argc) {
      options.recordPath = argv[++i];
    } else if (arg.starts_with("--record-sound=")) {
      options.recordPath = std::string(arg.substr(std::strlen("--record-sound=")));
    } else {
      std::fprintf(stderr, "propaideia: unknown option '%s'\n%s", argv[i], kUsage);
      return 2;
    }
    if (options.recordPath.empty() && arg.starts_with("--record-sound")) {
      std::fprintf(stderr, "propaideia: --record-sound needs a file name\n%s", kUsage);
      return 2;
    }
  }
  return std::nullopt;
}

// Keeps library chatter off the player's screen: while the terminal is ours, whatever is written
// to standard error goes nowhere. Restored before main reports anything itself.
class QuietStderr {
 public:
  QuietStderr() {
    saved_ = dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() { restore(); }
  void restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }

 private:
  int saved_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto status = parseOptions(argc, argv, options)) return *status;

  // Refuse before taking anything when there is no terminal to play on.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "propaideia: needs a terminal on standard input and output\n");
    return 2;
  }

  // The speaker first, before the terminal is taken over: an unwritable recording file is
  // reported on a plain terminal, and the audio libraries' start-up chatter never reaches the
  // screen. Speaker and terminal share one clock, so that what is heard lines up with what is
  // shown.
  const pp::StepClock clock;
  std::string error;
  pp::audio::AudioOptions audioOptions;
  audioOptions.mute = options.mute;
  audioOptions.recordPath = options.recordPath;
  auto audio = pp::audio::AudioOut::open(audioOptions, [&clock] { return clock.now(); }, error);
  if (!audio) {
    std::fprintf(stderr, "propaideia: %s\n", error.c_str());
    return 2;
  }

  auto host = pp::TerminalHost::open(error, clock);
  if (!host) {
    audio.reset();
    std::fprintf(stderr, "propaideia: %s\n", error.c_str());
    return 2;
  }

  int status = pp::kExitFarewell;
  {
    QuietStderr quiet;
    pp::Console con(*host, *audio);
    pp::RunState run;
    try {
      pp::StartUp(con, run);
    } catch (const pp::ProgramEnd& end) {
      status = end.status;
    }
    audio->finish(host->now());
    host->restore();
  }

  if (const std::string why = audio->offReason(); !why.empty() && why != "muted")
    std::fprintf(stderr, "propaideia: sound was off: %s\n", why.c_str());
  if (const std::string why = audio->recordingError(); !why.empty())
    std::fprintf(stderr, "propaideia: the sound recording failed: %s\n", why.c_str());
  return status;
}
