// Conditions, keys and regions: parsed from their texts and checked against the pty's screen.
#include "bench/lib/conditions.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace pp::bench {

using namespace pp::e2e;

// ---- Text helpers ------------------------------------------------------------------------------

int toInt(const std::string& s, const std::string& what) {
  // stoi throws one exception for text that is no number and another for one too large; both are
  // swallowed here so that the caller gets a single error naming the whole text. Comparing `used`
  // with the length refuses trailing characters: "12x" uses 2 of 3. Signs and leading spaces pass,
  // so ranges are the caller's concern.
  try {
    std::size_t used = 0;
    int v = std::stoi(s, &used);
    if (used == s.size()) return v;
  } catch (const std::exception&) {
  }
  throw std::invalid_argument("not a number in " + what + ": '" + s + "'");
}

// Gives at least one part, even for an empty text, so callers may read the first without a check.
// Neighbouring separators give empty parts, and a maxParts of 0 sets no limit.
std::vector<std::string> split(const std::string& s, char sep, std::size_t maxParts) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto at = s.find(sep, start);
    // Once one part short of the limit, the rest goes in uncut: "text:1:1:a:b" with a limit of 4
    // ends in the part "a:b".
    if (at == std::string::npos || (maxParts && out.size() + 1 == maxParts)) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// ---- Conditions --------------------------------------------------------------------------------

Condition parseCondition(const std::string& condText) {
  Condition c;
  // The limit of 4 lets the text of a text condition contain colons. The other kinds check the
  // count of parts, so a surplus one, as in "quiet:5:6", ends in the error below.
  auto parts = split(condText, ':', 4);
  const std::string& kind = parts[0];
  if (kind == "text" && parts.size() == 4) {
    c.kind = Condition::Kind::Text;
    c.row = toInt(parts[1], condText);
    c.col = toInt(parts[2], condText);
    c.text = parts[3];
  } else if (kind == "full" && (parts.size() == 2 || parts.size() == 3)) {
    c.kind = Condition::Kind::Full;
    c.row = toInt(parts[1], condText);
    // Without a range, col stays 1 and lastCol stays 0, which `holds` reads as the whole row.
    if (parts.size() == 3) {
      auto range = split(parts[2], '-');
      if (range.size() != 2) throw std::invalid_argument("bad column range in " + condText);
      c.col = toInt(range[0], condText);
      c.lastCol = toInt(range[1], condText);
    }
  } else if (kind == "nonblank" && parts.size() == 3) {
    c.kind = Condition::Kind::NonBlank;
    c.row = toInt(parts[1], condText);
    c.col = toInt(parts[2], condText);
  } else if (kind == "quiet" && parts.size() == 2) {
    c.kind = Condition::Kind::Quiet;
    c.ms = toInt(parts[1], condText);
  } else {
    throw std::invalid_argument("bad condition '" + condText + "'");
  }
  return c;
}

std::vector<Condition> parseConditions(const std::string& condsText) {
  std::vector<Condition> out;
  // The cut at '|' comes before any condition is parsed, so a text condition in such a list cannot
  // contain that character. An empty list text throws, as its one empty part is no condition.
  for (const auto& c : split(condsText, '|')) out.push_back(parseCondition(c));
  return out;
}

bool holds(const PtyTerminal& t, const Condition& c) {
  auto blank = [](const std::string& s) { return s == " " || s.empty(); };
  if (c.row < 1 || c.row > t.rows()) return false;
  switch (c.kind) {
    case Condition::Kind::Text: {
      // Compare against the row's text from the column on, one cell per character.
      if (c.col < 1 || c.col > t.cols()) return false;
      // rfind from position 0 can match only there, which makes it a prefix test: whatever follows
      // the text on the row is ignored.
      return t.rowText(c.row, c.col).rfind(c.text, 0) == 0;
    }
    case Condition::Kind::Full:
      // A lastCol of 0 stands for the screen's last column. One blank cell is enough to fail.
      for (int col = c.col; col <= (c.lastCol ? c.lastCol : t.cols()); ++col)
        if (blank(t.cellText(c.row, col))) return false;
      return true;
    case Condition::Kind::NonBlank: return !blank(t.cellText(c.row, c.col));
    case Condition::Kind::Quiet: return true;  // waited for in waitUntil
  }
  return false;
}

bool waitUntil(PtyTerminal& t, const std::vector<Condition>& conds, milliseconds timeout) {
  // One deadline serves all the conditions: with a timeout of 10 s, a first condition that takes 7
  // s leaves 3 s for the second. A condition that has held is not checked again while later ones
  // are awaited.
  auto deadline = Clock::now() + timeout;
  for (const auto& c : conds) {
    // Rounding up keeps a remainder below one millisecond from becoming zero, and a deadline
    // already past is passed on as zero, not as a negative wait.
    auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    if (left.count() < 0) left = milliseconds(0);
    bool ok = c.kind == Condition::Kind::Quiet ? t.waitForQuiet(milliseconds(c.ms), left)
                                               : t.waitFor([&] { return holds(t, c); }, left);
    if (!ok) return false;
  }
  return true;
}

