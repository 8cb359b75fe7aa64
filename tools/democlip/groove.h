// A short synthesised groove for hearing the effect without downloading
// anything: drums (kick, snare, hi-hat), a bass line and chords in A minor at
// 120 BPM, stereo, deterministic (fixed noise seed, no clock, no randomness
// from outside).
#pragma once

#include <cstddef>
#include <vector>

namespace sonivex::democlip {

inline constexpr int kSampleRate = 44100;

// Interleaved stereo floats, frames long, with its peak at peakLevel (linear).
std::vector<float> renderGroove(std::size_t frames, double peakLevel);

}  // namespace sonivex::democlip
