#pragma once

namespace sonivex {

inline constexpr double kPi = 3.14159265358979323846;

// Every coefficient is designed once for this rate; the rate that comes with
// the audio never changes them, exactly as the player-era plug-in behaved.
inline constexpr float kDesignRate = 44100.0f;

}  // namespace sonivex
