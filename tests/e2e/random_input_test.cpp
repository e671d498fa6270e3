// Random input across every screen of the real program in a pseudo-terminal.
//
// Bursts of random bytes (escape fragments, broken UTF-8, control codes, Greek and box-drawing
// characters, plain ASCII; never the break key) with short pauses between them, steered so that
// every screen gets its share: the menu chooses the activities not reached yet first, and
// random ones after that; the quiz and the calculator get digits among the random bytes and an
// Enter at the end, so that their answers, score board and again prompt come; and each visit
// ends by the way back to the menu after a random number of bursts. What must hold throughout:
// the program never dies, row 25 never shows anything but blanks while the program has the
// screen, and every run ends through the farewell with the terminal given back (its modes as
// before, the alternate screen left, the cursor shown). A random "0" at the menu ends a run
// early; the next one starts at once and the bytes go on. Every screen (intro, name, menu,
// table, ladder, quiz, score board, calculator, farewell) must have been reached.
//
// The byte count and the seed come from PP_RANDOM_BYTES (default 4000) and PP_RANDOM_SEED
// (default 7). The full run of 20 000 bytes:
//   PP_RANDOM_BYTES=20000 build/propaideia_e2e --gtest_filter='RandomInput.*'
// and under the sanitizers, whose reports the test collects from the program:
//   PP_RANDOM_BYTES=20000 build-asan/propaideia_e2e --gtest_filter='RandomInput.*'
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pty/pty_terminal.hpp"
#include "pty/slowness.hpp"
#include "tests/support/steering.hpp"

namespace pp::e2e {
namespace {

constexpr char kBreakByte = 0x1c;

// ---- The bytes ----------------------------------------------------------------------------------

class RandomBytes {
 public:
  explicit RandomBytes(unsigned seed) : rng_(seed) {}

  // One burst of `length` bytes or a little more (a fragment is never cut).
  std::string burst(std::size_t length) {
    std::string out;
    while (out.size() < length) out += piece();
    return out;
  }

  // One whole key: a character, a control code, or the escape sequence of a key that the
  // terminal reads as one (an arrow, an editing or a function key).
  std::string key() {
    static const char* const kKeys[] = {
        "\x1b[A",  "\x1b[B",  "\x1b[C", "\x1b[D",   "\x1bOA",   "\x1bOB",
        "\x1bOC",  "\x1bOD",  "\x1b[H", "\x1b[F",   "\x1b[2~",  "\x1b[3~",
        "\x1b[5~", "\x1b[6~", "\x1bOP", "\x1b[15~", "\x1b[24~",
    };
    switch (below(4)) {
      case 0: return kKeys[below(std::size(kKeys))];
      case 1: return kUtf8[below(std::size(kUtf8))];
      case 2: return control();
      default: return std::string(1, byte(0x20, 0x7e));
    }
  }

  // An answer or a number as a child might type it: digits, now and then a random piece among
  // them when `noisy`.
  std::string digits(bool noisy) {
    std::string out;
    for (std::size_t n = 1 + below(4); n > 0; --n)
      out += noisy && below(3) == 0 ? piece() : std::string(1, byte('0', '9'));
    return out;
  }

  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

 private:
  char byte(int lo, int hi) {
    return static_cast<char>(std::uniform_int_distribution<int>(lo, hi)(rng_));
  }

  static constexpr const char* kUtf8[] = {
      "Α", "λ", "ω", "ά", "ΐ", "┌", "═", "░", "€", "ä", "中", "😀", "\xc3\xa9",
  };

  // A control code, DEL and NUL among them, never the break key.
  std::string control() {
    char c = byte(0, 0x1f);
    if (below(8) == 0) c = 0x7f;
    if (c == kBreakByte) c = '\r';
    return std::string(1, c);
  }

