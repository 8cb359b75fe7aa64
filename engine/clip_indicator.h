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

    // The front end's thread: true, with the light's state in `lit`, when
    // the audio asked for a change since the last call. The flag is the
    // truth and the request only says that it changed: showing the flag
    // keeps the indicator right even when clear() came after the audio asked.
    bool take(bool& lit) {
        if (request.exchange(kIndicatorNoRequest, std::memory_order_relaxed) == kIndicatorNoRequest) return false;
        lit = clipIndicatorLit.load(std::memory_order_relaxed);
        return true;
    }
    // Puts the light out, the stage's counts untouched (a click on a dark
    // indicator, a preset).
    void clear() { clipIndicatorLit.store(false, std::memory_order_relaxed); }
};

}  // namespace sonivex
