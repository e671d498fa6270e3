// propaideia: the multiplication table for Greek-speaking children, on a colour text screen with
// a speaker and an 18.2 Hz clock.
//
// main opens the speakers and the terminal, runs the start-up, and gives everything back on the
// way out; the program itself ends by unwinding to here (ProgramEnd), never by exit().
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "hosts/audio/device_speaker.hpp"
#include "hosts/audio/wav_recorder.hpp"
#include "hosts/shared/speaker_fan_out.hpp"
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

// Keeps library chatter off the player's screen: from the sound's opening on, and while the
// terminal is ours, whatever is written to standard error goes nowhere (ALSA's library, for
// one, prints a dozen lines straight to fd 2 on a machine without a sound card). Restored
// before main reports anything itself.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() { restore(); }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

  // Gives standard error back; later calls do nothing.
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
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

  // The recording first, before the terminal is taken over, so that a file that cannot be
  // written is reported on a plain terminal. Speaker and terminal share one clock, so that what
  // is heard lines up with what is shown.
  const pp::StepClock clock;
  const auto now = [&clock] { return clock.now(); };
  std::string error;
  std::unique_ptr<pp::audio::WavRecorder> recorder;
  if (!options.recordPath.empty()) {
    recorder = pp::audio::WavRecorder::open(options.recordPath, now, error);
    if (!recorder) {
      std::fprintf(stderr, "propaideia: %s\n", error.c_str());
      return 2;
    }
  }

  // The sound device opens on its own thread while the terminal is set up; what the audio
  // libraries say meanwhile never reaches the screen.
  QuietStderr quiet;
  std::unique_ptr<pp::audio::DeviceSpeaker> device;
  if (!options.mute) device = std::make_unique<pp::audio::DeviceSpeaker>(now);
  pp::SpeakerFanOut speaker;
  if (device) speaker.add(*device);
  if (recorder) speaker.add(*recorder);

  auto host = pp::TerminalHost::open(error, clock);
  if (!host) {
    device.reset();
    recorder.reset();
    quiet.restore();
    std::fprintf(stderr, "propaideia: %s\n", error.c_str());
    return 2;
  }

  int status = pp::kExitFarewell;
  {
    pp::Console con(*host, speaker);
    pp::RunState run;
    try {
      pp::StartUp(con, run);
    } catch (const pp::ProgramEnd& end) {
      status = end.status;
    }
    if (device) device->finish();
    if (recorder) recorder->finish(host->now());
    host->restore();
  }
  quiet.restore();

  if (device) {
    if (const std::string why = device->offReason(); !why.empty())
      std::fprintf(stderr, "propaideia: sound was off: %s\n", why.c_str());
  }
  if (recorder) {
    if (const std::string why = recorder->error(); !why.empty())
      std::fprintf(stderr, "propaideia: the sound recording failed: %s\n", why.c_str());
  }
  return status;
}
