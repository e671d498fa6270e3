// The benchmark table: one row per figure, measured against its goal, and notes below it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pp::bench {

class Table {
 public:
  // Adds a figure. `met` empty: a figure with no verdict (read against its goal by eye).
  void add(std::string figure, std::string measured, std::string goal, std::optional<bool> met);
  // Adds a note, printed below the table wrapped at 100 columns.
  void note(std::string text) { notes_.push_back(std::move(text)); }
  // Figures that missed their goal so far.
  int misses() const { return misses_; }
  // Prints the table as Markdown, columns as wide as their widest cell, then the notes.
  void print() const;

 private:
  struct TableRow {
    std::string figure, measured, goal, verdict;
  };
  std::vector<TableRow> rows_;
  std::vector<std::string> notes_;
  int misses_ = 0;
};

}  // namespace pp::bench
