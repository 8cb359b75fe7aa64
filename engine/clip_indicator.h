// The clip state that the output stage shares with whatever shows it.
//
// The audio thread never draws: where it would light or darken an indicator
// it leaves a request here, and the front end applies it on its own thread
// (the panel's timer, an LV2 output port).
#pragma once

#include <atomic>

namespace sonivex {

inline constexpr int kIndicatorNoRequest = -1;
inline constexpr int kIndicatorDark = 0;
inline constexpr int kIndicatorLit = 1;

struct ClipIndicator {
    std::atomic<bool> clipIndicatorLit{false};
    // The value the indicator control should take next, or kIndicatorNoRequest.
    std::atomic<int> request{kIndicatorNoRequest};
};

}  // namespace sonivex
