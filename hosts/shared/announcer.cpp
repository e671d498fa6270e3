#include "hosts/shared/announcer.hpp"

#include <algorithm>

#include "console/cp737.hpp"

namespace pp {

namespace {

using Row = std::u32string;

constexpr int kToldCounts[] = {10, 5};
constexpr char32_t kBlank = U' ';

bool isLetter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0x0386 && c <= 0x03CE);
}
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isFrame(char32_t c) { return c >= 0x2500 && c <= 0x259F; }

std::string utf8(const Row& text) {
  std::string out;
  for (const char32_t c : text) appendUtf8(out, c);
  return out;
}

Row fromUtf8Literal(std::string_view s) {
  Row out;
  for (std::size_t i = 0; i < s.size();) out.push_back(decodeUtf8(s.data(), s.size(), i));
  return out;
}

// The runs of text that stand apart by two blanks or more, each with its first column and the
// column after it.
struct Run {
  std::size_t at, end;
  Row text;
};
std::vector<Run> runs(const Row& text) {
  std::vector<Run> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == kBlank) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() &&
           (text[end] != kBlank || (end + 1 < text.size() && text[end + 1] != kBlank)))
      ++end;
    out.push_back({i, end, text.substr(i, end - i)});
    i = end;
  }
  return out;
}

// The words of a text (runs without blanks), each with its first column.
struct Word {
  std::size_t at;
  Row text;
};
std::vector<Word> words(const Row& text) {
  std::vector<Word> out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == kBlank) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] != kBlank) ++end;
    out.push_back({i, text.substr(i, end - i)});
    i = end;
  }
  return out;
}

bool isLetterWord(const Word& w) { return w.text.size() == 1 && isLetter(w.text[0]); }

// A row as it is best said: lines and frames left out, letters spelled out with blanks between
// them ("Λ Α Θ Ο Σ", the title's "Π   Ρ   Ο") made one word, one blank between words, and the
// x of a product the sign of one.
Row readable(Row text) {
  for (char32_t& c : text)
    if (isFrame(c)) c = kBlank;
  const std::vector<Word> ws = words(text);
  Row out;
  for (std::size_t i = 0; i < ws.size();) {
    std::size_t j = i;
    if (isLetterWord(ws[i]) && i + 1 < ws.size()) {
      const std::size_t gap = ws[i + 1].at - ws[i].at - 1;
      while (gap <= 3 && j + 1 < ws.size() && isLetterWord(ws[j + 1]) &&
             ws[j + 1].at - ws[j].at - 1 == gap)
        ++j;
    }
    if (!out.empty()) out.push_back(kBlank);
    for (std::size_t k = i; k <= j; ++k) out += ws[k].text;
    i = j + 1;
  }
  // "3 x 4" is a product: the multiplication sign, where a number follows.
  for (std::size_t i = 1; i + 3 < out.size(); ++i) {
    const char32_t next = out[i + 3];
    if (isDigit(out[i - 1]) && out[i] == kBlank && out[i + 1] == U'x' && out[i + 2] == kBlank &&
        (isDigit(next) || next == U'-' || next == U'+' || next == U'.'))
      out[i + 1] = U'×';
  }
  return out;
}

bool hasLetterOrDigit(const Row& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char32_t c) { return isLetter(c) || isDigit(c); });
}
bool hasLetter(const Row& text) { return std::any_of(text.begin(), text.end(), isLetter); }

// A number as the screen prints one: a sign, digits with a point, an exponent.
bool isNumber(const Row& t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == U'-' || t[i] == U'+')) ++i;
  std::size_t digits = 0;
  bool point = false;
  const std::size_t start = i;
  while (i < t.size() && (isDigit(t[i]) || (t[i] == U'.' && !point))) {
    if (t[i] == U'.') point = true;
    else ++digits;
    ++i;
  }
  if (digits == 0) return false;
  // A point first needs a digit after it; digits first may end with the point.
  if (t[start] == U'.' && !(start + 1 < t.size() && isDigit(t[start + 1]))) return false;
  if (i < t.size() && t[i] == U'E') {
    ++i;
    if (i < t.size() && (t[i] == U'-' || t[i] == U'+')) ++i;
    const std::size_t expStart = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    if (i == expStart) return false;
  }
  return i == t.size();
}

bool isNumbers(const Row& text) {
  for (const Word& w : words(text))
    if (!isNumber(w.text)) return false;
  return true;
}

// The count of the quiz's countdown in `text` ("Σε 7 δευτερόλεπτα"), or -1.
int countdown(const Row& text) {
  static const Row kSeconds = fromUtf8Literal(" δευτερόλεπτα");
  const std::size_t at = text.find(kSeconds);
  if (at == Row::npos || at == 0 || !isDigit(text[at - 1])) return -1;
  std::size_t first = at;
  while (first > 0 && isDigit(text[first - 1])) --first;
  int n = 0;
  for (std::size_t i = first; i < at; ++i) n = std::min(n * 10 + int(text[i] - U'0'), 1000000);
  return n;
}

std::size_t cellsChanged(const Row& text, const Row& was) {
  std::size_t n = 0;
  for (std::size_t c = 0; c < static_cast<std::size_t>(kCols); ++c) {
    const char32_t a = c < text.size() ? text[c] : kBlank;
    const char32_t b = c < was.size() ? was[c] : kBlank;
    if (a != b) ++n;
  }
  return n;
}

}  // namespace

