// Random input across every screen of the real program in a pseudo-terminal.
//
// Bursts of random bytes (escape fragments, broken UTF-8, control codes, Greek and box-drawing
// characters, plain ASCII; never the break key) with short pauses between them, and now and then
// a way back to the menu and into the next activity, so that every screen gets its share. What
// must hold throughout: the program never dies, row 25 never shows anything but blanks while the
// program has the screen, and every run ends through the farewell with the terminal given back
// (its modes as before, the alternate screen left, the cursor shown). A random "0" at the menu
// ends a run early; the next one starts at once and the bytes go on.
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

#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pty/pty_terminal.hpp"

namespace pp::e2e {
namespace {

constexpr char kBreakByte = 0x1c;

std::size_t envNumber(const char* name, std::size_t fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::stoul(v) : fallback;
}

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

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

 private:
  char byte(int lo, int hi) { return static_cast<char>(std::uniform_int_distribution<int>(lo, hi)(rng_)); }

  std::string piece() {
    static const char* const kSequences[] = {
        "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1bOA", "\x1bOB", "\x1bOC", "\x1bOD",
        "\x1b[H", "\x1b[F", "\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~", "\x1bOP", "\x1b[15~",
        "\x1b[24~", "\x1b[1;5A", "\x1b[200~", "\x1b[201~", "\x1b[M", "\x1b[<0;1;1M", "\x1bO",
        "\x1b[", "\x1b[1;", "\x1b[99", "\x1b\x1b", "\x1b[?1049h", "\x1b]0;x\x07", "\x1bP",
    };
    static const char* const kUtf8[] = {
        "Α", "λ", "ω", "ά", "ΐ", "┌", "═", "░", "€", "ä", "中", "😀", "\xc3\xa9",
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
      case 6: {  // control codes, DEL and NUL among them, never the break key
        char c = byte(0, 0x1f);
        if (below(8) == 0) c = 0x7f;
        if (c == kBreakByte) c = '\r';
        return std::string(1, c);
      }
      default: return std::string(1, byte(0x20, 0x7e));
    }
  }

  std::mt19937 rng_;
};

// ---- One run of the program ----------------------------------------------------------------------

class Runner {
 public:
  explicit Runner(std::string reports) : reports_(std::move(reports)) {}

