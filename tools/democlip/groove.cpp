/*
 * Synthesises a short drum, bass and chord loop as stereo samples, with no recorded material.
 * renderGroove walks the clip bar by bar and calls one function per instrument; each computes its
 * note sample by sample and adds it to a shared Mix, so overlapping notes simply sum. The drums
 * also share one Noise, whose state moves on with every draw, so changing the order or length of
 * drum hits changes the noise in all later ones. When every bar is in, the sum is faded at both
 * ends and scaled to the requested peak.
 */
#include "tools/democlip/groove.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sonivex::democlip {
namespace {

constexpr double kPi = 3.14159265358979323846;
// 60 / 120 is half a second per beat, and a quarter of that is 0.125; a bar of 16 steps lasts 2
// seconds.
constexpr double kStepSeconds = 0.125;  // a sixteenth at 120 BPM
constexpr int kStepsPerBar = 16;

// Note 69 is 440 Hz and 12 notes make an octave, so 33 gives 440 / 8 = 55 Hz. Fractions are
// allowed, and chordVoice uses them to detune.
double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Fixed-seed xorshift: the same clip on every run and every machine.
class Noise {
public:
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // Dividing by 2^31 maps the 32-bit state to 0..2, and the subtraction centres it: the
        // result lies between -1 and 1.
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    // Must not be zero: the shifts and xors would keep it there and every draw would return -1.
    uint32_t state_ = 0x50E1C0DEu;
};

// Interleaved stereo sums in double, left first. Nothing is limited while notes pile up;
// renderGroove sets the level at the end.
class Mix {
public:
    explicit Mix(std::size_t frames) : frames_(frames), data_(frames * 2, 0.0) {}

