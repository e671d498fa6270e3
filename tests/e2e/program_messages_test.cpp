// The program's own messages in the reader's language: the help, a usage error and the
// terminal's notice, chosen from the locale as gettext chooses, and English wherever there is no
// Greek to be had (another language, a locale that is not installed, a catalogue missing, broken
// or with an empty entry). The reasons for not starting are tested in both languages with the
// refusals themselves (program_startup_test.cpp).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/options.hpp"
#include "tests/e2e/program.hpp"

namespace pp::e2e {
namespace {

namespace fs = std::filesystem;

struct Ended {
  ExitStatus status;
  std::string out, err;
};

// Runs the program at `binary` with `args` to its end; standard output is the terminal's.
Ended runProgram(const std::string& binary, std::vector<std::string> args,
                 std::vector<std::string> env) {
  SpawnOptions o = program(std::move(args), localeEnv(std::move(env)));
  o.argv[0] = binary;
  PtyTerminal t;
  t.spawn(o);
  const auto status = t.waitExit(kWait);
  EXPECT_TRUE(status) << t.screenText();
  std::string out;
  for (char c : t.rawOutput())
    if (c != '\r') out += c;
  return {status.value_or(ExitStatus{}), out, t.stderrText()};
}

const std::string kHelpEnglish = "propaideia - the multiplication table, in Greek, for children.\n";
const std::string kHelpGreek = "propaideia - η προπαίδεια, στα ελληνικά, για παιδιά.\n";
const std::string kUsageErrorEnglish =
    "propaideia: unknown option '--no-such-option'\nusage: propaideia [--window";
const std::string kUsageErrorGreek =
    "propaideia: άγνωστη επιλογή '--no-such-option'\nχρήση: propaideia [--window";

// The help and a usage error in the language `env` chooses: Greek or English.
void expectLanguage(const std::string& binary, const std::vector<std::string>& env, bool greek) {
  const Ended help = runProgram(binary, {"--help"}, env);
  EXPECT_EQ(help.status, (ExitStatus{true, 0, 0}));
  EXPECT_TRUE(help.out.starts_with(greek ? kHelpGreek : kHelpEnglish)) << help.out;
  EXPECT_EQ(help.err, "");
  const Ended usage = runProgram(binary, {"--no-such-option"}, env);
  EXPECT_EQ(usage.status, (ExitStatus{true, 2, 0}));
  EXPECT_TRUE(usage.err.starts_with(greek ? kUsageErrorGreek : kUsageErrorEnglish)) << usage.err;
}

// ---- The language, from the environment
// ----------------------------------------------------------

struct Choice {
  const char* name;
  std::vector<std::string> env;
  bool greek;
};

void PrintTo(const Choice& c, std::ostream* os) { *os << c.name; }

class ProgramLanguage : public ::testing::TestWithParam<Choice> {};

TEST_P(ProgramLanguage, HelpAndUsageErrorFollowTheLocale) {
  ASSERT_NO_FATAL_FAILURE(requireGreekLocale());
  expectLanguage(PP_BINARY, GetParam().env, GetParam().greek);
}

INSTANTIATE_TEST_SUITE_P(
    Each, ProgramLanguage,
    ::testing::Values(Choice{"GreekLang", {"LANG=el_GR.UTF-8"}, true},
                      Choice{"CUtf8", {"LANG=C.UTF-8"}, false}, Choice{"Unset", {}, false},
                      Choice{"LanguageOverCUtf8", {"LANG=C.UTF-8", "LANGUAGE=el"}, true},
                      Choice{
                          "GreekMessagesOnly", {"LANG=C.UTF-8", "LC_MESSAGES=el_GR.UTF-8"}, true},
                      Choice{"LcAllOverLang", {"LANG=el_GR.UTF-8", "LC_ALL=C.UTF-8"}, false},
                      Choice{"LanguageOverGreek", {"LANG=el_GR.UTF-8", "LANGUAGE=fr"}, false},
                      // gettext reads LANGUAGE only while the locale is a real one.
                      Choice{"LocaleNotInstalled", {"LANG=zz_ZZ.UTF-8", "LANGUAGE=el"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The catalogue is complete: every message the tests meet is Greek, and none is the English.
TEST(ProgramLanguage, TheWholeHelpIsGreek) {
  ASSERT_NO_FATAL_FAILURE(requireGreekLocale());
  const Ended help = runProgram(PP_BINARY, {"--help"}, {"LANG=el_GR.UTF-8"});
  for (const char* english : {"Options:", "Keys:", "Exit status:", "this text", "no sound"})
    EXPECT_EQ(help.out.find(english), std::string::npos) << english << " in:\n" << help.out;
  for (const char* greek : {"Επιλογές:", "Πλήκτρα:", "Κατάσταση εξόδου:"})
    EXPECT_NE(help.out.find(greek), std::string::npos) << greek << " not in:\n" << help.out;
  for (const char* option :
       {"--window", "--terminal", "--scale", "--mute", "--record-sound", "--help", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// ---- The terminal's notice
// ------------------------------------------------------------------------

// Greek first, and under a Greek locale only the Greek: the second line would say it again.
TEST(ProgramNotice, GreekOnceUnderAGreekLocale) {
  ASSERT_NO_FATAL_FAILURE(requireGreekLocale());
  PtyTerminal t;
  t.spawn(program({"--mute"}, localeEnv({"LANG=el_GR.UTF-8"})));
  ASSERT_NO_FATAL_FAILURE(reachMenu(t));
  t.resize(20, 60);
  ASSERT_TRUE(
      t.waitFor([&] { return t.rowText(1).starts_with("Μεγάλωσε το παράθυρο σε 80 × 25"); }, kWait))
      << t.screenText();
  EXPECT_TRUE(t.waitForQuiet(milliseconds(200), kWait));
  for (int row = 2; row <= t.rows(); ++row) EXPECT_TRUE(rowIsBlank(t, row)) << t.screenText();
  t.resize(25, 80);
  expectMenu(t);
  t.send(keys::kCtrlBackslash);
  expectEndedAndRestored(t, 130);
}

// ---- The catalogue missing or broken
// -------------------------------------------------------------

// A compiled catalogue (GNU .mo) of the given messages, little-endian, without a hash table.
std::string moFile(std::vector<std::pair<std::string, std::string>> sorted) {
  std::sort(sorted.begin(), sorted.end());  // gettext looks messages up by bisection
  std::string ids, strs, out;
  const auto put = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const std::uint32_t n = static_cast<std::uint32_t>(sorted.size());
  const std::uint32_t idTable = 28, strTable = idTable + 8 * n, idBase = strTable + 8 * n;
  std::uint32_t strBase = idBase;
  for (const auto& [id, str] : sorted) strBase += static_cast<std::uint32_t>(id.size() + 1);
  for (std::uint32_t v : {0x950412deu, 0u, n, idTable, strTable, 0u, 0u}) put(v);
  for (const auto& [id, str] : sorted) {
    put(static_cast<std::uint32_t>(id.size()));
    put(idBase + static_cast<std::uint32_t>(ids.size()));
    ids += id + '\0';
  }
  for (const auto& [id, str] : sorted) {
    put(static_cast<std::uint32_t>(str.size()));
    put(strBase + static_cast<std::uint32_t>(strs.size()));
    strs += str + '\0';
  }
  return out + ids + strs;
}

std::string fileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Catalogue {
  const char* name;
  // The bytes of the Greek catalogue beside the program, from the build's own; nullopt: none.
  std::function<std::optional<std::string>(const std::string& built)> make;
};

void PrintTo(const Catalogue& c, std::ostream* os) { *os << c.name; }

class ProgramCatalogue : public ::testing::TestWithParam<Catalogue> {};

// The program copied into a folder of its own, with the catalogue beside it as the build lays it
// out; under a Greek locale it speaks English, whole lines of it.
TEST_P(ProgramCatalogue, FallsBackToEnglish) {
  ASSERT_NO_FATAL_FAILURE(requireGreekLocale());
  const fs::path built = fs::path(PP_BINARY).parent_path() / "locale/el/LC_MESSAGES/propaideia.mo";
  ASSERT_TRUE(fs::exists(built)) << built;
  const fs::path dir = fs::temp_directory_path() /
                       ("pp-catalogue-" + std::to_string(::getpid()) + "-" + GetParam().name);
  fs::remove_all(dir);
  fs::create_directories(dir / "locale/el/LC_MESSAGES");
  fs::copy_file(PP_BINARY, dir / "propaideia");
  if (const auto bytes = GetParam().make(fileText(built)))
    std::ofstream(dir / "locale/el/LC_MESSAGES/propaideia.mo", std::ios::binary) << *bytes;
  expectLanguage(dir / "propaideia", {"LANG=el_GR.UTF-8"}, false);
  fs::remove_all(dir);
}

// A catalogue of another language cut short counts only where the environment asks for that
// language, which gettext would open before the Greek: then, and only then, the messages stay
// English.
TEST(ProgramCatalogues, ABrokenOneOfAnotherLanguageCountsWhereItIsAskedFor) {
  ASSERT_NO_FATAL_FAILURE(requireGreekLocale());
  const fs::path built = fs::path(PP_BINARY).parent_path() / "locale/el/LC_MESSAGES/propaideia.mo";
  ASSERT_TRUE(fs::exists(built)) << built;
  const fs::path dir = fs::temp_directory_path() /
                       ("pp-catalogue-" + std::to_string(::getpid()) + "-other-language");
  fs::remove_all(dir);
  fs::create_directories(dir / "locale/el/LC_MESSAGES");
  fs::create_directories(dir / "locale/de_DE/LC_MESSAGES");
  fs::copy_file(PP_BINARY, dir / "propaideia");
  fs::copy_file(built, dir / "locale/el/LC_MESSAGES/propaideia.mo");
  const std::string whole = fileText(built);
  std::ofstream(dir / "locale/de_DE/LC_MESSAGES/propaideia.mo", std::ios::binary)
      << whole.substr(0, whole.size() / 2);
  expectLanguage(dir / "propaideia", {"LANG=el_GR.UTF-8"}, true);
  expectLanguage(dir / "propaideia", {"LANG=el_GR.UTF-8", "LANGUAGE=de:el"}, false);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Each, ProgramCatalogue,
    ::testing::Values(
        Catalogue{"Missing", [](const std::string&) { return std::nullopt; }},
        Catalogue{"Empty", [](const std::string&) { return std::string(); }},
        Catalogue{"NotACatalogue",
                  [](const std::string&) { return std::string("propaideia\n", 11); }},
        Catalogue{"CutShort",
                  [](const std::string& built) { return built.substr(0, built.size() / 2); }},
        // Offsets a mebibyte past the file's end: gettext, which trusts them, would read there.
        Catalogue{"OffsetsPastTheEnd",
                  [](const std::string&) {
                    std::string mo = moFile({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                             {app::kHelp, "Βοήθεια"},
                                             {app::kUsage, "Χρήση"},
                                             {"unknown option '%s'", "Άγνωστη '%s'"}});
                    for (std::size_t entry = 0; entry < 4; ++entry)
                      mo[28 + 8 * 4 + 8 * entry + 4 + 2] = 0x10;  // each translation's offset
                    return mo;
                  }},
        // gettext itself gives an empty entry as it is: the program must not print it.
        Catalogue{"EmptyTranslations",
                  [](const std::string&) {
                    return moFile({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                   {app::kHelp, ""},
                                   {app::kUsage, ""},
                                   {"unknown option '%s'", ""}});
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pp::e2e