  std::string piece() {
    static const char* const kSequences[] = {
        "\x1b[A",    "\x1b[B",    "\x1b[C",   "\x1b[D",       "\x1bOA",       "\x1bOB",
        "\x1bOC",    "\x1bOD",    "\x1b[H",   "\x1b[F",       "\x1b[2~",      "\x1b[3~",
        "\x1b[5~",   "\x1b[6~",   "\x1bOP",   "\x1b[15~",     "\x1b[24~",     "\x1b[1;5A",
        "\x1b[200~", "\x1b[201~", "\x1b[M",   "\x1b[<0;1;1M", "\x1bO",        "\x1b[",
        "\x1b[1;",   "\x1b[99",   "\x1b\x1b", "\x1b[?1049h",  "\x1b]0;x\x07", "\x1bP",
    };
    switch (below(10)) {
      case 0:
      case 1: return kSequences[below(std::size(kSequences))];
      case 2: {  // a sequence with random parameters and a random end
        std::string s = below(2) ? "\x1b[" : "\x1bO";
        for (std::size_t n = below(4); n > 0; --n) s += byte('0', ';');
        s += byte(0x20, 0x7e);
        return s;
      }
      case 3: {  // broken UTF-8: lone continuations, cut sequences, overlongs, surrogates, FE/FF
        switch (below(6)) {
          case 0: return std::string(1, byte(static_cast<char>(0x80), static_cast<char>(0xbf)));
          case 1: return std::string(1, byte(static_cast<char>(0xc2), static_cast<char>(0xf4)));
          case 2: return "\xe2\x94";
          case 3: return "\xc0\xaf";
          case 4: return "\xed\xa0\x80";
          default: return std::string(1, byte(static_cast<char>(0xf5), static_cast<char>(0xff)));
        }
      }
      case 4: return kUtf8[below(std::size(kUtf8))];
      case 5:
      case 6: return control();
      default: return std::string(1, byte(0x20, 0x7e));
    }
  }

  std::mt19937 rng_;
};

// ---- One run of the program
// ----------------------------------------------------------------------

class Runner {
 public:
  explicit Runner(std::string reports) : reports_(std::move(reports)) {}

  void start() {
    t_ = std::make_unique<PtyTerminal>();
    SpawnOptions o;
    o.argv = {PP_BINARY};
    // Sound on a device that plays nothing, so that the tunes and beeps still run their course.
    // Sanitizer reports go to files, since the program's stderr is quiet while it has the screen.
    o.env = {
        "SDL_AUDIODRIVER=dummy",
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=86:log_path=" + reports_ + "/asan",
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=87:log_path=" + reports_ +
            "/ubsan"};
    o.separateStderr = true;
    t_->spawn(o);
    ++runs_;
    // Bytes sent before the program has taken the terminal would meet the line discipline's
    // ordinary modes (Ctrl+C, Ctrl+Z, Ctrl+D), which belong to the terminal, not the program.
    ASSERT_TRUE(t_->waitFor([&] { return t_->altScreen(); }, scaled(milliseconds(5000))))
        << "run " << runs_ << " did not take the screen:\n"
        << t_->screenText();
    // Any key ends the intro, so each run waits for its end, the credit line.
    EXPECT_TRUE(t_->waitForText(24, 50, "Από τον Ψηφιοπλαστουργίδη", scaled(milliseconds(15000))))
        << t_->screenText();
    noteScreen();
  }

  PtyTerminal& t() { return *t_; }
  int runs() const { return runs_; }

  // Reads what the program writes for `duration`, looking at row 25 after each piece and noting
  // which screen shows.
  void watch(milliseconds duration) {
    const auto until = Clock::now() + duration;
    do {
      if (t_->pump(milliseconds(2))) {
        checkRow25();
        noteScreen();
      }
    } while (Clock::now() < until);
  }

  // The screens seen so far, told by a text each of them shows.
  const std::set<std::string>& seen() const { return seen_; }

  // Waits up to `timeout` for the program to end, looking at each piece it writes meanwhile.
  void watchUntilExit(milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (t_->running() && Clock::now() < until) {
      if (t_->pump(milliseconds(5))) {
        checkRow25();
        noteScreen();
      }
    }
  }

  // Waits up to `timeout` for `done`, looking at each piece the program writes meanwhile.
  void watchFor(const std::function<bool()>& done, milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (!done() && Clock::now() < until) {
      if (t_->pump(milliseconds(5))) {
        checkRow25();
        noteScreen();
      }
    }
  }

