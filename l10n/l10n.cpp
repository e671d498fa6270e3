#include "l10n/l10n.hpp"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace pp::l10n {

namespace {

constexpr const char* kDomain = "propaideia";

// The folder of the running program, from the kernel's link to it; empty when unknown.
std::string programFolder() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- Checking a catalogue before gettext reads it -----------------------------------------------

// Whether the compiled catalogue at `path` is whole: gettext maps the file and trusts the offsets
// in it, so that one cut short or damaged would have it read past the file's end (garbage, or a
// crash where that is past the mapped pages). Only what msgfmt writes for plain messages passes:
// format revision 0, every table and every string inside the file, each string ended by a NUL.
bool wholeCatalogue(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size < 28 || size > (std::uint64_t{1} << 24)) return false;
  std::ifstream in(path, std::ios::binary);
  std::string data(static_cast<std::size_t>(size), '\0');
  if (!in.read(data.data(), static_cast<std::streamsize>(data.size()))) return false;
  const auto byte = [&](std::uint64_t at) { return static_cast<std::uint8_t>(data[at]); };
  bool swapped = false;
  const auto word = [&](std::uint64_t at) -> std::uint64_t {
    if (at + 4 > data.size()) return ~std::uint64_t{0} >> 1;  // past the end: fails every test
    const std::uint32_t le = byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 |
                             static_cast<std::uint32_t>(byte(at + 3)) << 24;
    return swapped ? __builtin_bswap32(le) : le;
  };
  if (word(0) == 0xde120495u) swapped = true;  // written on a machine of the other byte order
  if (word(0) != 0x950412deu || word(4) != 0) return false;
  const std::uint64_t n = word(8), ids = word(12), strs = word(16), hashSize = word(20),
                      hash = word(24), end = data.size();
  if (ids + 8 * n > end || strs + 8 * n > end || hash + 4 * hashSize > end) return false;
  for (const std::uint64_t table : {ids, strs}) {
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t length = word(table + 8 * i), at = word(table + 8 * i + 4);
      if (at + length >= end || data[at + length] != '\0') return false;
    }
  }
  for (std::uint64_t i = 0; i < hashSize; ++i)
    if (word(hash + 4 * i) > n) return false;
  return true;
}

// The language of a locale's name or of an entry of LANGUAGE: "el" of "el_GR.UTF-8@euro".
std::string_view languageOf(std::string_view name) {
  return name.substr(0, name.find_first_of("_.@"));
}

// The languages gettext may open a catalogue of: LANGUAGE's and the messages locale's. Every
// folder it looks in for them (el, el_GR, el_GR.UTF-8, el@euro...) starts with one of these.
std::vector<std::string> askedLanguages() {
  std::vector<std::string> asked;
  if (const char* list = std::getenv("LANGUAGE")) {
    for (std::string_view rest = list; !rest.empty();) {
      const std::size_t colon = std::min(rest.find(':'), rest.size());
      if (const auto language = languageOf(rest.substr(0, colon)); !language.empty())
        asked.emplace_back(language);
      rest.remove_prefix(std::min(colon + 1, rest.size()));
    }
  }
  if (const char* messages = std::setlocale(LC_MESSAGES, nullptr))
    asked.emplace_back(languageOf(messages));
  return asked;
}

// Whether every catalogue of the program's in `folder` (one a language) that gettext may open for
// the languages the environment asks for is whole. Only those folders are looked into: an
// installed program's folder holds one for every language of the system, a few hundred.
bool wholeCatalogues(const std::string& folder) {
  const std::vector<std::string> asked = askedLanguages();
  std::error_code ec;
  for (const auto& language : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = language.path().filename().string();
    if (std::find(asked.begin(), asked.end(), languageOf(name)) == asked.end()) continue;
    const auto mo = language.path() / "LC_MESSAGES" / (std::string(kDomain) + ".mo");
    if (std::filesystem::exists(mo, ec) && !wholeCatalogue(mo)) return false;
  }
  return true;
}

bool gUsable = false;  // a catalogue folder is bound and every catalogue in it is whole

}  // namespace

void init() {
  // Failing, each keeps "C": messages in English.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  // The build writes its catalogues to locale/ beside the program, so that a build speaks the
  // reader's language before it is installed; an installed program has no such folder beside
  // it (games/ holds programs only) and reads the installed ones.
  const std::string folder = programFolder();
  const std::string beside = folder + "/locale";
  const std::string catalogues = !folder.empty() && isFolder(beside) ? beside : PP_LOCALEDIR;
  // A damaged catalogue is never opened: the messages stay English.
  // The messages come as UTF-8 whatever the character type: the window runs under "C" (see the
  // window host), and the program writes to terminals that are UTF-8 in any case.
  gUsable = wholeCatalogues(catalogues) &&
            ::bindtextdomain(kDomain, catalogues.c_str()) != nullptr &&
            ::bind_textdomain_codeset(kDomain, "UTF-8") != nullptr;
}

const char* tr(const char* message) {
  if (!gUsable) return message;
  const char* translated = ::dgettext(kDomain, message);
  return translated == nullptr || *translated == '\0' ? message : translated;
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' &&
        next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace pp::l10n
