// The reader mode on a real terminal: the game played with the keys of the drawn screen, and
// what it says written as plain lines in the terminal's own screen, never the drawn one; the
// terminal given back as it was.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/program.hpp"

namespace pp::e2e {
namespace {

// Waits for `text` in what the program wrote from byte `from` on; the position after it.
std::size_t heard(PtyTerminal& t, const std::string& text, std::size_t from) {
  EXPECT_TRUE(t.waitForOutput(text, from, kWait))
      << "waited for \"" << text << "\"; the program wrote:\n"
      << t.rawOutput().substr(from);
  const std::size_t at = t.rawOutput().find(text, from);
  return at == std::string::npos ? from : at + text.size();
}

TEST(ProgramReader, TellsTheGameAsLinesAndTakesItsKeys) {
  for (const bool byEnvironment : {false, true}) {
    SCOPED_TRACE(byEnvironment ? "PROPAIDEIA_READER=1" : "--reader");
    PtyTerminal t;
    t.spawn(byEnvironment ? program({"--mute"}, {"PROPAIDEIA_READER=1"})
                          : program({"--mute", "--reader"}));
    std::size_t at = heard(t, "ΠΡΟΠΑΙΔΕΙΑ\r\n" + kCredit + "\r\n", 0);
    t.sendText(" ");
    at = heard(t, "Πως σε λένε ;\r\n", at);
    t.sendText("νίκος\r");
    // The name echoed as typed; the menu on a line of its own, its five choices in order, a
    // line each.
    at = heard(t, "νίκος\r\nΤι θέλεις να κάνεις νίκος;\r\n1/.", at);
    for (const char* choice : {"\r\n2/.", "\r\n3/.", "\r\n4/.", "\r\n0/.", "\r\nΔιάλεξε"})
      at = heard(t, choice, at);
    t.sendText("3");
    at = heard(t, "Πόσο κάνει : ", at);
    at = heard(t, " =\r\nΣε 20 δευτερόλεπτα", at);
    t.sendText("0\r");  // no product is 0
    at = heard(t, "ΛΑΘΟΣ !!\r\nΗ σωστή απάντηση είναι : ", at);
    at = heard(t, "ΑΠΑΝΤΗΣΕΙΣ 1, ΣΩΣΤΕΣ 0, ΛΑΘΟΣ 1, ΒΑΘΜΟΣ 0", at);
    t.sendKey(Key::Escape);
    at = heard(t, "Διάλεξε", at);
    t.sendText("0");
    heard(t, "Σε περιμένω να ξαναπαίξουμε νίκος", at);

    const auto status = t.waitExit(milliseconds(10000));
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
    // Plain lines in the terminal's own screen: no alternate screen, no cursor moves, no
    // colours.
    EXPECT_FALSE(t.altScreen());
    EXPECT_EQ(t.rawOutput().find('\x1b'), std::string::npos) << t.rawOutput();
    ASSERT_TRUE(t.termiosAfter());
    EXPECT_TRUE(sameTermios(t.termiosBefore(), *t.termiosAfter()))
        << termiosDifference(t.termiosBefore(), *t.termiosAfter());
  }
}

}  // namespace
}  // namespace pp::e2e