  // What the screen shows now, as far as the choice of the next input goes.
  enum class Showing {
    kBlank,
    kIntro,
    kName,
    kMenu,
    kTable,
    kLadder,
    kQuiz,
    kCalculator,
    kAgain,
    kFarewell,
    kOther
  };
  Showing showing() const {
    const std::string screen = t_->screenText();
    const auto has = [&](const char* text) { return screen.find(text) != std::string::npos; };
    if (screen.find_first_not_of(" \n") == std::string::npos) return Showing::kBlank;
    // The menu's last line, since the player's name at its top may scroll the rest.
    if (has("Διάλεξε ....")) return Showing::kMenu;
    if (has("Σε περιμένω")) return Showing::kFarewell;
    if (has("Πως σε λένε")) return Showing::kName;
    // The again prompt of the quiz and the calculator, under the question and the result.
    if (has("Ξανά ...")) return Showing::kAgain;
    if (has("δευτερόλεπτα")) return Showing::kQuiz;
    if (has("Ρ Ω Τ Η Σ Ε")) return Showing::kCalculator;
    // The ladder by its legend: its ruler and ladder cover each other.
    if (has("Πίσω στο MENU")) return Showing::kLadder;
    if (has("Π Ι Ν Α Κ Α Σ")) return Showing::kTable;
    if (has("Ψηφιοπλαστουργίδη")) return Showing::kIntro;
    return Showing::kOther;
  }

  // Row 25 shows only blanks while the program has the screen (the alternate screen).
  void checkRow25() {
    if (!t_->altScreen() || row25Faults_ > 3) return;
    for (int c = 1; c <= 80; ++c) {
      if (t_->cellText(25, c) != " ") {
        ++row25Faults_;
        ADD_FAILURE() << "row 25 written at column " << c << " in run " << runs_ << ":\n"
                      << t_->screenText();
        return;
      }
    }
  }

  void noteScreen() {
    static const struct {
      const char* name;
      const char* text;
    } kScreens[] = {
        {"intro", "Ψηφιοπλαστουργίδη"},  {"name", "Πως σε λένε"},
        {"menu", "Τι θέλεις να κάνεις"}, {"table", "Π Ι Ν Α Κ Α Σ"},
        {"ladder", "Πίσω στο MENU"},     {"quiz", "δευτερόλεπτα"},
        {"score", "ΑΠΑΝΤΗΣΕΙΣ"},         {"calculator", "Ρ Ω Τ Η Σ Ε"},
        {"farewell", "Σε περιμένω"},
    };
    const std::string screen = t_->screenText();
    for (const auto& s : kScreens)
      if (screen.find(s.text) != std::string::npos) seen_.insert(s.name);
  }

  // The run has ended: through the farewell, with the terminal as it was before.
  void expectEnded(const std::optional<ExitStatus>& status) {
    SCOPED_TRACE("run " + std::to_string(runs_));
    ASSERT_TRUE(status) << "the program did not end:\n" << t_->screenText();
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0})) << t_->stderrText() << sanitizerReports();
    ASSERT_TRUE(t_->termiosAfter());
    EXPECT_TRUE(sameTermios(t_->termiosBefore(), *t_->termiosAfter()))
        << termiosDifference(t_->termiosBefore(), *t_->termiosAfter());
    EXPECT_FALSE(t_->altScreen());
    EXPECT_TRUE(t_->cursor().visible);
    EXPECT_EQ(t_->stderrText(), "");
    EXPECT_EQ(sanitizerReports(), "");
  }

  // Whatever the sanitizers wrote, file by file.
  std::string sanitizerReports() const {
    std::string out;
    if (DIR* d = opendir(reports_.c_str())) {
      while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream f(reports_ + "/" + e->d_name);
        std::stringstream text;
        text << f.rdbuf();
        out += std::string(e->d_name) + ":\n" + text.str();
      }
      closedir(d);
    }
    return out;
  }

 private:
  std::string reports_;
  std::unique_ptr<PtyTerminal> t_;
  int runs_ = 0;
  int row25Faults_ = 0;
  std::set<std::string> seen_;
};

// ---- The steering -------------------------------------------------------------------------------

// The menu's choices: each key, the screens it leads to, its weight and its most bursts.
using Activity = test::Activity<const char*, std::string>;
const Activity kActivities[] = {
    {"1", {"table"}, 1, 1},
    {"2", {"ladder"}, 3, 12},
    {"3", {"quiz", "score"}, 1, 2},  // each answer takes a second or more of messages
    {"4", {"calculator"}, 3, 8},     // numbers, two a turn
};

