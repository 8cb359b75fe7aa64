#pragma once

namespace sonivex {

inline constexpr double kPi = 3.14159265358979323846;

// Every coefficient is designed for this rate, whatever rate comes with the
// audio, exactly as the player-era plug-in behaved, unless the engine is
// asked to follow the stream's rate (Engine::setMatchRate).
inline constexpr float kDesignRate = 44100.0f;

}  // namespace sonivex
