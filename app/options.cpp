/*
 * Turns the argument list into an Options and a verdict on what to do next, and holds the texts
 * shown for help and usage errors. One pass stores each choice as it is met, with an index shared
 * with takeValue so that an option can consume the word after it. Combinations are checked only
 * after that pass, so the order of the options makes no difference to those checks. A help or
 * version request or a faulty argument ends the reading at once, with earlier choices already
 * stored, so the options are complete only when the verdict is kRun.
 */
#include "app/options.hpp"

#include <charconv>
#include <string_view>

#include "l10n/l10n.hpp"

namespace pp::app {

// Translated where they are printed.
const char* const kUsage =
    N_("usage: propaideia [--window [--scale N] | --terminal | --reader] [--mute]\n"
       "                  [--record-sound FILE]\n"
       "       propaideia --help | --version\n");

// The range 1 to 4 is written out here and again in the --scale error, apart from kMaxScale, so a
// change of that constant needs both texts changed.
const char* const kHelp = N_(
    "propaideia - the multiplication table, in Greek, for children.\n"
    "\n"
    "Shows its 80 x 25 colour text screen in a window of its own, or in a terminal of at least\n"
    "80 x 25 cells with UTF-8. Started from a terminal it runs in that terminal; started with no\n"
    "terminal on standard input and output (from a desktop launcher, say) it opens its window\n"
    "when there is a display (DISPLAY or WAYLAND_DISPLAY).\n"
    "\n"
    "Options:\n"
    "  --window              open the window, even when started from a terminal\n"
    "  --terminal            run in the terminal, even when a display is there\n"
    "  --scale N             the window's starting size: N times 720 x 400 pixels, N from 1\n"
    "                        to 4 (default: 2 where that fits the desktop, else 1)\n"
    "  --reader              for a screen reader or a braille display: in place of the drawn\n"
    "                        screen, the terminal gets what the screen says as plain lines\n"
    "                        of text (also when PROPAIDEIA_READER=1 is in the environment)\n"
    "  --mute                no sound\n"
    "  --record-sound FILE   also write what the speaker played to FILE (16-bit mono WAV)\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "\n"
    "Keys: the menu takes 1 to 4 and 0; the ladder the arrows and Esc; the quiz and the\n"
    "calculator digits, Backspace and Enter. Ctrl+\\ is the break key: it ends the program at\n"
    "once, without the farewell; closing the window does the same. Ctrl+C is an ordinary key.\n"
    "SIGINT, SIGTERM and SIGHUP act as the break key. In the window, F11 or Alt+Enter toggles\n"
    "full screen.\n"
    "\n"
    "Exit status: 0 after the farewell, 1 after a fatal error, 130 after the break key, a closed\n"
    "window or a signal, 2 when it cannot start (bad option, no terminal and no display, no\n"
    "UTF-8 locale, a window that cannot open, a recording file that cannot be written).\n");

namespace {

Parsed error(std::string why) { return Parsed{Parsed::kError, std::move(why)}; }

// The value of an option given as "--name VALUE" or "--name=VALUE"; advances i past it. False
// when `arg` is not that option.
bool takeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
               std::string& value, bool& missing) {
  const std::string_view arg = args[i];
  missing = false;
  if (arg == name) {
    // Returning true with `missing` set lets the caller name the option that lacks its value;
    // false would end in "unknown option".
    if (i + 1 >= args.size()) {
      missing = true;
      return true;
    }
    // The next word is taken whatever it looks like: "--record-sound --mute" records to a file
    // called "--mute" and leaves the sound on.
    value = args[++i];
    return true;
  }
  // The length test keeps arg[name.size()] in range, and the '=' test keeps "--scaled" from
  // passing as --scale. For "--scale=2" the name has 7 characters, so the value starts at 8.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  return false;
}

}  // namespace

Parsed parseOptions(const std::vector<std::string>& args, Options& options) {
  bool window = false, terminal = false, scaled = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    std::string value;
    bool missing = false;
    if (arg == "--help" || arg == "-h") return Parsed{Parsed::kHelp, {}};
    if (arg == "--version") return Parsed{Parsed::kVersion, {}};
    if (arg == "--mute") {
      options.mute = true;
    } else if (arg == "--window") {
      window = true;
    } else if (arg == "--terminal") {
      terminal = true;
    } else if (arg == "--reader") {
      options.reader = true;
    } else if (takeValue(args, i, "--record-sound", value, missing)) {
      // An empty recordPath means no recording, so accepting "--record-sound=" would drop the
      // request silently.
      if (missing || value.empty()) return error(_("--record-sound needs a file name"));
      options.recordPath = value;
    } else if (takeValue(args, i, "--scale", value, missing)) {
      int n = 0;
      // from_chars stops at the first character that is no digit, so `end` must be the end of the
      // value: "2x" gives n = 2 but is refused. An empty or overflowing value sets ec.
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (missing || ec != std::errc() || end != value.data() + value.size() || n < 1 ||
          n > kMaxScale)
        return error(_("--scale needs a whole number from 1 to 4"));
      options.scale = n;
      scaled = true;
    } else {
      return error(l10n::fill(_("unknown option '%s'"), {args[i]}));
    }
  }
  if (window && terminal) return error(_("--window and --terminal cannot both be given"));
  if (window && options.reader)
    return error(_("--reader is for the terminal: the window offers nothing to a screen reader"));
  // The reader's lines are written to the terminal.
  if (options.reader) terminal = true;
  // `terminal` may come from --reader here, so "--reader --scale 2" is refused too. With neither
  // host forced the scale is kept, as the window may still be chosen.
  if (scaled && terminal) return error(_("--scale is for the window, not the terminal"));
  options.display = window ? Display::kWindow : terminal ? Display::kTerminal : Display::kAuto;
  return Parsed{};
}

// Only the exact text "0" declines; "00" or "no" still asks for the reader. The null test must
// come first, since the value is read right after it.
bool readerWanted(const char* value) {
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace pp::app
