// The quiz on the virtual host: questions, the countdown, judging, the two message paths and the
// score board.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "flow/flow.hpp"
#include "game/game.hpp"
#include "practice/practice.hpp"
#include "tests/support/harness.hpp"

namespace pp {
namespace {

using namespace test;  // the harness: Rig, the screen readers, attr, cp

constexpr Steps kTick = 32;
constexpr Steps kPeriod = 18 * kTick;  // one second of the ticker
constexpr Steps kStart = 400000 * kTick;

// The factors a question drawn at `at` asks, worked out from the generator rule: the seed is the
// single-precision bit pattern of the clock in seconds, then state * 134775813 + 1 per draw.
std::pair<int, int> factorsAt(Steps at) {
  const float seconds =
      static_cast<float>(static_cast<Real>((at / kTick) % 1573040) * kSecondsPerTick);
  std::uint32_t state;
  std::memcpy(&state, &seconds, sizeof state);
  auto draw = [&] {
    state = state * 134775813u + 1u;
    return 2 + static_cast<int>(std::floor(8.0L * (state >> 1) / 2147483648.0L));
  };
  const int first = draw();
  return {first, draw()};
}
int productAt(Steps at) {
  const auto [a, b] = factorsAt(at);
  return a * b;
}
std::string digits(int n) { return std::to_string(n); }
std::string dashes(int n) {
  std::string d;
  for (int i = 0; i < n; ++i) d += "─";
  return d;
}

// Runs the quiz and keeps copies of the screen: at the last wait at or before a moment (`watch`,
// what shows at that moment) and at the last wait before one (`watchBefore`, what showed until
// then). The run stops at the first wait at or after `stopAt` (or when the script runs out).
struct QuizRun {
  Rig r{kStart};
  std::map<Steps, std::optional<Screen>> shots, shotsBefore;
  test::Outcome out;

