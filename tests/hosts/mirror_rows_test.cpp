// The page's text mirror reads only the rows whose characters changed since it last looked.
#include <gtest/gtest.h>

#include "hosts/web/mirror_rows.hpp"

namespace pp::web {
namespace {

constexpr std::uint32_t kEveryRow = (1u << kMirrorRows) - 1;
constexpr std::uint32_t row(int r) { return 1u << (r - 1); }

TEST(MirrorRows, GivesTheRowsWhoseCharactersChanged) {
  Screen screen;
  MirrorRows rows;
  EXPECT_TRUE(rows.differs(screen));
  EXPECT_EQ(rows.take(screen), kEveryRow) << "the first look reads every row";
  EXPECT_FALSE(rows.differs(screen));
  EXPECT_EQ(rows.take(screen), 0u);

  // Rows 1, 12 (its last column) and 24 written; row 12 twice, row 1 back as it was before the
  // look: what counts is the difference from what was taken.
  screen.at(1, 1).ch = 'A';
  screen.at(12, 80).ch = 0x80;
  screen.at(24, 40).ch = 'x';
  screen.at(1, 1).ch = ' ';
  EXPECT_TRUE(rows.differs(screen));
  EXPECT_EQ(rows.take(screen), row(12) | row(24));
  EXPECT_EQ(rows.take(screen), 0u) << "taken once";

  // Colours and blink change how a row looks, not what it says; row 25 is not mirrored.
  screen.at(5, 5).attr = 0x9E;
  screen.at(25, 1).ch = 'Z';
  EXPECT_FALSE(rows.differs(screen));
  EXPECT_EQ(rows.take(screen), 0u);

  // A mirror made anew reads every row again.
  rows.forget();
  EXPECT_TRUE(rows.differs(screen));
  EXPECT_EQ(rows.take(screen), kEveryRow);
}

}  // namespace
}  // namespace pp::web
