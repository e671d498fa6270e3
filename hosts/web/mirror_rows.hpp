// What the page's text mirror has read of the screen: which rows hold other characters than
// when it last looked, so that it reads and rewrites only those.
//
// Pure, so that the native unit tests check it too. Only the characters count: a colour or a
// blink changes what the screen looks like, not what it says.
#pragma once

#include <array>
#include <cstdint>

#include "console/screen.hpp"

namespace pp::web {

// The rows the mirror holds: the scrolling area, rows 1 to 24 (row 25 is never written).
inline constexpr int kMirrorRows = kRows - 1;

class MirrorRows {
 public:
  // Whether any of the rows holds other characters than when they were last taken.
  bool differs(const Screen& screen) const;

  // The rows whose characters differ from those last taken, bit r-1 for row r (every row at
  // the first call and after forget()); from now on they count as taken.
  std::uint32_t take(const Screen& screen);

  // Forgets what was taken (a new screen, a mirror made anew): the next take() gives every row.
  void forget() { valid_ = false; }

 private:
  bool rowDiffers(const Screen& screen, int index) const;

  std::array<std::uint8_t, static_cast<std::size_t>(kMirrorRows* kCols)> chars_{};
  bool valid_ = false;
};

}  // namespace pp::web
