// What ptybench waits for and types: conditions on the screen, keys by name, regions watched.
//
// COND   text:R:C:TEXT   the cells from row R, column C read TEXT (UTF-8; the rest is the text)
//        full:R[:C1-C2]  every cell of row R (columns C1..C2) holds a non-blank character
//        nonblank:R:C    that cell holds a non-blank character
//        quiet:MS        no output for MS milliseconds
// KEYS   comma-separated: enter esc bs tab up down left right home end pgup pgdn ins del f1..f12,
//        comma, ctrl-X, or literal UTF-8 text (e.g. a,b or Σ,up,enter)
// REGION R:C (a cell), R (a row), R1-R2 (rows), screen
// Rows and columns are 1-based. Bad texts throw std::invalid_argument.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "pty/pty_terminal.hpp"

namespace pp::bench {

// ---- Text helpers ------------------------------------------------------------------------------

// The whole of `s` as a number; `what` names it in the error.
int toInt(const std::string& s, const std::string& what);
// `s` cut at each `sep`; with maxParts, the last part keeps the rest whole.
std::vector<std::string> split(const std::string& s, char sep, std::size_t maxParts = 0);

// ---- Conditions --------------------------------------------------------------------------------

struct Condition {
  enum class Kind { Text, Full, NonBlank, Quiet } kind = Kind::Quiet;
  int row = 0, col = 1, lastCol = 0, ms = 0;
  std::string text;
};

// One condition from its text (COND above).
Condition parseCondition(const std::string& condText);
// Conditions joined by '|', to hold in turn.
std::vector<Condition> parseConditions(const std::string& condsText);
// Whether the screen shows what `c` asks for (a quiet condition always holds here).
bool holds(const e2e::PtyTerminal& t, const Condition& c);
// Waits until each condition holds in turn. Returns false on a timeout.
bool waitUntil(e2e::PtyTerminal& t, const std::vector<Condition>& conds, e2e::milliseconds timeout);

// ---- Keys --------------------------------------------------------------------------------------

struct KeyToken {
  std::optional<e2e::Key> key;  // a key the emulator encodes, or
  std::string bytes;            // bytes sent as they are
};

// The keys of a KEYS text, in order.
std::vector<KeyToken> parseKeys(const std::string& keysText);
// Types one key on the terminal.
void sendKeyToken(e2e::PtyTerminal& t, const KeyToken& k);

// ---- Regions -----------------------------------------------------------------------------------

struct Region {
  int firstRow = 0, lastRow = 0, firstCol = 1, lastCol = 0;  // firstRow 0: the whole screen
};

// A region from its REGION text.
Region parseRegion(const std::string& regionText);
// Everything visible about a region: glyphs and their looks, so a change of colour counts.
std::string snapshot(const e2e::PtyTerminal& t, const Region& r);

}  // namespace pp::bench
