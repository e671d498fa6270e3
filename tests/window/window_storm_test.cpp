// A random storm on the real program in its window, under a window manager.
//
// Random keys (letters Latin and Greek, digits, the editing and function keys, Ctrl+letters,
// the arrows; never the break key) in bursts, with the window's own events among them: resizes
// from the minimum to the whole screen, F11 and Alt+Enter, minimising and restoring, the focus
// taken away and given back. Steered as the terminal's random run is: the menu chooses the
// activities not reached yet first and random ones after that; the quiz and the calculator get
// digits among the random keys and the driver's Enter, the again prompt Enter or Esc; each visit
// ends by the way back to the menu after a random number of bursts. The screen is told from the
// window's pixels (a text each screen shows, compared cell by cell with the rasteriser's), and at
// checkpoints the whole window is compared with the rasteriser's frame of the model after the
// same keys on the virtual host: the name prompt, the menu, the table, the ladder after each
// burst of moves, the calculator at each again prompt, the quiz's first question (its factors
// and count loose) and the farewell in one of its colours, at whatever scale the window then
// shows. Every run ends through the farewell with status 0 (a random "0" at the menu ends one
// early; the next starts at once), and every screen must have been reached.
//
// The number of events and the seed come from PP_STORM_EVENTS (default 150) and PP_STORM_SEED
// (default 7). The full storm of 20 000 events:
//   PP_STORM_EVENTS=20000 build/tests/window/window_e2e --gtest_filter='WindowStorm.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/steering.hpp"
#include "tests/window/window_run.hpp"

