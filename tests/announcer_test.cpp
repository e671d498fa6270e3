// What a screen reader is told of the screen: the whole game played on the virtual host with the
// announcer looking at every wait, as the page and the terminal's reader mode look at every
// frame; and the rules on small screens of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.hpp"
#include "game/game.hpp"
#include "hosts/shared/announcer.hpp"
#include "tests/support/harness.hpp"

namespace pp {
namespace {

using namespace test;  // the harness: Rig, the screen readers, attr, cp

constexpr double kMsPerStep = 1000.0 / (18.2065 * 32);  // 32 steps a clock tick

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// What is told in a game played as a child would: each time an announcement holds the words of
// the next step, that step's keys are typed, a moment later.
struct Step {
  const char* heard;
  std::string keys;  // code page 737
};

struct Heard {
  std::vector<std::vector<std::string>> said;  // one announcement a list of lines
  std::string all;                             // every line, in order

  // The first announcement from `from` on with a line that holds `text`; -1 when none does.
  int find(const std::string& text, int from = 0) const {
    for (int i = std::max(from, 0); i < static_cast<int>(said.size()); ++i)
      for (const auto& l : said[static_cast<std::size_t>(i)])
        if (l.find(text) != std::string::npos) return i;
    return -1;
  }
  std::string text(int i) const { return joined(said[static_cast<std::size_t>(i)]); }
};

Heard play(const std::vector<Step>& steps, const char* last) {
  VirtualHost host;
  Announcer announcer;
  Heard heard;
  std::size_t next = 0;
  bool done = false;
  std::vector<Steps> typedAt;
  // The screen stays as it is until the wait's deadline: what is due before then is told at its
  // moment, as a host that wakes for it tells it.
  host.beforeWait([&](Steps deadline) {
    const double ms = static_cast<double>(host.time()) * kMsPerStep;
    // The characters typed by now, which the reader echoes itself.
    std::erase_if(typedAt,
                  [&](Steps at) { return at <= host.time() && (announcer.typed(), true); });
    if (host.attached()) announcer.look(host.screen(), ms);
    const double due = announcer.dueMs();
    if (due < 0 || (deadline != kNever && static_cast<double>(deadline) * kMsPerStep < due)) return;
    auto lines = announcer.tell(due);
    if (lines.empty()) return;
    heard.all += joined(lines) + "--\n";
    heard.said.push_back(std::move(lines));
    const int newest = static_cast<int>(heard.said.size()) - 1;
    if (next == steps.size()) {
      done = heard.find(last, newest) >= 0;
    } else if (heard.find(steps[next].heard, newest) >= 0) {
      // Typed a moment after the announcement, one key a tick.
      Steps at = static_cast<Steps>(due / kMsPerStep) + 300;
      for (const char c : steps[next].keys) {
        host.pressAt(at += 32, c == '\r' ? keys::kEnter : KeyPress{std::uint8_t(c), 0});
        if (c != '\r') typedAt.push_back(at);
      }
      ++next;
    }
  });
  host.stopWhen([&] { return done; });
  try {
    RunGame(host, host);
  } catch (const StopRun& s) {
    heard.all += "stopped " + std::to_string(s.why) + " at " + std::to_string(host.time()) + "\n";
    for (int r = 1; r <= 25; ++r) heard.all += test::rowText(host.screen(), r) + "\n";
  }
  return heard;
}

bool digitsOnly(const std::string& line) {
  return line.find_first_not_of("0123456789 ") == std::string::npos;
}

TEST(Announcer, AGameToldInTheScreensOrder) {
  // The intro, a name, the quiz with a wrong answer (no product is 0).
  const Heard h = play(
      {{"Ψηφιοπλαστουργίδη", " "}, {"λένε", cp("νίκος") + "\r"}, {"Διάλεξε", "3"}, {" × ", "0\r"}},
      "ΣΩΣΤΕΣ");
  // The intro's title and credit, not its rain of digits.
  ASSERT_EQ(h.find("Ψηφιοπλαστουργίδη"), 0) << h.all;
  EXPECT_EQ(h.text(0), "ΠΡΟΠΑΙΔΕΙΑ\nΑπό τον Ψηφιοπλαστουργίδη\n");
  for (const auto& lines : h.said)
    for (const auto& l : lines) EXPECT_FALSE(digitsOnly(l)) << l;

  const int prompt = h.find("λένε");
  ASSERT_NE(prompt, -1) << h.all;
  // The menu greets the name, and its five choices come in the screen's order.
  const int menu = h.find("νίκος", prompt);
  ASSERT_NE(menu, -1) << h.all;
  const std::string menuText = h.text(menu);
  std::size_t at = 0;
  for (const char* choice : {"1", "2", "3", "4", "0"}) {
    const std::size_t found = menuText.find(std::string("\n") + choice + "/.", at);
    ASSERT_NE(found, std::string::npos) << choice << " in\n" << menuText;
    at = found + 1;
  }
  // The question with both factors, then its count; then the correction before the score.
  const int question = h.find(" × ", menu);
  ASSERT_NE(question, -1) << h.all;
  const std::string asked = h.text(question);
  EXPECT_LT(asked.find(" × "), asked.find("δευτερόλεπτα")) << "the question before its count\n"
                                                           << asked;
  const int verdict = h.find("ΛΑΘΟΣ", question + 1);
  const int score = h.find("ΣΩΣΤΕΣ", question + 1);
  EXPECT_NE(verdict, -1) << h.all;
  EXPECT_LE(verdict, score) << h.all;
}

}  // namespace
}  // namespace pp