// ---- Keys --------------------------------------------------------------------------------------

std::vector<KeyToken> parseKeys(const std::string& keysText) {
  static const std::vector<std::pair<std::string, Key>> names = {
      {"enter", Key::Enter}, {"esc", Key::Escape}, {"bs", Key::Backspace}, {"tab", Key::Tab},
      {"up", Key::Up},       {"down", Key::Down},  {"left", Key::Left},    {"right", Key::Right},
      {"home", Key::Home},   {"end", Key::End},    {"pgup", Key::PageUp},  {"pgdn", Key::PageDown},
      {"ins", Key::Insert},  {"del", Key::Delete}, {"f1", Key::F1},        {"f2", Key::F2},
      {"f3", Key::F3},       {"f4", Key::F4},      {"f5", Key::F5},        {"f6", Key::F6},
      {"f7", Key::F7},       {"f8", Key::F8},      {"f9", Key::F9},        {"f10", Key::F10},
      {"f11", Key::F11},     {"f12", Key::F12},
  };
  std::vector<KeyToken> out;
  for (const auto& tok : split(keysText, ',')) {
    // "a,,b" and a trailing comma end up here, which is why a literal comma has to be written as
    // "comma".
    if (tok.empty()) throw std::invalid_argument("empty key in '" + keysText + "'");
    KeyToken k;
    // Names win over literal text: "up" is the arrow key, and typing those two letters takes
    // "u,p".
    auto named = std::find_if(names.begin(), names.end(), [&](auto& n) { return n.first == tok; });
    if (named != names.end()) {
      k.key = named->second;
    } else if (tok == "comma") {
      // One char, not = ",": GCC 12 with the sanitizers sees a false -Wrestrict in the latter.
      k.bytes = std::string(1, ',');
    } else if (tok.size() == 6 && tok.rfind("ctrl-", 0) == 0) {
      // The low five bits make the code, so case does not matter: 'c' (0x63) and 'C' (0x43) both
      // give 3.
      k.bytes = std::string(1, static_cast<char>(tok[5] & 0x1F));  // a control code, 0-31
    } else {
      // A longer word stays one token, so its bytes go out in a single send.
      k.bytes = tok;
    }
    out.push_back(k);
  }
  return out;
}

void sendKeyToken(PtyTerminal& t, const KeyToken& k) {
  if (k.key) t.sendKey(*k.key);
  else t.send(k.bytes);
}

// ---- Regions -----------------------------------------------------------------------------------

Region parseRegion(const std::string& regionText) {
  Region r;
  // The default Region, with firstRow 0, already means the whole screen.
  if (regionText == "screen") return r;
  // In the two forms without a colon lastCol stays 0, so `snapshot` runs to the right edge; a cell
  // sets first and last alike.
  if (auto colon = regionText.find(':'); colon != std::string::npos) {
    r.firstRow = r.lastRow = toInt(regionText.substr(0, colon), regionText);
    r.firstCol = r.lastCol = toInt(regionText.substr(colon + 1), regionText);
  } else if (auto dash = regionText.find('-'); dash != std::string::npos) {
    r.firstRow = toInt(regionText.substr(0, dash), regionText);
    r.lastRow = toInt(regionText.substr(dash + 1), regionText);
  } else {
    r.firstRow = r.lastRow = toInt(regionText, regionText);
  }
  return r;
}

// The result is meant for comparing with another snapshot of the same region, not for reading:
// each cell adds its glyph, then a byte each for foreground, background and attributes.
std::string snapshot(const PtyTerminal& t, const Region& r) {
  std::string out;
  int r0 = r.firstRow ? r.firstRow : 1, r1 = r.firstRow ? r.lastRow : t.rows();
  int c1 = r.lastCol ? r.lastCol : t.cols();
  for (int row = r0; row <= r1; ++row)
    for (int col = r.firstCol; col <= c1; ++col) {
      Cell c = t.cell(row, col);
      out += c.text;
      out += static_cast<char>(c.fg.kind == Color::Kind::Indexed ? c.fg.index : -1);
      out += static_cast<char>(c.bg.kind == Color::Kind::Indexed ? c.bg.index : -1);
      // The shifts bind tighter than the ors, so blink is bit 0, bold bit 1 and reverse bit 2:
      // bold with reverse gives 6.
      out += static_cast<char>(c.blink | c.bold << 1 | c.reverse << 2);
    }
  return out;
}

}  // namespace pp::bench
