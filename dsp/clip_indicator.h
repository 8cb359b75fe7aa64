// The clip state that the output stage shares with the panel.
//
// The audio thread never draws: where it would light or darken the panel's
// indicator it leaves a request here, and the panel's timer applies it on the
// window's own thread.
#pragma once

#include <atomic>

namespace sonivex {

extern std::atomic<bool> clipIndicatorLit;

inline constexpr int kIndicatorNoRequest = -1;
inline constexpr int kIndicatorDark = 0;
inline constexpr int kIndicatorLit = 1;

// The value the indicator control should take next, or kIndicatorNoRequest.
extern std::atomic<int> clipIndicatorRequest;

}  // namespace sonivex