namespace pp {
namespace {

Screen withRows(const std::vector<std::pair<int, std::string>>& rows) {
  Screen s;
  for (const auto& [row, text] : rows) {
    const Text t = test::cp(text);
    for (std::size_t c = 0; c < t.size(); ++c)
      s.at(row, static_cast<int>(c) + 1).ch = static_cast<std::uint8_t>(t[c]);
  }
  return s;
}

std::vector<std::string> toldAfterQuiet(Announcer& a, const Screen& s, double& ms) {
  a.look(s, ms);
  ms += Announcer::kQuietMs;
  return a.tell(ms);
}

TEST(Announcer, CountdownToldAt10And5OnlyAndNothingTwice) {
  Announcer a;
  double ms = 0;
  const auto count = [](int n) {
    return withRows({{8, "              Σε  " + std::to_string(n) + "  δευτερόλεπτα ...."},
                     {12, "              Πόσο κάνει :    3    x    7    ="}});
  };
  EXPECT_EQ(toldAfterQuiet(a, count(20), ms),
            (std::vector<std::string>{"Πόσο κάνει : 3 × 7 =", "Σε 20 δευτερόλεπτα ...."}));
  for (int n = 19; n > 0; --n) {
    const auto told = toldAfterQuiet(a, count(n), ms);
    if (n == 10 || n == 5)
      EXPECT_EQ(told, std::vector<std::string>{"Σε " + std::to_string(n) + " δευτερόλεπτα ...."});
    else EXPECT_TRUE(told.empty()) << n << ": " << told.front();
  }
  EXPECT_TRUE(toldAfterQuiet(a, count(1), ms).empty()) << "the same screen again";
}

TEST(Announcer, WaitsForTheScreenToBeStillThenForAtMostThreeSeconds) {
  Announcer a;
  double ms = 0;
  for (int i = 0;; ++i) {
    ms = 100.0 * i;
    a.look(withRows({{1, "Γραμμή " + std::to_string(i)}}), ms);
    const auto told = a.tell(ms);
    if (ms < Announcer::kLongestMs) {
      ASSERT_TRUE(told.empty()) << "told while still changing, at " << ms << " ms";
    } else {
      EXPECT_EQ(told, std::vector<std::string>{"Γραμμή " + std::to_string(i)});
      break;
    }
  }
  // Once still, a change is told kQuietMs after it.
  a.look(withRows({{1, "Τέλος"}}), ms += 100);
  EXPECT_TRUE(a.tell(ms + Announcer::kQuietMs - 1).empty());
  EXPECT_EQ(a.tell(ms + Announcer::kQuietMs), std::vector<std::string>{"Τέλος"});
}

TEST(Announcer, TypedKeysAndLongScreens) {
  Announcer a(12);
  double ms = 0;
  Screen s = withRows({{5, "Πως σε λένε ;"}});
  toldAfterQuiet(a, s, ms);
  // The child's own keys: the reader echoes them.
  s.at(5, 16).ch = 'a';
  s.at(5, 17).ch = 'b';
  a.typed();
  a.typed();
  EXPECT_TRUE(toldAfterQuiet(a, s, ms).empty());
  // Twenty rows: the first, and how many more there are.
  std::vector<std::pair<int, std::string>> table;
  for (int r = 1; r <= 20; ++r) table.push_back({r, "Σειρά " + std::to_string(r)});
  EXPECT_EQ(toldAfterQuiet(a, withRows(table), ms),
            (std::vector<std::string>{"Σειρά 1", "Και άλλες 19 γραμμές στο κείμενο της οθόνης."}));
}

}  // namespace
}  // namespace pp
