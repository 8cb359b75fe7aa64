// Where windows of the panel fit on the user's screens: the work area they
// may fill (the monitor less its task bars) and the part of a window that
// must stay on a monitor for the user to reach it. Win32 only.
#pragma once

#include <windows.h>

namespace sonivex {

// The work area of the monitor that `frame` lies most on, or nearest to.
RECT workAreaFor(const RECT& frame);

bool fitsIn(SIZE size, const RECT& area);

// The top-left corner that puts `frame` wholly inside `area`, moving it as
// little as it can; a frame larger than the area keeps its left or top edge
// on the area's.
POINT movedInside(const RECT& frame, const RECT& area);

// What of a window must stay on some monitor: its top-left corner, enough
// of the caption to take hold of it.
inline constexpr int kReachableWidth = 32;
inline constexpr int kReachableHeight = 16;

// The top-left corner nearest to (x, y) at which the top-left
// kReachableWidth x kReachableHeight pixels of the window lie wholly on a
// monitor: (x, y) itself when they already do.
POINT reachablePosition(int x, int y);

}  // namespace sonivex
