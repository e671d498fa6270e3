// The window's size: how large it opens. Pure, so that the choice is checked without a display.
#pragma once

namespace pp::window {

// The screen in pixels at scale 1: 80 cells of 9 by 25 cells of 16.
inline constexpr int kBaseWidth = 720;
inline constexpr int kBaseHeight = 400;

// Room kept for the window's title bar and frame, which the desktop's usable area does not
// leave out.
inline constexpr int kFrameAllowance = 48;

// The largest scale the window opens at by itself; a bigger window is a drag or F11 away.
inline constexpr int kMaxStartScale = 2;

// The starting scale for a desktop whose usable area is `usableWidth` x `usableHeight`: the
// largest whole multiple of 720 x 400, at most kMaxStartScale, whose window fits with its frame;
// 1 when none does, or when the area is unknown (zero or less).
int startScale(int usableWidth, int usableHeight);

}  // namespace pp::window
