// The step most lines of the screens are drawn with.
#pragma once

#include <initializer_list>
#include <string_view>

#include "console/console.hpp"

namespace pp {

// Writes the texts one after another from (row, column) and ends the line.
inline void PrintLineAt(Console& con, int row, int column,
                        std::initializer_list<std::string_view> texts) {
  con.locate(row, column);
  for (std::string_view text : texts) con.printText(text);
  con.newLine();
}

}  // namespace pp
