// A small harness for running the program, or a piece of it, on the virtual host and reading
// back what the screen shows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "hosts/virtual/virtual_host.hpp"
#include "run/run_state.hpp"

namespace pp::test {

// How a run ended.
struct Outcome {
  std::optional<int> exitStatus;        // set when the program ended (endProgram)
  std::optional<StopRun::Why> stopped;  // set when the harness stopped it
  std::optional<int> error;             // a run-time error that escaped the piece run
};

struct Rig {
  VirtualHost host;
  Console con{host, host};
  RunState run;

  explicit Rig(Steps start = 0) : host(start), con(host, host) {}

  // Runs `body` until it ends, the program ends, or the host stops it.
  Outcome go(const std::function<void()>& body) {
    Outcome out;
    try {
      body();
    } catch (const ProgramEnd& e) {
      out.exitStatus = e.status;
    } catch (const StopRun& s) {
      out.stopped = s.why;
    } catch (const RuntimeError& e) {
      out.error = e.code;
    }
    return out;
  }

  const Screen& screen() const { return con.screen(); }
};

// The glyphs of `length` cells from (row, col), as UTF-8.
inline std::string cells(const Screen& s, int row, int col = 1, int length = 80) {
  std::string out;
  for (int c = col; c < col + length && c <= kCols; ++c) appendUtf8(out, kGlyph[s.at(row, c).ch]);
  return out;
}

// The glyphs of a whole row with trailing blanks removed, as UTF-8.
inline std::string rowText(const Screen& s, int row) {
  std::string out = cells(s, row);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The attribute an IBM text cell gets for a foreground (0-31) and background (0-15).
constexpr std::uint8_t attr(int fg, int bg) {
  return static_cast<std::uint8_t>((fg % 16) | (fg >= 16 ? 0x80 : 0) | ((bg % 8) << 4));
}

// True when every cell of the run has the attribute.
inline bool allAttr(const Screen& s, int row, int col, int length, std::uint8_t a) {
  for (int c = col; c < col + length; ++c)
    if (s.at(row, c).attr != a) return false;
  return true;
}

// Converts a UTF-8 literal to code page 737 at run time (for test tables).
inline Text cp(std::string_view utf8) { return fromUtf8(utf8); }

}  // namespace pp::test
