/*
 * Defines the shared clip state, starting unlit with no request pending.
 */
#include "dsp/clip_indicator.h"

namespace sonivex {

std::atomic<bool> clipIndicatorLit{false};
std::atomic<int> clipIndicatorRequest{kIndicatorNoRequest};

}  // namespace sonivex