    std::size_t frames() const { return frames_; }
    std::size_t frameAt(double seconds) const {
        return static_cast<std::size_t>(std::llround(seconds * kSampleRate));
    }
    void add(std::size_t frame, double left, double right) {
        // Notes may start or ring on past the end of the clip, since the last bar is always played
        // in full; what falls outside is dropped here.
        if (frame >= frames_) return;
        data_[2 * frame] += left;
        data_[2 * frame + 1] += right;
    }
    const std::vector<double>& data() const { return data_; }

private:
    std::size_t frames_;
    std::vector<double> data_;
};

// A short linear ramp at both ends of a note keeps it from clicking.
double edges(double t, double length, double attack, double release) {
    double g = 1.0;
    if (t < attack) g = t / attack;
    // The smaller of the two ramps wins when they overlap, and the inner max keeps the gain from
    // going negative past the end.
    if (t > length - release) g = std::min(g, std::max(0.0, (length - t) / release));
    return g;
}

void kick(Mix& mix, Noise& noise, double start, double level) {
    const std::size_t first = mix.frameAt(start);
    const double length = 0.45;
    double phase = 0.0;
    for (int n = 0; n < static_cast<int>(length * kSampleRate); ++n) {
        const double t = static_cast<double>(n) / kSampleRate;
        // The pitch falls from a punchy 130 Hz to a 48 Hz body.
        const double freq = 48.0 + 82.0 * std::exp(-t / 0.035);
        // The pitch changes with every sample, so the phase is summed step by step; sin(2 pi f t)
        // with a moving f would not give the intended pitch.
        phase += 2.0 * kPi * freq / kSampleRate;
        double v = std::sin(phase) * std::exp(-t / 0.28);
        // A click of noise that fades out over 4 ms. Noise is drawn only during that time, so a
        // kick advances the shared generator by far less than a snare or hat does.
        if (t < 0.004) v += 0.25 * noise.next() * (1.0 - t / 0.004);
        v *= edges(t, length, 0.0015, 0.02) * level;
        mix.add(first + static_cast<std::size_t>(n), v, v);
    }
}

// Two parts: a 185 Hz tone that dies away quickly and filtered noise that lasts a little longer.
void snare(Mix& mix, Noise& noise, double start, double level) {
    const std::size_t first = mix.frameAt(start);
    const double length = 0.28;
    double low = 0.0, prev = 0.0;
    for (int n = 0; n < static_cast<int>(length * kSampleRate); ++n) {
        const double t = static_cast<double>(n) / kSampleRate;
        const double white = noise.next();
        low += 0.45 * (white - low);           // soften the top a little
        const double band = low - prev * 0.6;  // and thin out the bottom
        prev = low;
        const double body = std::sin(2.0 * kPi * 185.0 * t) * std::exp(-t / 0.06);
        double v = 0.55 * body + 0.75 * band * std::exp(-t / 0.09);
        v *= edges(t, length, 0.001, 0.03) * level;
        mix.add(first + static_cast<std::size_t>(n), v, v);
    }
}

// An open hat differs from a closed one only in its longer decay and length.
void hat(Mix& mix, Noise& noise, double start, double level, bool open) {
    const std::size_t first = mix.frameAt(start);
    const double decay = open ? 0.16 : 0.028;
    const double length = open ? 0.4 : 0.09;
    double x1 = 0.0, x2 = 0.0;
    for (int n = 0; n < static_cast<int>(length * kSampleRate); ++n) {
        const double t = static_cast<double>(n) / kSampleRate;
        const double x = noise.next();
        // A second difference leaves only the hiss at the top.
        const double v0 = (x - 2.0 * x1 + x2) * 0.25;
        // Shift the history after use, older value first; the other way round both would hold the
        // current sample. A constant input gives x - 2x + x = 0, while one alternating between 1
        // and -1 gives 4 * 0.25 = 1, so the top passes at full level.
        x2 = x1;
        x1 = x;
        const double v = v0 * std::exp(-t / decay) * edges(t, length, 0.0005, 0.02) * level;
        // The left side is quieter, which sets the hat slightly to the right.
        mix.add(first + static_cast<std::size_t>(n), 0.75 * v, v);
    }
}

void bassNote(Mix& mix, double start, double length, double note, double level) {
    const std::size_t first = mix.frameAt(start);
    const double freq = midiToHz(note);
    for (int n = 0; n < static_cast<int>(length * kSampleRate); ++n) {
        const double t = static_cast<double>(n) / kSampleRate;
        const double w = 2.0 * kPi * freq * t;
        // A mellow saw: six harmonics, each softer than a plain 1/k.
        double v = 0.0, weight = 1.0;
        // The weight shrinks by 0.8 per harmonic on top of 1/k, so the third has 0.64 / 3, about
        // 0.21.
        for (int k = 1; k <= 6; ++k, weight *= 0.8) v += weight * std::sin(k * w) / k;
        const double envelope = 0.7 + 0.3 * std::exp(-t / 0.08);
        v *= envelope * edges(t, length, 0.004, 0.025) * level;
        mix.add(first + static_cast<std::size_t>(n), v, v);
    }
}

void chordVoice(Mix& mix, double start, double length, double note, double pan, double level) {
    const std::size_t first = mix.frameAt(start);
    // A few cents apart left and right, for a little width.
    const double freqLeft = midiToHz(note - 0.04), freqRight = midiToHz(note + 0.04);
    // pan runs from 0, left, to 1, right. The squares of the two gains add up to 1, so a voice
    // keeps its power wherever it sits; 0.5 gives about 0.71 on both sides.
    const double gainLeft = std::cos(pan * kPi * 0.5), gainRight = std::sin(pan * kPi * 0.5);
    for (int n = 0; n < static_cast<int>(length * kSampleRate); ++n) {
        const double t = static_cast<double>(n) / kSampleRate;
        const double shape = std::exp(-t / 0.9) * edges(t, length, 0.008, 0.06) * level;
        const double wl = 2.0 * kPi * freqLeft * t, wr = 2.0 * kPi * freqRight * t;
        const double l = std::sin(wl) + 0.25 * std::sin(2.0 * wl) + 0.08 * std::sin(3.0 * wl);
        const double r = std::sin(wr) + 0.25 * std::sin(2.0 * wr) + 0.08 * std::sin(3.0 * wr);
        mix.add(first + static_cast<std::size_t>(n), l * shape * gainLeft, r * shape * gainRight);
    }
}

struct Chord {
    int bassRoot;   // MIDI note of the bass line's root
    int voices[3];  // close voicing around middle C
};

// Am, F, C, G: i, VI, III, VII in A minor.
constexpr Chord kProgression[4] = {
    {33, {57, 60, 64}},
    {29, {53, 57, 60}},
    {36, {55, 60, 64}},
    {31, {55, 59, 62}},
};

// step counts sixteenths from the start of the bar, 0 to 15.
struct Hit {
    int step;
    double level;
};

struct BassHit {
    int step;
    int lengthSteps;
    int interval;  // semitones above the root
};

constexpr Hit kKick[] = {{0, 1.0}, {7, 0.55}, {8, 0.95}};
constexpr Hit kSnare[] = {{4, 1.0}, {12, 1.0}};
// Each note ends no later than the next begins, and the last one, 14 + 2, ends with the bar, so
// the bass never overlaps itself.
constexpr BassHit kBassLine[] = {{0, 3, 0},  {3, 1, 0},  {6, 1, 12}, {8, 2, 0},
                                 {11, 1, 7}, {12, 2, 0}, {14, 2, 7}};
constexpr Hit kChordHits[] = {{0, 1.0}, {6, 0.7}, {10, 0.85}};
// Paired by index with kChordHits: the hit on step 6 lasts 2 steps. The loop that plays them
// counts to 3, so both tables and that count have to change together.
constexpr int kChordLengthSteps[] = {5, 2, 5};

}  // namespace

