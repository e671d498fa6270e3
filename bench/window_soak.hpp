// The window over time: the program left for minutes at the menu, whose "Διάλεξε" blinks, and on
// the ladder, its peak memory and the frames it presents counted.
#pragma once

#include <string>

#include "bench/lib/table.hpp"

namespace pp::bench {

// Runs `program` in its window on a display of its own, half of `minutes` at the menu and half
// on the ladder, and adds to `table` the growth of its peak and present resident set over that
// time (and that growth taken on to an hour) and, for each screen, the frames presented against the
// blink edges its picture has. Safe beside other measurements on other displays: it uses none of
// theirs.
void soakFigures(const std::string& program, double minutes, Table& table);

}  // namespace pp::bench
