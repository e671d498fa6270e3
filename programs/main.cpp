// propaideia: the multiplication table for Greek-speaking children, on a colour text screen with
// a speaker and an 18.2 Hz clock.
//
// main reads the options, chooses the window or the terminal, opens the speakers and that host,
// plays the game (game/), and gives everything back on the way out; the program itself ends by
// unwinding to RunGame (ProgramEnd), never by exit().
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/host_choice.hpp"
#include "app/options.hpp"
#include "game/game.hpp"
#include "hosts/audio/device_speaker.hpp"
#include "hosts/audio/speaker_fan_out.hpp"
#include "hosts/audio/wav_recorder.hpp"
#include "hosts/terminal/reader_host.hpp"
#include "hosts/terminal/terminal_host.hpp"
#include "hosts/window/window_host.hpp"
#include "l10n/l10n.hpp"

namespace {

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
  pp::l10n::init();
  pp::app::Options options;
  const pp::app::Parsed parsed =
      pp::app::parseOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  switch (parsed.kind) {
    case pp::app::Parsed::kHelp: std::fputs(_(pp::app::kHelp), stdout); return 0;
    case pp::app::Parsed::kVersion: std::printf("propaideia %s\n", PP_VERSION); return 0;
    case pp::app::Parsed::kError:
      std::fprintf(stderr, "propaideia: %s\n%s", parsed.error.c_str(), _(pp::app::kUsage));
      return 2;
    case pp::app::Parsed::kRun: break;
  }
  // The reader mode, asked for once in the environment: for a terminal only; the window shows
  // what it shows.
  if (pp::app::readerWanted(std::getenv("PROPAIDEIA_READER")) &&
      options.display != pp::app::Display::kWindow)
    options.reader = true;

  // Refuse before taking anything when there is nowhere to play.
  const pp::app::HostChoice choice = pp::app::chooseHost(
      options.display,
      {isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1, pp::app::displayNamed()});
  if (choice.kind == pp::app::HostChoice::kNone) {
    std::fprintf(stderr, "propaideia: %s\n", choice.why.c_str());
    return 2;
  }
  const bool inWindow = choice.kind == pp::app::HostChoice::kWindow;

  // The recording first, before the terminal is taken over, so that a file that cannot be
  // written is reported on a plain terminal. Speakers and host share one clock, so that what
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

  // The sound device opens on its own thread once the first frame is out: loading SDL and its
  // fifty libraries beside the terminal's set-up held that frame up by milliseconds, a sound
  // server's answer held up the window's, and nothing sounds before the intro's end. What the
  // audio libraries say never reaches the screen (nor, for the window, the terminal it was
  // started from).
  QuietStderr quiet;
  std::unique_ptr<pp::audio::DeviceSpeaker> device;
  if (!options.mute)
    device = std::make_unique<pp::audio::DeviceSpeaker>(now, pp::audio::DeviceSpeaker::kLater);
  pp::SpeakerFanOut speaker;
  if (device) speaker.add(*device);
  if (recorder) speaker.add(*recorder);

  std::unique_ptr<pp::TerminalHost> terminal;
  std::unique_ptr<pp::ReaderHost> reader;
  std::unique_ptr<pp::WindowHost> window;
  pp::Host* host = nullptr;
  if (inWindow) {
    pp::WindowOptions shape;
    shape.scale = options.scale;
    // The X server gone (a crashed session, a dropped remote display): nothing of the window can
    // be given back, nor the farewell shown. The recording is closed as a whole file, the line
    // said on the standard error given back, and the program ends at once.
    shape.lost = [&](const std::string& why) {
      if (recorder) recorder->finish(clock.now());
      quiet.restore();
      std::fprintf(stderr, "propaideia: %s\n", why.c_str());
      std::fflush(stderr);
      std::_Exit(2);
    };
    window = pp::WindowHost::open(error, clock, shape);
    // The window is SDL's too, and SDL cannot start two of its parts from two threads at once:
    // the window waits while the device opens.
    if (window && device)
      window->afterFirstFrame([&device] {
        device->startOpening();
        device->waitOpen();
      });
    host = window.get();
  } else if (options.reader) {
    reader = pp::ReaderHost::open(error, clock);
    host = reader.get();
  } else {
    terminal = pp::TerminalHost::open(error, clock);
    if (terminal && device) terminal->afterFirstFrame([&device] { device->startOpening(); });
    host = terminal.get();
  }
  if (host == nullptr) {
    device.reset();
    recorder.reset();
    quiet.restore();
    std::fprintf(stderr, "propaideia: %s\n", error.c_str());
    return 2;
  }

  // At the end, while the last screen is still there: the sound plays out and the host gives
  // back what it took.
  const int status = pp::RunGame(*host, speaker, [&](int) {
    if (device) device->finish();
    if (recorder) recorder->finish(host->now());
    if (terminal) terminal->restore();
    if (reader) reader->restore();
    if (window) window->restore();
  });
  quiet.restore();

  if (device) {
    if (const std::string why = device->offReason(); !why.empty())
      std::fprintf(stderr, "propaideia: %s\n",
                   pp::l10n::fill(_("sound was off: %s"), {why}).c_str());
  }
  if (recorder) {
    if (const std::string why = recorder->error(); !why.empty())
      std::fprintf(stderr, "propaideia: %s\n",
                   pp::l10n::fill(_("the sound recording failed: %s"), {why}).c_str());
  }
  return status;
}