// Returns two interleaved floats per frame. The result depends only on the arguments, because the
// mix and the noise are created anew on each call.
std::vector<float> renderGroove(std::size_t frames, double peakLevel) {
    Mix mix(frames);
    Noise noise;
    const double seconds = static_cast<double>(frames) / kSampleRate;
    // Rounded up so that a partial last bar is filled too: 5 seconds need 3 bars of 2.
    const int bars = static_cast<int>(std::ceil(seconds / (kStepsPerBar * kStepSeconds)));

    for (int bar = 0; bar < bars; ++bar) {
        const double barStart = bar * kStepsPerBar * kStepSeconds;
        const Chord& chord = kProgression[bar % 4];
        auto at = [&](int step) { return barStart + step * kStepSeconds; };

        for (const Hit& h : kKick) kick(mix, noise, at(h.step), h.level);
        if (bar % 2 == 1) kick(mix, noise, at(14), 0.5);
        for (const Hit& h : kSnare) snare(mix, noise, at(h.step), 0.55 * h.level);
        if (bar % 4 == 3) snare(mix, noise, at(15), 0.15);
        for (int step = 0; step < kStepsPerBar; ++step) {
            // The open hat takes the place of the closed one that this even step would otherwise
            // get.
            if (step == 14) {
                hat(mix, noise, at(step), 0.07, true);
                continue;
            }
            // Accents the steps halfway between beats with 0.9, gives the beats 0.6 and the rest
            // 0.25. Of the odd steps only 3 and 11 are played, as the quiet ones.
            const double level = step % 4 == 2 ? 0.9 : step % 2 == 0 ? 0.6 : 0.25;
            if (step % 2 == 0 || step == 3 || step == 11)
                hat(mix, noise, at(step), 0.12 * level, false);
        }
        for (const BassHit& b : kBassLine)
            bassNote(mix, at(b.step), b.lengthSteps * kStepSeconds, chord.bassRoot + b.interval,
                     0.42);
        // Three hits of three voices, with the voices panned 0.2, 0.5 and 0.8 from lowest to
        // highest.
        for (int i = 0; i < 3; ++i)
            for (int v = 0; v < 3; ++v)
                chordVoice(mix, at(kChordHits[i].step), kChordLengthSteps[i] * kStepSeconds,
                           chord.voices[v], 0.2 + 0.3 * v, 0.085 * kChordHits[i].level);
    }

    // Ease in over 5 ms and out over the last second and a half, then set the peak.
    const std::vector<double>& data = mix.data();
    // A clip shorter than the ramp is faded in over its whole length.
    const std::size_t fadeIn = std::min<std::size_t>(frames, 220);
    // 66150 frames are 1.5 seconds at 44100 Hz. Short clips fade over their last quarter instead,
    // so most of the clip keeps its level.
    const std::size_t fadeOut = std::min<std::size_t>(frames / 4, 66150);
    std::vector<double> shaped(data);
    for (std::size_t i = 0; i < frames; ++i) {
        double g = 1.0;
        if (i < fadeIn) g = static_cast<double>(i) / fadeIn;
        if (i + fadeOut >= frames && fadeOut > 0) {
            const double x = static_cast<double>(frames - i) / fadeOut;  // 1 -> 0
            // A squared sine eases in and out of the fade: halfway, at x = 0.5, the gain is 0.5.
            g = std::min(g, std::sin(x * kPi * 0.5) * std::sin(x * kPi * 0.5));
        }
        shaped[2 * i] *= g;
        shaped[2 * i + 1] *= g;
    }
    // Measured after the fades, so the loudest sample that is left, on either side, is the one
    // that reaches peakLevel.
    double peak = 0.0;
    for (double v : shaped) peak = std::max(peak, std::fabs(v));
    // One gain for both channels keeps the stereo balance: a peak of 2.0 and a peakLevel of 0.5
    // give 0.25. An all-zero mix gets a gain of 0 instead of a division by zero.
    const double gain = peak > 0.0 ? peakLevel / peak : 0.0;
    std::vector<float> out(shaped.size());
    for (std::size_t i = 0; i < shaped.size(); ++i) out[i] = static_cast<float>(shaped[i] * gain);
    return out;
}

}  // namespace sonivex::democlip