// The name is printed again by the menu and the quiz. A name that clears the screen, moves the
// cursor home or to a new line would wipe or scroll away what tells those screens apart (the
// virtual host's runs have such names), and one that rings would fill the tone queue on every
// rewrite. Those bytes become letters.
std::string nameSafe(std::string bytes) {
  for (char& c : bytes)
    if (c == '\f' || c == '\n' || c == '\v' || c == '\t' || c == '\a' || c == '\r') c = 'F';
  return bytes;
}

// Enter is the driver's to send where it ends an entry: one among the random bytes would hand
// what follows it to the next step (the again prompt, whose Esc leads to the menu, where the
// rest would be menu keys: wrong keys, activities, or the end).
std::string withoutEnter(std::string bytes) {
  for (char& c : bytes)
    if (c == '\r') c = 'R';
  return bytes;
}

TEST(RandomInput, BurstsOfRandomBytesAcrossEveryScreen) {
  const std::size_t total = test::envNumber("PP_RANDOM_BYTES", 4000);
  const auto seed = static_cast<unsigned>(test::envNumber("PP_RANDOM_SEED", 7));
  RecordProperty("bytes", static_cast<int>(total));
  RecordProperty("seed", static_cast<int>(seed));
  char dir[] = "/tmp/pp-random-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const auto began = Clock::now();

  RandomBytes random(seed);
  Runner run(dir);
  run.start();
  if (testing::Test::HasFatalFailure()) return;

  using Showing = Runner::Showing;
  std::size_t sent = 0, bursts = 0;
  const auto sendBytes = [&](const std::string& bytes) {
    run.t().send(bytes);
    sent += bytes.size();
    ++bursts;
  };
  // A key of the driver's own, one that ends an entry or leaves a screen.
  const auto steer = [&](std::string_view key) { run.t().send(key); };
  const auto reached = [&](const std::vector<std::string>& screens) {
    return std::all_of(screens.begin(), screens.end(),
                       [&](const std::string& s) { return run.seen().contains(s); });
  };
  const auto everyActivity = [&] { return test::everyActivity(kActivities, reached); };
  // Until the screen shows something else than `was` (or the program has ended). The screen
  // changes only once the program has read the key, so a lone Esc is never run into what
  // follows it.
  const auto until = [&](Showing was) {
    return [&, was] { return run.showing() != was || !run.t().running(); };
  };
  const auto untilAgainPrompt = [&] {
    return run.showing() == Showing::kAgain || !run.t().running();
  };
  // Which activity the menu gets: one whose screens have not all shown yet, else any, by weight.
  const auto chooseActivity = [&]() -> const Activity& {
    return test::chooseActivity(kActivities, reached,
                                [&](std::size_t n) { return random.below(n); });
  };
  // A number for the calculator: digits with random pieces among them, or a long random burst
  // (the entry takes the printable characters and the editing keys, and ignores the rest).
  const auto number = [&] {
    return withoutEnter(random.below(3) == 0 ? random.burst(1 + random.below(60))
                                             : random.digits(true));
  };
  // Moves for the ladder: arrows, either form, and other whole keys among them.
  const auto moves = [&] {
    static const char* const kArrows[] = {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D",
                                          "\x1bOA", "\x1bOB", "\x1bOC", "\x1bOD"};
    std::string out;
    for (std::size_t n = 1 + random.below(8); n > 0; --n)
      out += random.below(2) == 0 ? kArrows[random.below(8)] : random.key();
    return out;
  };

  // What each screen gets. The intro, the name and the menu: see nameSafe. The table ends at
  // any key. The ladder takes moves (a lone Esc among them leads back early). The quiz gets
  // its answers and the calculator its numbers one at a time, each ended by the driver's Enter
  // (see withoutEnter). The again prompt gets Enter for another turn or Esc for the menu,
  // never another key, after which the quiz would keep the prompt on the screen under its next
  // question. Random escape fragments and broken UTF-8 go to the name and the numbers.
  std::size_t visitLeft = 0;  // bursts the current visit gets before the way back
  int idle = 0;               // passes with no screen to tell
  for (int pass = 0; pass < 100000 && (sent < total || !everyActivity()); ++pass) {
    run.watch(milliseconds(10));
    if (!run.t().running()) {  // a random "0" at the menu: the farewell has ended the run
      run.expectEnded(run.t().waitExit(scaled(milliseconds(60000))));
      if (testing::Test::HasFatalFailure()) return;
      run.start();
      if (testing::Test::HasFatalFailure()) return;
      continue;
    }
    const Showing now = run.showing();
    idle = now == Showing::kBlank || now == Showing::kOther ? idle + 1 : 0;
    switch (now) {
      case Showing::kIntro:
        // One key ends it (a character outside code page 737 is no key: the next pass tries
        // again), so that the name's prompt shows before any name is typed.
        sendBytes(random.key());
        run.watchFor(until(now), milliseconds(1000));
        break;
      case Showing::kName:
        sendBytes(nameSafe(random.burst(1 + random.below(16))));
        if (random.below(2) == 0) steer("\r");
        break;
      case Showing::kMenu: {
        // Now and then a few random keys first: wrong keys sound their sweep, a digit may
        // choose an activity, and a "0" ends the run.
        if (random.below(8) == 0) sendBytes(random.burst(1 + random.below(3)));
        const Activity& next = chooseActivity();
        steer(next.key);
        visitLeft = 1 + random.below(next.bursts);
        run.watchFor(until(now), milliseconds(10000));
        break;
      }
      case Showing::kTable:
        sendBytes(random.key());
        run.watchFor(until(now), milliseconds(1000));
        break;
      case Showing::kLadder:
        if (visitLeft > 0) {
          --visitLeft;
          sendBytes(moves());
        } else {
          steer("\x1b");
          run.watchFor(until(now), milliseconds(3000));
        }
        break;
      case Showing::kQuiz:
        if (visitLeft > 0) --visitLeft;
        sendBytes(withoutEnter(random.digits(true)));
        steer("\r");
        run.watchFor(untilAgainPrompt, milliseconds(5000));
        break;
      case Showing::kCalculator: {
        if (visitLeft > 0) --visitLeft;
        const std::string before = run.t().screenText();
        sendBytes(number());
        steer("\r");
        run.watchFor([&] { return run.t().screenText() != before; }, milliseconds(1000));
        break;
      }
      case Showing::kAgain:
        steer(visitLeft > 0 ? "\r" : "\x1b");
        run.watchFor(until(now), milliseconds(3000));
        break;
      case Showing::kFarewell: run.watchUntilExit(milliseconds(30000)); break;
      case Showing::kBlank:
      case Showing::kOther:
        // A screen being drawn, or one that a control code in an answer has cleared (the
        // Enter after it is on its way): nothing is added; after some seconds an Enter, which
        // ends whatever entry is left.
        if (idle % 50 == 0) steer("\r");
        run.watch(milliseconds(100));
        break;
    }
    run.watch(milliseconds(random.below(20)));
  }

  // The way out: back to the menu the way each screen is left, then its "0". The farewell
  // takes some 4.6 seconds, and sweeps still in the tone queue sound out first.
  for (int attempt = 0; attempt < 60 && run.t().running(); ++attempt) {
    const Showing now = run.showing();
    switch (now) {
      case Showing::kMenu: steer("0"); [[fallthrough]];
      case Showing::kFarewell: run.watchUntilExit(milliseconds(30000)); break;
      case Showing::kLadder:
      case Showing::kAgain: steer("\x1b"); break;
      case Showing::kIntro:
      case Showing::kTable: steer(" "); break;
      case Showing::kName:
      case Showing::kQuiz:
      case Showing::kCalculator: steer("\r"); break;
      case Showing::kBlank:
      case Showing::kOther: break;
    }
    run.watchFor(until(now), milliseconds(3000));
  }
  run.expectEnded(run.t().waitExit(scaled(milliseconds(60000))));

  std::string screens;
  for (const std::string& name : run.seen()) screens += " " + name;
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  std::printf("screens reached:%s\n", screens.c_str());
  std::printf("%zu random bytes in %zu bursts over %d runs of the program, %.1f s\n", sent, bursts,
              run.runs(), seconds);
  const std::set<std::string> everyScreen = {"intro", "name",  "menu",       "table",   "ladder",
                                             "quiz",  "score", "calculator", "farewell"};
  EXPECT_EQ(run.seen(), everyScreen);
  rmdir(dir);
}

}  // namespace
}  // namespace pp::e2e