namespace pp::xtest {
namespace {

// ---- The keys -----------------------------------------------------------------------------------

// A key as xdotool names it, and the key press the model gets for it.
struct Key {
  std::string name;
  KeyPress press;
};

KeyPress typedAs(const char* utf8) {
  const Text t = fromUtf8(utf8);
  return KeyPress{static_cast<std::uint8_t>(t.at(0)), 0};
}

// Every key the storm presses at random.
const std::vector<Key>& randomKeys() {
  static const std::vector<Key> all = [] {
    std::vector<Key> k;
    for (char c = 'a'; c <= 'z'; ++c) k.push_back({std::string(1, c), keys::ch(c)});
    for (char c = 'A'; c <= 'Z'; c += 5) k.push_back({std::string(1, c), keys::ch(c)});
    for (char c = '0'; c <= '9'; ++c) k.push_back({std::string(1, c), keys::ch(c)});
    for (const auto& [name, c] : {std::pair{"space", ' '},
                                  {"minus", '-'},
                                  {"period", '.'},
                                  {"comma", ','},
                                  {"plus", '+'},
                                  {"slash", '/'}})
      k.push_back({name, keys::ch(c)});
    // Greek letters as a Greek layout's keys send them.
    for (const auto& [name, text] : {std::pair{"Greek_alpha", "α"},
                                     {"Greek_OMEGA", "Ω"},
                                     {"Greek_lambda", "λ"},
                                     {"Greek_finalsmallsigma", "ς"},
                                     {"Greek_alphaaccent", "ά"}})
      k.push_back({name, typedAs(text)});
    k.push_back({"BackSpace", keys::kBackspace});
    k.push_back({"Escape", keys::kEsc});
    for (const auto& [name, scan] : {std::pair{"Up", keys::kScanUp},
                                     {"Down", keys::kScanDown},
                                     {"Left", keys::kScanLeft},
                                     {"Right", keys::kScanRight},
                                     {"Home", keys::kScanHome},
                                     {"End", keys::kScanEnd},
                                     {"Prior", keys::kScanPageUp},
                                     {"Next", keys::kScanPageDown},
                                     {"Insert", keys::kScanInsert},
                                     {"Delete", keys::kScanDelete},
                                     {"F1", keys::kScanF1},
                                     {"F5", std::uint8_t(keys::kScanF1 + 4)},
                                     {"F10", keys::kScanF10},
                                     {"F12", keys::kScanF12}})
      k.push_back({name, keys::extended(scan)});
    // Ctrl+letters, but for those whose codes move the print (bell, tab, line feed, home, form
    // feed, carriage return): printed again as part of the name, they would wipe or move what
    // tells the screens apart.
    for (char c = 'a'; c <= 'z'; ++c)
      if (std::string("ghijklm").find(c) == std::string::npos)
        k.push_back(
            {std::string("ctrl+") + c, KeyPress{static_cast<std::uint8_t>(c - 'a' + 1), 0}});
    return k;
  }();
  return all;
}

const Key kEnterKey{"Return", keys::kEnter};
const Key kEscKey{"Escape", keys::kEsc};

Key digitKey(char d) { return {std::string(1, d), keys::ch(d)}; }

// ---- What the window shows ----------------------------------------------------------------------

enum class Showing {
  kNone,
  kIntro,
  kName,
  kMenu,
  kTable,
  kLadder,
  kQuiz,
  kScore,
  kCalculator,
  kAgain,
  kFarewell
};

// A text a screen shows, where and in which colours: its cells in a frame of the model.
struct Probe {
  Showing screen;
  std::vector<int> cells;
  std::vector<std::vector<std::uint32_t>> frames;  // any of these will do (colours, phases)
};

// The cells where `text` (code page 737) stands in `s`, from (row, col).
Probe probeAt(Showing screen, const Screen& s, int row, int col, std::size_t length) {
  Probe p{screen, cellRun(row, col, static_cast<int>(length)), {}};
  for (const raster::Phase& ph : allPhases()) p.frames.push_back(rgbFrame(s, ph));
  return p;
}

// The first place `text` stands in `s`, 1-based; throws when nowhere.
std::pair<int, int> find(const Screen& s, std::string_view text, const char* utf8) {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c + static_cast<int>(text.size()) - 1 <= kCols; ++c) {
      bool all = true;
      for (std::size_t i = 0; i < text.size() && all; ++i)
        all = s.at(r, c + static_cast<int>(i)).ch == static_cast<std::uint8_t>(text[i]);
      if (all) return {r, c};
    }
  throw std::runtime_error(std::string("\"") + utf8 + "\" is not on the model's screen");
}

Probe probeFor(Showing screen, const Screen& s, const char* utf8) {
  const Text t = fromUtf8(utf8);
  const std::string text(t.begin(), t.end());
  const auto [row, col] = find(s, text, utf8);
  return probeAt(screen, s, row, col, text.size());
}

// A capture as a PPM picture, for a look at what the window showed.
void writePpm(const Image& img, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6\n%d %d\n255\n", img.width, img.height);
  for (const std::uint32_t p : img.pixels) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                  static_cast<unsigned char>(p >> 8),
                                  static_cast<unsigned char>(p)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

// The scale a capture shows the screen at: the largest whole one that fits, at least 1.
int scaleOf(const Image& img) {
  return std::max(1, std::min(img.width / raster::kWidth, img.height / raster::kHeight));
}

// The model's screens the probes come from, for a player named "A".
std::vector<Probe> makeProbes() {
  const std::vector<KeyPress> menu = kToName + typed("A") + std::vector<KeyPress>{keys::kEnter};
  const auto then = [&](const std::vector<KeyPress>& more) { return menu + more; };
  const auto shows = [](const char* utf8, int row) {
    const Text t = fromUtf8(utf8);
    return [t, row](const Screen& s) {
      for (int c = 1; c <= kCols; ++c)
        if (s.at(row, c).ch == static_cast<std::uint8_t>(t.at(0))) return true;
      return false;
    };
  };
  std::vector<Probe> p;
  p.push_back(probeAt(Showing::kIntro, modelScreen({}), 24, 50, 25));
  p.push_back(probeFor(Showing::kName, modelScreen(kToName), "Πως σε λένε"));
  p.push_back(probeFor(Showing::kMenu, modelScreen(menu), "Τι θέλεις να κάνεις "));
  p.push_back(probeFor(Showing::kTable, modelScreen(then({keys::ch('1')})), "Π Ι Ν Α Κ Α Σ"));
  p.push_back(probeFor(Showing::kLadder, modelScreen(then({keys::ch('2')})), "Πίσω στο MENU"));
  // The again prompt and the score board stand under the question or the product: looked for
  // before the quiz and the calculator.
  const Screen again =
      modelScreen(then({keys::ch('4'), keys::ch('2'), keys::kEnter, keys::ch('3'), keys::kEnter}));
  p.push_back(probeFor(Showing::kAgain, again, "Ξανά ..."));
  const Screen score =
      modelScreen(then({keys::ch('3'), keys::kEnter}), shows("ΑΠΑΝΤΗΣΕΙΣ", 18), 6000);
  p.push_back(probeFor(Showing::kScore, score, "ΑΠΑΝΤΗΣΕΙΣ"));
  p.push_back(probeFor(Showing::kQuiz, modelScreen(then({keys::ch('3')})), "δευτερόλεπτα"));
  p.push_back(probeFor(Showing::kCalculator, modelScreen(then({keys::ch('4')})), "Ρ Ω Τ Η Σ Ε"));
  // The goodbye line in any of its fourteen colours.
  Probe bye{Showing::kFarewell, {}, {}};
  for (int c = 1; c <= 14; ++c) {
    const Screen s = modelScreen(then({keys::ch('0')}), goodbyeIn(c), kFarewellSettle);
    Probe one = probeFor(Showing::kFarewell, s, "Σε περιμένω");
    bye.cells = one.cells;
    bye.frames.push_back(one.frames[0]);
  }
  p.push_back(bye);
  return p;
}

// Every screen whose probe `img` shows: its cells as one of the probe's frames.
std::set<Showing> matches(const Image& img, const std::vector<Probe>& probes) {
  std::set<Showing> out;
  const int scale = scaleOf(img);
  for (const Probe& p : probes)
    for (const auto& f : p.frames)
      if (xtest::matches(img, f, scale, {}, &p.cells)) {
        out.insert(p.screen);
        break;
      }
  return out;
}

// What the window shows, of the screens it matches: the again prompt and the score board stand
// under the question or the product (and the score board under the next question too).
Showing primary(const std::set<Showing>& m) {
  for (const Showing s :
       {Showing::kIntro, Showing::kName, Showing::kMenu, Showing::kTable, Showing::kLadder,
        Showing::kAgain, Showing::kQuiz, Showing::kCalculator, Showing::kFarewell, Showing::kScore})
    if (m.contains(s)) return s;
  return Showing::kNone;
}

// ---- One run of the program ---------------------------------------------------------------------

// The program's runs one after the other on the storm's display, each a WindowRun.
class StormRun {
 public:
  explicit StormRun(const XServer& x) : x_(x) {}

  void start() {
    run_.reset();
    run_ = std::make_unique<WindowRun>(x_, std::vector<std::string>{"--window", "--scale", "1"});
    focus();
    ++runs_;
  }

  // The run's end: status 0 through the farewell, nothing on standard error.
  void expectEnded() {
    SCOPED_TRACE("run " + std::to_string(runs_));
    EXPECT_EQ(program().waitExit(e2e::scaled(milliseconds(30000))), 0) << output();
    EXPECT_EQ(output(), "");
  }

  // Raises and focuses the window, and waits until the keyboard's focus is there: keys sent
  // before that would go elsewhere.
  void focus() {
    Window& w = window();
    w.activate();
    if (!waitUntil([&] { return w.focused(); }, milliseconds(3000))) {
      w.focus();
      EXPECT_TRUE(waitUntil([&] { return w.focused(); })) << "the window never took the focus";
    }
  }

  std::string output() const { return run_->output(); }
  Child& program() { return run_->program(); }
  Window& window() { return run_->window(); }
  int runs() const { return runs_; }

 private:
  const XServer& x_;
  std::unique_ptr<WindowRun> run_;
  int runs_ = 0;
};

// ---- The steering -------------------------------------------------------------------------------

// The menu's choices: each key, the screens it leads to, its weight and its most bursts.
using Activity = test::Activity<char, Showing>;
const Activity kActivities[] = {
    {'1', {Showing::kTable}, 1, 1},
    {'2', {Showing::kLadder}, 3, 10},
    {'3', {Showing::kQuiz, Showing::kScore}, 1, 2},
    {'4', {Showing::kCalculator}, 3, 6},
};

const char* nameOf(Showing s) {
  switch (s) {
    case Showing::kIntro: return "intro";
    case Showing::kName: return "name";
    case Showing::kMenu: return "menu";
    case Showing::kTable: return "table";
    case Showing::kLadder: return "ladder";
    case Showing::kQuiz: return "quiz";
    case Showing::kScore: return "score";
    case Showing::kCalculator: return "calculator";
    case Showing::kAgain: return "again";
    case Showing::kFarewell: return "farewell";
    case Showing::kNone: break;
  }
  return "none";
}

TEST(WindowStorm, RandomKeysAndWindowEventsAcrossEveryScreen) {
  const std::size_t total = test::envNumber("PP_STORM_EVENTS", 150);
  const auto seed = static_cast<unsigned>(test::envNumber("PP_STORM_SEED", 7));
  RecordProperty("events", static_cast<int>(total));
  RecordProperty("seed", static_cast<int>(seed));
  const auto began = Clock::now();
  std::mt19937 rng(seed);
  const auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };

  XServer x(1920, 1080);
  ASSERT_TRUE(x.startWindowManager()) << "openbox did not start";
  std::vector<std::string> greek;
  for (const Key& k : randomKeys())
    if (k.name.starts_with("Greek_")) greek.push_back(k.name);
  ASSERT_TRUE(x.addKeys(greek));
  const std::vector<Probe> probes = makeProbes();
  StormRun run(x);
  run.start();

  std::size_t events = 0, keyEvents = 0, windowEvents = 0, checkpoints = 0;
  std::set<std::string> seen;
  std::map<std::string, int> disturbances;
  bool fullScreen = false;

  // The keys the program has had in this run, as the model gets them: to the menu, and since
  // the current visit began.
  std::vector<KeyPress> toMenu, visit;
  bool named = false;  // the name has been entered: toMenu leads to the menu
  char activity = 0;   // the visit's menu key
  std::size_t visitLeft = 0;
  Showing last = Showing::kNone;

  // What the window shows now, each screen it matches noted as reached. Nothing while it is
  // minimised or between frames.
  const auto look = [&] {
    const auto img = run.window().capture();
    if (!img) return Showing::kNone;
    const std::set<Showing> m = matches(*img, probes);
    for (const Showing s : m) seen.insert(nameOf(s));
    return primary(m);
  };
  const auto press = [&](const std::vector<Key>& ks) {
    if (ks.empty()) return;
    std::vector<std::string> names;
    for (const Key& k : ks) {
      names.push_back(k.name);
      (named ? visit : toMenu).push_back(k.press);
    }
    run.window().keys(names, 10);
    events += ks.size();
    keyEvents += ks.size();
  };
  const auto randomBurst = [&](std::size_t most, const std::function<bool(const Key&)>& allowed) {
    std::vector<Key> ks;
    for (std::size_t n = 1 + below(most); n > 0; --n) {
      const Key& k = randomKeys()[below(randomKeys().size())];
      if (allowed(k)) ks.push_back(k);
    }
    return ks;
  };
  const auto digits = [&] {
    std::vector<Key> ks;
    for (std::size_t n = 1 + below(3); n > 0; --n) {
      if (below(4) == 0) {
        const Key& k = randomKeys()[below(randomKeys().size())];
        if (k.press != keys::kEsc) ks.push_back(k);
      } else {
        ks.push_back(digitKey(static_cast<char>('0' + below(10))));
      }
    }
    return ks;
  };

  // Waits until the window shows one of `wanted` at its scale then, in the phase it is in
  // (with the cells `alts` gives as any of its frames), and counts the checkpoint.
  const auto checkpoint = [&](const char* what, const std::vector<Screen>& wanted,
                              const std::function<Alternatives(raster::Phase)>& alts = {}) {
    std::string last = "nothing captured";
    const bool ok = waitUntil([&] {
      const auto shot = run.window().capture();
      if (!shot) return false;
      const int scale = scaleOf(*shot);
      for (const Screen& want : wanted)
        for (const raster::Phase& ph : allPhases()) {
          const std::string d =
              difference(*shot, rgbFrame(want, ph), scale, alts ? alts(ph) : Alternatives{});
          if (d.empty()) return true;
          last = std::to_string(shot->width) + " x " + std::to_string(shot->height) + ": " + d;
        }
      return false;
    });
    ++checkpoints;
    if (ok) return;
    // What was shown, for a look, and the keys the model had.
    std::string keysText;
    for (const KeyPress& k : toMenu)
      keysText += " " + std::to_string(k.ch) + "/" + std::to_string(k.scan);
    const std::string saved = "/tmp/pp-storm-" + std::to_string(seed) + ".ppm";
    if (const auto shot = run.window().capture()) writePpm(*shot, saved);
    ADD_FAILURE() << "run " << run.runs() << ", " << what << ": " << last
                  << "\n(the window: " << saved << "; the keys to the menu:" << keysText << ")";
  };

  // The window's own events, between the keys: each leaves the window shown and focused.
  const auto disturb = [&] {
    Window& w = run.window();
    switch (below(6)) {
      case 0:
      case 1: {
        if (fullScreen) break;
        const int width = 720 + static_cast<int>(below(1920 - 720 + 1));
        const int height = 400 + static_cast<int>(below(1080 - 400 + 1));
        w.resize(width, height);
        ++disturbances["resize"];
        break;
      }
      case 2:
        w.key(below(2) == 0 ? "F11" : "alt+Return");
        fullScreen = !fullScreen;
        ++disturbances["full screen"];
        break;
      case 3:
        w.minimise();
        std::this_thread::sleep_for(milliseconds(below(300)));
        run.focus();
        ++disturbances["minimise"];
        break;
      default:
        x.focusNothing();
        std::this_thread::sleep_for(milliseconds(below(300)));
        run.focus();
        ++disturbances["focus"];
        break;
    }
    ++events;
    ++windowEvents;
  };

  const auto reached = [&](const std::vector<Showing>& screens) {
    return std::all_of(screens.begin(), screens.end(),
                       [&](Showing s) { return seen.contains(nameOf(s)); });
  };
  const auto everyActivity = [&] { return test::everyActivity(kActivities, reached); };
  const auto chooseActivity = [&]() -> const Activity& {
    return test::chooseActivity(kActivities, reached, below);
  };
  // Until the window shows something else than `was` (or the program has ended).
  const auto waitOff = [&](Showing was, milliseconds timeout = milliseconds(5000)) {
    waitUntil([&] { return !run.program().running() || look() != was; }, timeout);
  };
  const auto newRun = [&] {
    run.expectEnded();
    run.start();
    toMenu.clear();
    visit.clear();
    named = false;
    fullScreen = false;
    last = Showing::kNone;
  };

  int idle = 0;
  const auto deadline = Clock::now() + std::chrono::minutes(90);
  while ((events < total || !everyActivity()) && Clock::now() < deadline &&
         !testing::Test::HasFailure()) {
    if (!run.program().running()) {
      newRun();
      continue;
    }
    if (below(4) == 0) {
      disturb();
      continue;
    }
    const Showing now = look();
    idle = now == Showing::kNone ? idle + 1 : 0;
    const bool arrived = now != last;
    last = now;
    switch (now) {
      case Showing::kIntro:
        press({randomKeys()[below(randomKeys().size())]});
        toMenu = {keys::ch(' ')};  // any key ends the intro; the model's is a space
        waitOff(now);
        if (look() == Showing::kName) checkpoint("the name prompt", {modelScreen(toMenu)});
        break;
      case Showing::kName:
        press(randomBurst(8, [](const Key& k) { return k.press != keys::kTab; }));
        if (below(2) == 0) {
          press({kEnterKey});
          waitOff(now, milliseconds(3000));
        }
        break;
      case Showing::kMenu: {
        named = true;  // what toMenu holds led here
        if (arrived) checkpoint("the menu", {modelScreen(toMenu)});
        // Now and then a wrong key or two first (their sweeps sound), never one that chooses.
        if (below(8) == 0)
          press(randomBurst(2, [](const Key& k) { return k.press.ch < '0' || k.press.ch > '4'; }));
        visit.clear();
        if (!run.program().running() || look() != Showing::kMenu) break;
        // Once every activity has been reached, a run ends through the farewell now and then,
        // and the next one starts.
        if (everyActivity() && below(12) == 0) {
          press({digitKey('0')});
          waitOff(now, milliseconds(10000));
          break;
        }
        const Activity& next = chooseActivity();
        activity = next.key;
        visitLeft = 1 + below(next.bursts);
        press({digitKey(next.key)});
        visit.clear();
        waitOff(now, milliseconds(10000));
        if (activity == '1' && look() == Showing::kTable)
          checkpoint("the table", {modelScreen(toMenu + std::vector<KeyPress>{keys::ch('1')})});
        if (activity == '3' && look() == Showing::kQuiz) {
          const Screen question = modelScreen(toMenu + std::vector<KeyPress>{keys::ch('3')});
          checkpoint("the quiz's question", {question}, looseQuizCells(question));
        }
        break;
      }
      case Showing::kTable:
        press({randomKeys()[below(randomKeys().size())]});
        waitOff(now, milliseconds(3000));
        break;
      case Showing::kLadder:
        if (visitLeft > 0) {
          --visitLeft;
          const auto notEsc = [](const Key& k) { return k.press != keys::kEsc; };
          std::vector<Key> moves = randomBurst(8, notEsc);
          for (std::size_t n = below(6); n > 0; --n)
            if (const Key& k = randomKeys()[below(randomKeys().size())]; notEsc(k))
              moves.push_back(k);
          press(moves);
          checkpoint("the ladder",
                     {modelScreen(toMenu + std::vector<KeyPress>{keys::ch('2')} + visit)});
        } else {
          press({kEscKey});
          waitOff(now, milliseconds(3000));
        }
        break;
      case Showing::kQuiz:
        if (visitLeft > 0) --visitLeft;
        press(digits());
        press({kEnterKey});
        waitUntil([&] { return !run.program().running() || look() == Showing::kAgain; },
                  milliseconds(5000));
        break;
      case Showing::kCalculator:
        if (visitLeft > 0) --visitLeft;
        press(digits());
        press({kEnterKey});
        break;
      case Showing::kAgain:
        if (activity == '4')
          checkpoint("the calculator's product",
                     {modelScreen(toMenu + std::vector<KeyPress>{keys::ch('4')} + visit)});
        press({visitLeft > 0 ? kEnterKey : kEscKey});
        waitOff(now, milliseconds(3000));
        break;
      case Showing::kScore:
        std::this_thread::sleep_for(milliseconds(50));  // the again prompt comes under it
        break;
      case Showing::kFarewell:
        // The goodbye line goes through fourteen colours, 0.2 s each: one of them shows. (A
        // name too long to hold ends here too, before any menu.)
        if (named) {
          std::vector<Screen> colours;
          for (int c = 1; c <= 14; ++c)
            colours.push_back(modelScreen(toMenu + std::vector<KeyPress>{keys::ch('0')},
                                          goodbyeIn(c), kFarewellSettle));
          checkpoint("the farewell", colours);
        }
        run.program().waitExit(e2e::scaled(milliseconds(30000)));
        break;
      case Showing::kNone:
        // Between frames, minimised, or a screen being drawn; after some seconds an Enter,
        // which ends whatever entry is left.
        if (idle % 100 == 99) press({kEnterKey});
        std::this_thread::sleep_for(milliseconds(20));
        break;
    }
  }

  if (testing::Test::HasFailure()) return;  // the model and the program have parted ways

  // The way out: back to the menu the way each screen is left, then its "0".
  for (int attempt = 0; attempt < 100 && run.program().running(); ++attempt) {
    const Showing now = look();
    switch (now) {
      case Showing::kMenu: press({digitKey('0')}); break;
      case Showing::kLadder:
      case Showing::kAgain: press({kEscKey}); break;
      case Showing::kIntro:
      case Showing::kTable: press({{"space", keys::ch(' ')}}); break;
      case Showing::kName:
      case Showing::kQuiz:
      case Showing::kCalculator: press({kEnterKey}); break;
      case Showing::kFarewell: run.program().waitExit(e2e::scaled(milliseconds(30000))); break;
      case Showing::kScore:
      case Showing::kNone: break;
    }
    waitOff(now, milliseconds(3000));
  }
  run.expectEnded();

  std::string screens;
  for (const std::string& name : seen) screens += " " + name;
  std::string window;
  for (const auto& [name, n] : disturbances) window += " " + name + " " + std::to_string(n);
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  std::printf("screens reached:%s\n", screens.c_str());
  std::printf(
      "%zu events (%zu keys, %zu of the window:%s) over %d runs of the program, "
      "%zu checkpoints, %.1f s\n",
      events, keyEvents, windowEvents, window.c_str(), run.runs(), checkpoints, seconds);
  const std::set<std::string> everyScreen = {"intro", "name",  "menu",       "table",   "ladder",
                                             "quiz",  "score", "calculator", "farewell"};
  std::set<std::string> wanted = seen;
  wanted.erase("again");
  EXPECT_EQ(wanted, everyScreen);
}

}  // namespace
}  // namespace pp::xtest