bool Announcer::look(const Screen& screen, double nowMs) {
  bool any = false;
  for (int r = 0; r < kRows; ++r) {
    Row text;
    text.reserve(kCols);
    for (int c = 1; c <= kCols; ++c) {
      const char32_t g = kGlyph[screen.at(r + 1, c).ch];
      text.push_back(g == 0x00A0 ? kBlank : g);  // code 255 shows as a blank, and is one
    }
    while (!text.empty() && text.back() == kBlank) text.pop_back();
    if (text == rows_[static_cast<std::size_t>(r)]) continue;
    rows_[static_cast<std::size_t>(r)] = std::move(text);
    any = true;
  }
  if (!any) return false;
  if (!pending_) firstChangeMs_ = nowMs;
  pending_ = true;
  dueMs_ = nowMs - firstChangeMs_ >= kLongestMs ? nowMs : nowMs + kQuietMs;
  return true;
}

std::vector<std::string> Announcer::tell(double nowMs, bool now) {
  if (!pending_ || (!now && nowMs < dueMs_)) return {};
  pending_ = false;
  std::vector<Changed> rows;
  for (int r = 0; r < kRows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    if (rows_[i] != told_[i]) rows.push_back({r + 1, &rows_[i], &told_[i]});
  }
  std::vector<std::string> lines = linesOf(rows);
  told_ = rows_;
  typed_ = 0;
  return lines;
}

std::string Announcer::rowText(int row) const {
  return utf8(rows_[static_cast<std::size_t>(row - 1)]);
}

std::vector<std::string> Announcer::linesOf(const std::vector<Changed>& rows) const {
  if (rows.empty()) return {};
  // The intro's last line, its credit: the intro is its title and credit, not its rain.
  static const Row kCredit = fromUtf8Literal("Από τον Ψηφιοπλαστουργίδη");
  const Changed& last = rows.back();
  if (last.row == kRows && last.text->find(kCredit) != Row::npos) {
    const Row& title = rows_[11];
    return {utf8(readable(title.size() > 17 ? title.substr(17, 50) : Row())),
            utf8(readable(last.text->size() > 47 ? last.text->substr(47) : Row()))};
  }
  struct Item {
    int row;
    Row text;
  };
  std::vector<Item> items;
  std::vector<int> labelRows;
  int count = -1;
  for (const Changed& row : rows) {
    Row text = readable(*row.text);
    if (!hasLetterOrDigit(text)) continue;  // blank, or lines and frames only
    if (const int n = countdown(text); n >= 0) {
      count = n;
      items.push_back({row.row, std::move(text)});
      continue;
    }
    // The player's own typing, a cell a key: the reader echoes the keys itself.
    if (typed_ > 0 && cellsChanged(*row.text, *row.was) <= static_cast<std::size_t>(typed_))
      continue;
    if (isNumbers(text)) {
      // Numbers under their labels (the quiz's score): each said with its label; other numbers
      // alone (the intro's rain, the ladder's scales) say nothing.
      int labelRow = 0;
      Row said;
      if (labelled(row.row, labelRow, said)) {
        labelRows.push_back(labelRow);
        items.push_back({row.row, std::move(said)});
      }
      continue;
    }
    items.push_back({row.row, std::move(text)});
  }
  std::erase_if(items, [&](const Item& item) {
    return std::find(labelRows.begin(), labelRows.end(), item.row) != labelRows.end();
  });
  if (count >= 0 && items.size() == 1 &&
      std::find(std::begin(kToldCounts), std::end(kToldCounts), count) == std::end(kToldCounts))
    return {};
  // A question before its count: what is asked first, then how long there is to answer.
  const auto asked = std::find_if(items.begin(), items.end(), [](const Item& item) {
    return !item.text.empty() && item.text.back() == U'=';
  });
  const auto counted = std::find_if(items.begin(), items.end(),
                                    [](const Item& item) { return countdown(item.text) >= 0; });
  if (asked != items.end() && counted < asked) std::rotate(counted, counted + 1, asked + 1);
  std::vector<std::string> lines;
  lines.reserve(items.size());
  for (const Item& item : items) lines.push_back(utf8(item.text));
  if (mostLines_ > 0 && lines.size() > mostLines_) {
    const std::string more =
        "Και άλλες " + std::to_string(lines.size() - 1) + " γραμμές στο κείμενο της οθόνης.";
    lines = {lines[0], more};
  }
  return lines;
}

// The numbers of row `row` with the labels above them ("ΣΩΣΤΕΣ 1"), from the nearest row with
// letters within three rows up, when each number stands under one label.
bool Announcer::labelled(int row, int& labelRow, Row& said) const {
  for (int up = row - 1; up >= std::max(1, row - 3); --up) {
    const std::vector<Run> labels = runs(rows_[static_cast<std::size_t>(up - 1)]);
    if (std::none_of(labels.begin(), labels.end(), [](const Run& l) { return hasLetter(l.text); }))
      continue;
    const std::vector<Run> numbers = runs(rows_[static_cast<std::size_t>(row - 1)]);
    if (numbers.size() != labels.size()) return false;
    said.clear();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      const Run &n = numbers[i], &l = labels[i];
      if (n.end + 2 < l.at || n.at > l.end + 2) return false;
      if (i > 0) said += U", ";
      said += readable(l.text) + kBlank + n.text;
    }
    labelRow = up;
    return true;
  }
  return false;
}

}  // namespace pp
