// Only the cells that changed are sent to the terminal.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "hosts/terminal/front_buffer.hpp"

namespace pp {
namespace {

using Drawn = std::vector<std::tuple<int, int, Cell>>;

Drawn update(FrontBuffer& front, const Screen& screen) {
  Drawn drawn;
  const std::size_t count =
      front.update(screen, [&](int r, int c, const Cell& cell) { drawn.emplace_back(r, c, cell); });
  EXPECT_EQ(count, drawn.size());
  return drawn;
}

TEST(FrontBuffer, FirstUpdateSendsEveryCellThenNothing) {
  FrontBuffer front;
  Screen screen;
  const Drawn first = update(front, screen);
  ASSERT_EQ(first.size(), static_cast<std::size_t>(kRows * kCols));
  EXPECT_EQ(std::get<0>(first.front()), 1);
  EXPECT_EQ(std::get<1>(first.front()), 1);
  EXPECT_EQ(std::get<0>(first.back()), 25);  // the last cell of the last row is a cell too
  EXPECT_EQ(std::get<1>(first.back()), 80);
  EXPECT_FALSE(front.differs(screen));
  EXPECT_TRUE(update(front, screen).empty());
}

TEST(FrontBuffer, SendsOnlyChangedCellsInOrder) {
  FrontBuffer front;
  Screen screen;
  update(front, screen);
  screen.at(25, 80) = {'x', 0x1E};
  screen.at(3, 7).attr = 0x8C;   // colour alone changes
  screen.at(12, 40) = {' ', 7};  // written with what it held: no change
  screen.row = 10;               // the cursor is not a cell
  EXPECT_TRUE(front.differs(screen));
  const Drawn drawn = update(front, screen);
  const Drawn want = {{3, 7, Cell{' ', 0x8C}}, {25, 80, Cell{'x', 0x1E}}};
  EXPECT_EQ(drawn, want);
  EXPECT_TRUE(update(front, screen).empty());
}

TEST(FrontBuffer, InvalidateRedrawsEverything) {
  FrontBuffer front;
  Screen screen;
  update(front, screen);
  front.invalidate();
  EXPECT_TRUE(front.differs(screen));
  EXPECT_EQ(update(front, screen).size(), static_cast<std::size_t>(kRows * kCols));
}

}  // namespace
}  // namespace pp