  void start() {
    t_ = std::make_unique<PtyTerminal>();
    SpawnOptions o;
    o.argv = {PP_BINARY};
    // Sound on a device that plays nothing, so that the tunes and beeps still run their course.
    // Sanitizer reports go to files, since the program's stderr is quiet while it has the screen.
    o.env = {"SDL_AUDIODRIVER=dummy",
             "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=86:log_path=" + reports_ + "/asan",
             "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=87:log_path=" + reports_ +
                 "/ubsan"};
    o.separateStderr = true;
    t_->spawn(o);
    ++runs_;
    // Bytes sent before the program has taken the terminal would meet the line discipline's
    // ordinary modes (Ctrl+C, Ctrl+Z, Ctrl+D), which belong to the terminal, not the program.
    ASSERT_TRUE(t_->waitFor([&] { return t_->altScreen(); }, milliseconds(5000)))
        << "run " << runs_ << " did not take the screen:\n" << t_->screenText();
    // Any key ends the intro, so the first run waits for its end, the credit line.
    if (runs_ == 1) {
      EXPECT_TRUE(t_->waitForText(24, 50, "Από τον Ψηφιοπλαστουργίδη", milliseconds(15000)))
          << t_->screenText();
    }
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

  // What the screen shows now, as far as the choice of the next input goes.
  enum class Showing { kBlank, kMenu, kName, kTable, kFewKeys, kText };
  Showing showing() const {
    const std::string screen = t_->screenText();
    const auto has = [&](const char* text) { return screen.find(text) != std::string::npos; };
    if (screen.find_first_not_of(" \n") == std::string::npos) return Showing::kBlank;
    // The menu's last line, since the player's name at its top may clear or scroll the rest.
    if (has("Διάλεξε ....")) return Showing::kMenu;
    if (has("Πως σε λένε")) return Showing::kName;
    if (has("Π Ι Ν Α Κ Α Σ")) return Showing::kTable;
    // The ladder (told by its legend: its ruler and ladder cover each other) and the again
    // prompt leave on Esc, which starts most escape fragments too, and the quiz and the
    // calculator come to their again prompt at the first Enter or two.
    if (has("Πίσω στο MENU") || has("Ξανά ...") || has("δευτερόλεπτα") || has("Ρ Ω Τ Η Σ Ε"))
      return Showing::kFewKeys;
    return Showing::kText;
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
        {"intro", "Ψηφιοπλαστουργίδη"}, {"name", "Πως σε λένε"},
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

TEST(RandomInput, BurstsOfRandomBytesAcrossEveryScreen) {
  const std::size_t total = envNumber("PP_RANDOM_BYTES", 4000);
  const auto seed = static_cast<unsigned>(envNumber("PP_RANDOM_SEED", 7));
  RecordProperty("bytes", static_cast<int>(total));
  RecordProperty("seed", static_cast<int>(seed));
  char dir[] = "/tmp/pp-random-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);

  RandomBytes random(seed);
  Runner run(dir);
  run.start();
  // Every wrong key at the menu queues a sweep of ten tones, and a full tone queue holds the
  // program up some 0.55 s a sweep, as it should. So the bytes go where they are read as text
  // or moves: the menu gets the next activity's key (and now and then a few random bytes, which
  // may hold the "0" that ends the run), the table one piece, the ladder and the again prompt
  // short bursts (their Esc leads back to the menu, and what follows it would be sweeps), the
  // intro, the name and the number fields long ones.
  // The way back to the menu from any screen: Enter ends the intro, the name, an answer or a
  // number; Esc leaves the ladder and the again prompt (and any key the table). Each key waits
  // long enough for a lone Esc to be told from the start of a sequence.
  const auto toMenu = [&] {
    for (std::string_view k : {"\r", "\x1b", "\r", "\x1b"}) {
      run.t().send(k);
      run.watch(milliseconds(60));
    }
  };
  const char* const kActivities[] = {"1", "2", "3", "4"};
  std::size_t sinceMenu = 0;
  std::size_t sent = 0, bursts = 0, activity = 0;
  const auto sendBytes = [&](const std::string& bytes) {
    run.t().send(bytes);
    sent += bytes.size();
    ++bursts;
  };
  while (sent < total) {
    run.watch(milliseconds(20));
    switch (run.showing()) {
      case Runner::Showing::kMenu:
        sinceMenu = 0;
        if (random.below(6) == 0) sendBytes(random.burst(1 + random.below(3)));
        run.t().send(kActivities[activity++ % 4]);
        // Until the menu has read its keys and the activity shows.
        run.t().waitFor([&] { return run.showing() != Runner::Showing::kMenu; }, milliseconds(3000));
        run.checkRow25();  // the activity was drawn while waiting: look at it now
        run.noteScreen();
        break;
      case Runner::Showing::kName:
        // A short name, control characters and all, but for those that clear the screen or move
        // the cursor to a new line or home: the menu prints the name above its choices, and a
        // name that wipes or scrolls them away would leave no way to tell the menu (the virtual
        // host's runs have such names). Enter ends it.
        {
          std::string name = random.burst(1 + random.below(16));
          for (char& c : name)
            if (c == '\f' || c == '\n' || c == '\v' || c == '\t') c = 'F';
          sendBytes(name);
        }
        if (random.below(2) == 0) run.t().send("\r");
        break;
      case Runner::Showing::kTable: sendBytes(random.burst(1)); break;
      // A screen being drawn, or one held up while the sweeps of wrong keys sound: nothing is
      // added to what waits.
      case Runner::Showing::kBlank: run.watch(milliseconds(100)); break;
      case Runner::Showing::kFewKeys: sendBytes(random.burst(1 + random.below(8))); break;
      case Runner::Showing::kText: sendBytes(random.burst(1 + random.below(40))); break;
    }
    run.watch(milliseconds(random.below(30)));
    // The quiz's Enter brings the next question, and the ladder takes most fragments as moves:
    // now and then the way back, so that the other activities get their turn.
    if (++sinceMenu == 30) toMenu();
    if (!run.t().running()) {  // a random "0" at the menu: the farewell has ended the run
      run.expectEnded(run.t().waitExit(milliseconds(60000)));
      if (testing::Test::HasFatalFailure()) return;
      run.start();
      if (testing::Test::HasFatalFailure()) return;
    }
  }
  // The end through the menu's "0"; the farewell takes some 4.6 seconds, and sweeps still in the
  // tone queue sound out first. One key at a time, so that few new sweeps are added.
  for (int attempt = 0; attempt < 40 && run.t().running(); ++attempt) {
    if (run.showing() == Runner::Showing::kMenu) {
      run.t().send("0");
      run.t().waitFor([&] { return !run.t().running(); }, milliseconds(20000));
    } else {
      run.t().send(attempt % 2 ? "\x1b" : "\r");
      run.watch(milliseconds(1000));
    }
  }
  run.expectEnded(run.t().waitExit(milliseconds(60000)));
  // Which screens the bytes reached, for the record. Wrong keys at the menu each hold the
  // program up for a sweep, so the pacing above does not yet bring every seed to every screen;
  // that is reported, not asserted.
  std::string reached;
  for (const std::string& name : run.seen()) reached += " " + name;
  std::printf("screens reached:%s\n", reached.c_str());
  std::printf("%zu random bytes in %zu bursts over %d runs of the program\n", sent, bursts,
              run.runs());
  rmdir(dir);
}

}  // namespace
}  // namespace pp::e2e
