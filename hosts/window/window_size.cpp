/*
 * Tries whole scales upward, keeping the last that fits.
 */
#include "hosts/window/window_size.hpp"

namespace pp::window {

int startScale(int usableWidth, int usableHeight) {
  int scale = 1;
  // Scale 2 needs 1440 x 848, as 2 * 400 + 48 = 848.
  for (int n = 2; n <= kMaxStartScale; ++n)
    if (n * kBaseWidth <= usableWidth && n * kBaseHeight + kFrameAllowance <= usableHeight)
      scale = n;
  return scale;
}

}  // namespace pp::window
