#include "l10n/l10n.hpp"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <string>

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
  ::bindtextdomain(kDomain, !folder.empty() && isFolder(beside) ? beside.c_str() : PP_LOCALEDIR);
}

const char* tr(const char* message) {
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