  explicit QuizRun(std::string name = "ANNA") { r.run.playerName = std::move(name); }
  void watch(Steps at) { shots[at]; }
  void watchBefore(Steps at) { shotsBefore[at]; }
  const Screen& at(Steps t) {
    EXPECT_TRUE(shots.at(t).has_value()) << t;
    return *shots.at(t);
  }
  const Screen& before(Steps t) {
    EXPECT_TRUE(shotsBefore.at(t).has_value()) << t;
    return *shotsBefore.at(t);
  }
  void go(Steps stopAt = kNever, const std::function<void()>& body = {}) {
    r.host.stopWhen([this, stopAt] {
      for (auto& [t, shot] : shots)
        if (r.host.time() <= t) shot = r.screen();
      for (auto& [t, shot] : shotsBefore)
        if (r.host.time() < t) shot = r.screen();
      return r.host.time() >= stopAt;
    });
    out = r.go(body ? body : [this] { QuizScreen(r.con, r.run); });
  }
  const Screen& screen() const { return r.screen(); }
  const std::vector<SpeakerEvent>& sounds() const { return r.host.speakerLog(); }
};

void expectBoard(const Screen& s, int answers, int right, int wrong, int grade) {
  EXPECT_EQ(cells(s, 18, 10, 57), "ΑΠΑΝΤΗΣΕΙΣ             ΣΩΣΤΕΣ     ΛΑΘΟΣ            ΒΑΘΜΟΣ");
  EXPECT_TRUE(allAttr(s, 18, 10, 57, attr(5, 11)));
  EXPECT_EQ(cells(s, 19, 10, 57), dashes(10) + std::string(13, ' ') + dashes(6) +
                                      std::string(5, ' ') + dashes(5) + std::string(12, ' ') +
                                      dashes(6));
  const std::string a = " " + digits(answers) + " ", c = " " + digits(right) + " ",
                    w = " " + digits(wrong) + " ", g = " " + digits(grade) + " ";
  EXPECT_EQ(cells(s, 20, 13, static_cast<int>(a.size())), a);
  EXPECT_EQ(cells(s, 20, 35, static_cast<int>(c.size())), c);
  EXPECT_EQ(cells(s, 20, 46, static_cast<int>(w.size())), w);
  EXPECT_EQ(cells(s, 20, 63, static_cast<int>(g.size())), g);
  EXPECT_TRUE(allAttr(s, 20, 13, 3, attr(5, 11)));
  EXPECT_TRUE(allAttr(s, 20, 63, static_cast<int>(g.size()), attr(15, 11)));
}

std::vector<std::uint32_t> divisors(const std::vector<SpeakerEvent>& log) {
  std::vector<std::uint32_t> out;
  out.reserve(log.size());
  for (const auto& e : log) out.push_back(e.divisor);
  return out;
}

// ---- A question on the screen --------------------------------------------------------------

TEST(Quiz, QuestionLayoutAndFactorsFromTheClock) {
  QuizRun q;
  q.watch(kStart);
  q.go(kStart);
  const Screen& s = q.at(kStart);
  const auto [a, b] = factorsAt(kStart);
  EXPECT_EQ(rowText(s, 5), std::string(27, ' ') + "Γιά πες μου  ANNA ! ! !");  // L = 4: column 28
  EXPECT_EQ(rowText(s, 6), std::string(27, ' ') + dashes(23));
  EXPECT_TRUE(allAttr(s, 5, 28, 23, attr(4, 11)));
  EXPECT_TRUE(allAttr(s, 6, 28, 23, attr(4, 11)));
  EXPECT_EQ(rowText(s, 8), std::string(14, ' ') + "Σε  20  δευτερόλεπτα ....");
  EXPECT_TRUE(allAttr(s, 8, 15, 3, attr(1, 11)));
  EXPECT_TRUE(allAttr(s, 8, 18, 4, attr(4, 11)));
  EXPECT_TRUE(allAttr(s, 8, 22, 18, attr(1, 11)));
  EXPECT_EQ(cells(s, 12, 15, 45), "Πόσο κάνει :    " + std::to_string(a) + "    x    " +
                                      std::to_string(b) + "    =             ");
  EXPECT_TRUE(allAttr(s, 12, 15, 15, attr(1, 11)));
  EXPECT_TRUE(allAttr(s, 12, 30, 3, attr(14, 11)));
  EXPECT_TRUE(allAttr(s, 12, 40, 3, attr(14, 11)));
  EXPECT_EQ(s.at(1, 1).attr, attr(1, 11));  // cleared in 1, 11
  EXPECT_FALSE(s.cursorVisible);            // no text cursor in the answer field
}

TEST(Quiz, HeadingColumnForNameLengths) {
  const struct {
    int length, column;
  } cases[] = {
      {0, 30}, {5, 28}, {6, 27}, {7, 26},
      {58, 1}, {59, 1}, {60, 1}, {61, 1},  // column 0 or less: held at 1 instead of an error
  };
  for (const auto& c : cases) {
    QuizRun q(std::string(static_cast<std::size_t>(c.length), 'N'));
    q.go(kStart);
    EXPECT_FALSE(q.out.error) << c.length;
    EXPECT_EQ(q.out.stopped, StopRun::kCondition) << c.length;
    const Screen& s = q.screen();
    const int width = c.length + 19;
    EXPECT_EQ(cells(s, 5, c.column, 13), "Γιά πες μου  ") << c.length;
    if (c.column > 1) {
      EXPECT_EQ(cells(s, 5, c.column - 1, 1), " ") << c.length;
    }
    if (width <= 80 - c.column + 1) {
      EXPECT_EQ(cells(s, 5, c.column + width - 6, 6), " ! ! !") << c.length;
      EXPECT_EQ(cells(s, 6, c.column, width), dashes(width)) << c.length;
    }
    EXPECT_EQ(cells(s, 12, 15, 4), "Πόσο") << c.length;
  }
  // A very long name wraps by the print rules and the question is asked all the same.
  QuizRun q(std::string(100, 'N'));
  q.go(kStart);
  EXPECT_EQ(q.out.stopped, StopRun::kCondition);
  EXPECT_EQ(cells(q.screen(), 5, 1, 13), "Γιά πες μου  ");
  EXPECT_EQ(cells(q.screen(), 8, 15, 3), "Σε ");
}

// ---- Judging -------------------------------------------------------------------------------

TEST(Quiz, RightPath) {
  const std::string answer = digits(productAt(kStart));
  QuizRun q;
  q.r.host.typeAt(kStart + 100, answer + "\r");
  q.watch(kStart + 200);  // during the message
  q.go();
  EXPECT_EQ(q.out.stopped, StopRun::kScriptExhausted);  // waiting at the again prompt

  const Screen& msg = q.at(kStart + 200);
  EXPECT_EQ(rowText(msg, 15), std::string(29, ' ') + "Μ π ρ ά β ο   ANNA  !!");
  EXPECT_TRUE(allAttr(msg, 15, 30, 22, attr(4, 11)));
  // Three rising tones of one tick, queued at once when judged.
  ASSERT_EQ(q.sounds().size(), 3u);
  EXPECT_EQ(divisors(q.sounds()),
            (std::vector<std::uint32_t>{1193182 / 400, 1193182 / 800, 1193182 / 1200}));
  for (const auto& e : q.sounds()) EXPECT_EQ(e.sound, 32u);
  EXPECT_EQ(q.sounds()[0].start, kStart + 100);

  EXPECT_EQ(rowText(q.screen(), 15), "");  // the praise is wiped after the delay
  expectBoard(q.screen(), 1, 1, 0, 10);
  EXPECT_EQ(q.r.run.correctCount, 1);
  EXPECT_EQ(q.r.run.wrongCount, 0);
}

TEST(Quiz, WrongPath) {
  const int product = productAt(kStart);
  QuizRun q;
  q.r.host.typeAt(kStart + 100, digits(product + 1) + "\r");
  q.watch(kStart + 200);
  q.go();
  EXPECT_EQ(q.out.stopped, StopRun::kScriptExhausted);

  const Screen& msg = q.at(kStart + 200);
  EXPECT_EQ(rowText(msg, 15), std::string(29, ' ') + "Λ Α Θ Ο Σ  !!");
  EXPECT_TRUE(allAttr(msg, 15, 30, 13, attr(16, 11)));  // blinking red
  ASSERT_EQ(q.sounds().size(), 1u);
  EXPECT_EQ(q.sounds()[0].divisor, 1193182u / 300);
  EXPECT_EQ(q.sounds()[0].sound, 256u);

  const Screen& s = q.screen();
  const std::string shown = " " + digits(product) + " ";
  EXPECT_EQ(rowText(s, 15), std::string(19, ' ') + "Η σωστή απάντηση είναι :   " + digits(product));
  EXPECT_TRUE(allAttr(s, 15, 20, 26, attr(8, 11)));
  EXPECT_EQ(cells(s, 15, 46, static_cast<int>(shown.size())), shown);
  EXPECT_TRUE(allAttr(s, 15, 46, static_cast<int>(shown.size()), attr(20, 11)));
  expectBoard(s, 1, 0, 1, 0);
}

TEST(Quiz, AnswerTextsAreJudgedByTheirLeadingNumber) {
  const std::string p = digits(productAt(kStart));
  char hex[8];
  std::snprintf(hex, sizeof hex, "&H%X", productAt(kStart));
  // Keys typed before and after the product's digits (or none of them), then Enter.
  const struct {
    std::vector<KeyPress> before;
    bool product;
    std::vector<KeyPress> after;
    bool right;
  } cases[] = {
      {{}, false, {}, false},                               // Enter on the empty field: 0
      {{keys::ch(' '), keys::ch(' ')}, true, {}, true},     // leading blanks skipped
      {{keys::kBackspace}, true, {}, true},                 // Backspace on empty: nothing
      {{}, true, {keys::ch('a'), keys::ch('b')}, true},     // letters after the digits
      {{}, true, {keys::kRight, keys::ch('6')}, true},      // an arrow ends the number
      {{}, true, {keys::ch('9'), keys::kBackspace}, true},  // Backspace removes the 9
      {{keys::ch('1')}, true, {}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    QuizRun q;
    for (KeyPress k : c.before) q.r.host.pressAt(kStart + 100, k);
    if (c.product) q.r.host.typeAt(kStart + 100, p);
    for (KeyPress k : c.after) q.r.host.pressAt(kStart + 100, k);
    q.r.host.pressAt(kStart + 100, keys::kEnter);
    q.go();
    EXPECT_EQ(q.out.stopped, StopRun::kScriptExhausted) << i;
    EXPECT_EQ(q.r.run.correctCount, c.right ? 1 : 0) << i;
    EXPECT_EQ(q.r.run.wrongCount, c.right ? 0 : 1) << i;
  }
  // The other number forms, and a value beyond single range, which counts as 0.
  const struct {
    std::string typed;
    bool right;
  } texts[] = {
      {hex, true}, {p + ".0", true}, {p + "E0", true}, {p + ".5", false}, {"1E39", false},
  };
  for (const auto& t : texts) {
    QuizRun q;
    q.r.host.typeAt(kStart + 100, t.typed + "\r");
    q.go();
    EXPECT_FALSE(q.out.error) << t.typed;
    EXPECT_EQ(q.out.stopped, StopRun::kScriptExhausted) << t.typed;
    EXPECT_EQ(q.r.run.correctCount, t.right ? 1 : 0) << t.typed;
  }
}

TEST(Quiz, TimeOutJudgesTheTextTypedSoFar) {
  const Steps timeOut = kStart + 20 * kPeriod;  // the 20th tick
  for (bool typed : {true, false}) {
    QuizRun q;
    if (typed) q.r.host.typeAt(kStart + 100, digits(productAt(kStart)));
    q.watchBefore(timeOut);
    q.go();
    EXPECT_EQ(q.out.stopped, StopRun::kScriptExhausted) << typed;
    EXPECT_EQ(cells(q.before(timeOut), 8, 18, 4), " 1  ") << typed;
    EXPECT_EQ(cells(q.screen(), 8, 18, 4), " 0  ") << typed;
    EXPECT_EQ(q.r.run.correctCount, typed ? 1 : 0);
    EXPECT_EQ(q.r.run.wrongCount, typed ? 0 : 1);
    ASSERT_FALSE(q.sounds().empty());
    EXPECT_EQ(q.sounds()[0].start, timeOut) << typed;  // judged at the tick that reached 0
    EXPECT_EQ(q.sounds()[0].divisor, typed ? 1193182u / 400 : 1193182u / 300);
  }
}

// ---- The countdown -------------------------------------------------------------------------

TEST(Quiz, CountdownAndTheAnswerField) {
  const int product = productAt(kStart);
  QuizRun q;
  q.r.host.typeAt(kStart + 100, digits(product) + "9");
  q.r.host.pressAt(kStart + 200, keys::kBackspace);
  const Steps firstTick = kStart + kPeriod;
  for (Steps t : {kStart + 150, kStart + 250, firstTick, kStart + 11 * kPeriod}) q.watch(t);
  q.watchBefore(firstTick);
  q.go(kStart + 11 * kPeriod);

  const Screen& typed = q.at(kStart + 150);
  EXPECT_EQ(cells(typed, 12, 50, 4), digits(product) + "9" + (product < 10 ? "  " : " "));
  const Screen& erased = q.at(kStart + 250);
  EXPECT_EQ(cells(erased, 12, 50, 4), digits(product) + (product < 10 ? "   " : "  "));
  // Before the first tick the count stands at 20 and the field is yellow.
  const Screen& before = q.before(firstTick);
  EXPECT_EQ(cells(before, 8, 18, 4), " 20 ");
  EXPECT_EQ(before.at(12, 50).attr, attr(14, 11));
  // The first tick falls 18 clock ticks after arming: 19, and the field turns red.
  const Screen& after = q.at(firstTick);
  EXPECT_EQ(cells(after, 8, 18, 4), " 19 ");
  EXPECT_EQ(after.at(12, 50).attr, attr(4, 11));
  EXPECT_TRUE(allAttr(after, 8, 18, 4, attr(4, 11)));
  // From 10 to 9 the shorter count leaves no trace.
  EXPECT_EQ(rowText(q.at(kStart + 11 * kPeriod), 8),
            std::string(14, ' ') + "Σε  9   δευτερόλεπτα ....");
}

TEST(Quiz, NextCountAfterARightAndAfterAWrongAnswer) {
  const Steps next = kStart + 100 * kTick;  // Enter at the again prompt, on a tick
  for (bool right : {true, false}) {
    QuizRun q;
    const int product = productAt(kStart);
    q.r.host.typeAt(kStart + 100, digits(right ? product : product + 1) + "\r");
    q.r.host.pressAt(next, keys::kEnter);
    for (Steps t : {next, next + kPeriod}) q.watch(t);
    q.watchBefore(next + kPeriod);
    q.go(next + kPeriod);
    const std::string atOnce = cells(q.at(next), 8, 18, 4);
    const std::string lastBeforePeriod = cells(q.before(next + kPeriod), 8, 18, 4);
    const std::string afterPeriod = cells(q.at(next + kPeriod), 8, 18, 4);
    if (right) {
      // The tick held while stopped runs as soon as the ticker is on: one period less.
      EXPECT_EQ(atOnce, " 19 ");
      EXPECT_EQ(lastBeforePeriod, " 19 ");
      EXPECT_EQ(afterPeriod, " 18 ");
    } else {
      // Off after the wrong message: 20 for a full period.
      EXPECT_EQ(atOnce, " 20 ");
      EXPECT_EQ(lastBeforePeriod, " 20 ");
      EXPECT_EQ(afterPeriod, " 19 ");
    }
    // The next question comes from the clock at its drawing, over the old screen.
    const auto [a, b] = factorsAt(next);
    EXPECT_EQ(cells(q.at(next), 12, 30, 3), " " + std::to_string(a) + " ");
    EXPECT_EQ(cells(q.at(next), 12, 40, 3), " " + std::to_string(b) + " ");
    EXPECT_EQ(rowText(q.at(next), 15), "");  // the message row is tidied
    EXPECT_EQ(rowText(q.at(next), 24), "");  // Enter blanked the prompt
    expectBoard(q.at(next), 1, right ? 1 : 0, right ? 0 : 1, right ? 10 : 0);
  }
}

TEST(Quiz, KeysTypedDuringAMessageStayQueued) {
  QuizRun q;
  q.r.host.typeAt(kStart + 100, digits(productAt(kStart)) + "\r");
  q.r.host.typeAt(kStart + 300, "\r7");                        // during the praise
  const Steps delayEnd = kStart + (100 / kTick + 18) * kTick;  // the one-second delay ends
  q.watch(delayEnd);
  q.go(delayEnd);
  // Enter answered the prompt at once; the 7 arrived in the next question's answer.
  const Screen& s = q.at(delayEnd);
  EXPECT_EQ(cells(s, 12, 50, 2), "7 ");
  const auto [a, b] = factorsAt(delayEnd);
  EXPECT_EQ(cells(s, 12, 30, 3), " " + std::to_string(a) + " ");
  EXPECT_EQ(cells(s, 12, 40, 3), " " + std::to_string(b) + " ");
  EXPECT_EQ(q.r.run.answerCount, 1);
}

// ---- Score board ---------------------------------------------------------------------------

TEST(Quiz, GradeTable) {
  const struct {
    int right, answers, grade;
  } cases[] = {
      {1, 4, 3}, {3, 4, 8}, {1, 3, 3}, {2, 3, 7}, {1, 20, 1}, {1, 21, 0}, {0, 1, 0}, {1, 1, 10},
  };
  for (const auto& c : cases) {
    Rig r;
    r.run.answerCount = static_cast<Single>(c.answers - 1);  // the board counts this answer
    r.run.correctCount = static_cast<Single>(c.right);
    r.run.wrongCount = static_cast<Single>(c.answers - c.right);
    DrawScoreBoard(r.con, r.run);
    EXPECT_EQ(r.run.grade, c.grade) << c.right << " of " << c.answers;
    expectBoard(r.screen(), c.answers, c.right, c.answers - c.right, c.grade);
  }
}

TEST(Quiz, LeavingWithEscStartsTheScoreFromZero) {
  QuizRun q;
  const Steps second = kStart + 4000;
  q.r.host.pressAt(kStart, keys::ch('3'));
  q.r.host.typeAt(kStart + 100, digits(productAt(kStart)) + "\r");
  q.r.host.pressAt(kStart + 3000, keys::kEsc);  // back to the menu
  q.r.host.pressAt(second, keys::ch('3'));
  q.r.host.typeAt(second + 100, digits(productAt(second) + 1) + "\r");
  q.go(kNever, [&] { MainMenu(q.r.con, q.r.run, GameActivities()); });
  EXPECT_EQ(q.out.stopped, StopRun::kScriptExhausted);
  expectBoard(q.screen(), 1, 0, 1, 0);
  EXPECT_EQ(q.r.run.answerCount, 1);
}

}  // namespace
}  // namespace pp
