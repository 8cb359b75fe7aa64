#pragma once

#include <cmath>

namespace sonivex {

inline constexpr double kPi = 3.14159265358979323846;

// 0 to 1 along a raised cosine as x goes from 0 to 1 (held outside): a fade
// or a move with no corner in its speed at either end, so that nothing
// starts or stops with a jolt.
inline double raisedCosine(double x) { return x <= 0 ? 0.0 : x >= 1 ? 1.0 : 0.5 - 0.5 * std::cos(kPi * x); }

// Every coefficient is designed for this rate, whatever rate comes with the
// audio, exactly as the player-era plug-in behaved, unless the engine is
// asked to follow the stream's rate (Engine::setMatchRate).
inline constexpr float kDesignRate = 44100.0f;

}  // namespace sonivex
