// propaideia: the multiplication table for Greek-speaking children, on a colour text screen with
// a speaker and an 18.2 Hz clock.
//
// main reads the options, chooses the window or the terminal, opens the speaker and that host,
// runs the start-up, and gives everything back on the way out; the program itself ends by
// unwinding to here (ProgramEnd), never by exit().
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/host_choice.hpp"
#include "app/options.hpp"
#include "console/console.hpp"
#include "hosts/audio/audio_out.hpp"
#include "hosts/terminal/terminal_host.hpp"
#include "hosts/window/window_host.hpp"
#include "run/screens.hpp"

namespace {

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
  pp::app::Options options;
  const pp::app::Parsed parsed =
      pp::app::parseOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  switch (parsed.kind) {
    case pp::app::Parsed::kHelp: std::fputs(pp::app::kHelp, stdout); return 0;
    case pp::app::Parsed::kVersion: std::printf("propaideia %s\n", PP_VERSION); return 0;
    case pp::app::Parsed::kError:
      std::fprintf(stderr, "propaideia: %s\n%s", parsed.error.c_str(), pp::app::kUsage);
      return 2;
    case pp::app::Parsed::kRun: break;
  }

  // Refuse before taking anything when there is nowhere to play.
  const pp::app::HostChoice choice = pp::app::chooseHost(
      options.display, {isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1,
                        pp::app::displayNamed()});
  if (choice.kind == pp::app::HostChoice::kNone) {
    std::fprintf(stderr, "propaideia: %s\n", choice.why.c_str());
    return 2;
  }
  const bool inWindow = choice.kind == pp::app::HostChoice::kWindow;

  // The speaker first, before the terminal is taken over: an unwritable recording file is
  // reported on a plain terminal, and the audio libraries' start-up chatter never reaches the
  // screen. Speaker and host share one clock, so that what is heard lines up with what is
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

  std::unique_ptr<pp::TerminalHost> terminal;
  std::unique_ptr<pp::WindowHost> window;
  pp::Host* host = nullptr;
  if (inWindow) {
    window = pp::WindowHost::open(error, clock, pp::WindowOptions{options.scale});
    host = window.get();
  } else {
    terminal = pp::TerminalHost::open(error, clock);
    host = terminal.get();
  }
  if (host == nullptr) {
    audio.reset();
    std::fprintf(stderr, "propaideia: %s\n", error.c_str());
    return 2;
  }

  int status = pp::kExitFarewell;
  {
    // A window leaves standard error where it was: it is not the player's screen.
    std::optional<QuietStderr> quiet;
    if (!inWindow) quiet.emplace();
    pp::Console con(*host, *audio);
    pp::RunState run;
    try {
      pp::StartUp(con, run);
    } catch (const pp::ProgramEnd& end) {
      status = end.status;
    }
    audio->finish(host->now());
    if (terminal) terminal->restore();
    if (window) window->restore();
  }

  if (const std::string why = audio->offReason(); !why.empty() && why != "muted")
    std::fprintf(stderr, "propaideia: sound was off: %s\n", why.c_str());
  if (const std::string why = audio->recordingError(); !why.empty())
    std::fprintf(stderr, "propaideia: the sound recording failed: %s\n", why.c_str());
  return status;
}
