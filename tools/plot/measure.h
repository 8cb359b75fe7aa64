// Measurements of the real engine: tones go through Engine::process in the
// renderer's host blocks on the 32-bit float path, and what comes out is
// correlated with the tone and its harmonics. Nothing here models a stage.
#pragma once

#include <complex>
#include <vector>

#include "engine/parameters.h"

namespace sonivex::plot {

// The renderer's default host block.
inline constexpr int kHostBlockFrames = 576;
inline constexpr int kMaxHarmonic = 5;

struct Settings {
    float values[kParameterCount] = {};
    bool bypass = false;
    int sampleRate = 44100;
    // Filters designed for the stream's rate instead of 44100 Hz.
    bool matchRate = false;
};

Settings presetSettings(int preset);
Settings bypassSettings();

// What the host hands the engine: a mono stream, a stereo stream with the
// tone on the left only, or a stereo stream with the tone on both channels.
enum class Input { Mono, LeftOnly, Both };

struct ToneResult {
    // Complex peak amplitude of the k-th harmonic (index k - 1) on each
    // output channel, phase referred to the tone delayed by the latency.
    std::complex<double> out[2][kMaxHarmonic];
};

// Plays level dBFS of a sine at frequency through a fresh engine, after the
// parameter glides and then the filters have settled.
ToneResult measureTone(const Settings& settings, Input input, double frequency, double levelDbfs);

double decibels(double magnitude);

// log-spaced frequencies from 20 Hz to 20 kHz, pointsPerOctave per octave.
std::vector<double> responseFrequencies(int pointsPerOctave);

// The small-signal level used for the responses.
inline constexpr double kResponseLevelDbfs = -30.0;
// Band gains are measured quieter still, so that the curves' bend does not
// enter the figure.
inline constexpr double kBandLevelDbfs = -50.0;

// The gain the bass stage's low band brings at frequency, on a mono stream.
// For quiet signals the output is linear in the drive, so two measurements
// at different bass values separate the band from the dry path.
double lowBandGain(const Settings& settings, double frequency);
// The same for the exciter's band; its gain is linear in drive x output gain.
double exciterBandGain(const Settings& settings, double frequency);

// Where the bass stage's split, as the engine has designed it after playing
// at this rate, is 3 dB down; its own crossover measured with sines.
double bassSplitMinus3dB(const Settings& settings);

}  // namespace sonivex::plot
