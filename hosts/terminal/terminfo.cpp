#include "hosts/terminal/terminfo.hpp"

#include "hosts/terminal/signals.hpp"

// curses last: its macros (move, clear, timeout...) must not reach the headers above.
#include <curses.h>
#include <term.h>

namespace pp::terminal {

namespace {

// tputs hands its output to a plain function; this collects it.
std::string* gCollect = nullptr;
int collectChar(int c) {
  gCollect->push_back(static_cast<char>(c));
  return c;
}

bool present(const char* cap) { return cap != nullptr && cap != reinterpret_cast<const char*>(-1); }

std::string expand(const char* cap) {
  if (!present(cap)) return {};
  std::string out;
  gCollect = &out;
  tputs(cap, 1, collectChar);
  gCollect = nullptr;
  return out;
}

}  // namespace

std::string capability(const char* name) { return expand(tigetstr(const_cast<char*>(name))); }

std::string cursorStyle(int style) {
  const char* ss = tigetstr(const_cast<char*>("Ss"));
  if (!present(ss)) return {};
  return expand(tiparm(ss, style));
}

void writeAll(const std::string& bytes) { writeRaw(bytes.data(), bytes.size()); }

}  // namespace pp::terminal
