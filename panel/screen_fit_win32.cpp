/*
 * Finds the screen area a window may use and shifts the window's top-left corner into it, without
 * ever resizing. reachablePosition applies the same shift to a small rectangle at the corner, so
 * the rest of the window may hang off the screen.
 */
#include "panel/screen_fit_win32.h"

#include <algorithm>
#include <climits>

namespace sonivex {

namespace {

// 64-bit sums: a corner near the int32 limit must not wrap.
LONG clampedLong(long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

bool monitorRect(HMONITOR monitor, RECT& rect, bool work) {
    MONITORINFO info{};
    // GetMonitorInfoA fails unless the size is filled in first.
    info.cbSize = sizeof info;
    if (monitor == nullptr || !GetMonitorInfoA(monitor, &info)) return false;
    rect = work ? info.rcWork : info.rcMonitor;
    return true;
}

}  // namespace

RECT workAreaFor(const RECT& frame) {
    RECT area{};
    if (!monitorRect(MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), area, true))
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

bool fitsIn(SIZE size, const RECT& area) {
    return size.cx <= area.right - area.left && size.cy <= area.bottom - area.top;
}

POINT movedInside(const RECT& frame, const RECT& area) {
    const long long width = static_cast<long long>(frame.right) - frame.left;
    const long long height = static_cast<long long>(frame.bottom) - frame.top;
    long long x = frame.left, y = frame.top;
    if (x + width > area.right) x = area.right - width;
    if (y + height > area.bottom) y = area.bottom - height;
    // Applied after the right and bottom limits so that left and top win. In an area from 0 to
    // 1920, a frame 2000 wide is first pushed to -80, then back to 0.
    x = std::max<long long>(x, area.left);
    y = std::max<long long>(y, area.top);
    return {clampedLong(x), clampedLong(y)};
}

POINT reachablePosition(int x, int y) {
    const RECT corner{x, y, clampedLong(static_cast<long long>(x) + kReachableWidth),
                      clampedLong(static_cast<long long>(y) + kReachableHeight)};
    RECT on{};
    // Wholly on one monitor: as it is.
    const HMONITOR monitor = MonitorFromRect(&corner, MONITOR_DEFAULTTONEAREST);
    if (!monitorRect(monitor, on, false)) return {x, y};
    RECT inside{};
    // Equality means the monitor's edges cut nothing off. On a monitor from 0 to 1920, x = 1900
    // puts the 32-pixel corner's end at 1932, so the move below returns 1888.
    if (IntersectRect(&inside, &corner, &on) && EqualRect(&inside, &corner)) return {x, y};
    // Otherwise onto the nearest monitor, by the least move.
    return movedInside(corner, on);
}

}  // namespace sonivex
