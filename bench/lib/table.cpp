// The benchmark table's layout.
#include "bench/lib/table.hpp"

#include <algorithm>
#include <cstdio>

#include "bench/lib/conditions.hpp"

namespace pp::bench {

namespace {

// Width in characters, not bytes: the figures hold Greek and symbols.
int width(const std::string& s) {
  // UTF-8 continuation bytes have the top bits 10 and are skipped, so "≤", three bytes long,
  // counts as one.
  return static_cast<int>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void Table::add(std::string figure, std::string measured, std::string goal,
                std::optional<bool> met) {
  // An empty `met` leaves the verdict blank and is not counted as a miss.
  std::string verdict = !met ? "" : *met ? "ok" : "MISS";
  if (met && !*met) ++misses_;
  rows_.push_back({std::move(figure), std::move(measured), std::move(goal), verdict});
}

void Table::print() const {
  // The lengths of the three headings, so the header row fits even with no rows.
  int w[3] = {6, 8, 4};
  for (const auto& r : rows_) {
    w[0] = std::max(w[0], width(r.figure));
    w[1] = std::max(w[1], width(r.measured));
    w[2] = std::max(w[2], width(r.goal));
  }
  // Pads by hand because printf's field widths count bytes, which would misalign cells holding
  // Greek or symbols.
  auto cell = [&](const std::string& s, int n) {
    return s + std::string(static_cast<std::size_t>(std::max(0, n - width(s))), ' ');
  };
  auto line = [&](const std::string& a, const std::string& b, const std::string& c,
                  const std::string& d) {
    std::printf("| %s | %s | %s | %s |\n", cell(a, w[0]).c_str(), cell(b, w[1]).c_str(),
                cell(c, w[2]).c_str(), cell(d, 4).c_str());
  };
  line("figure", "measured", "goal", "");
  // The 2 is the space on either side of a cell; the six dashes are "MISS" plus those spaces.
  std::printf("|%s|%s|%s|------|\n", std::string(static_cast<std::size_t>(w[0] + 2), '-').c_str(),
              std::string(static_cast<std::size_t>(w[1] + 2), '-').c_str(),
              std::string(static_cast<std::size_t>(w[2] + 2), '-').c_str());
  for (const auto& r : rows_) line(r.figure, r.measured, r.goal, r.verdict);
  for (const auto& n : notes_) {  // wrapped at 100 columns
    std::string out, lineSoFar;
    for (const auto& word : split(n, ' ')) {
      // The 1 is the joining space: after 94 characters a word of 5 still fits, one of 6 wraps. A
      // word longer than 100 gets a line of its own, unbroken.
      if (!lineSoFar.empty() && width(lineSoFar) + 1 + width(word) > 100) {
        out += lineSoFar + "\n";
        lineSoFar.clear();
      }
      lineSoFar += (lineSoFar.empty() ? "" : " ") + word;
    }
    std::printf("\n%s%s\n", out.c_str(), lineSoFar.c_str());
  }
}

}  // namespace pp::bench
