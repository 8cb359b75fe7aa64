/*
 * Finds gains by playing sines through a real engine and correlating the output with the tone and
 * its harmonics. A measurement configures a new engine, plays silence until the parameters have
 * arrived, then plays the tone and sums only what follows the latency and the filters' settling.
 * The band gains compare two such measurements, while the split frequency is searched on a copy of
 * the engine's own crossover. No results are kept between calls, so callers may measure on several
 * threads at once.
 */
#include "tools/plot/measure.h"

#include <cmath>
#include <memory>

#include "engine/constants.h"
#include "engine/engine.h"
#include "engine/presets.h"

namespace sonivex::plot {

namespace {

// Silence before the tone: the bass and exciter glides move 1/32 of the way
// every 45 frames, so 16384 frames leave them within 1e-5 of their targets.
constexpr int kGlideFrames = 16384;
// After the latency: the slowest filter, the widening copy's 13 Hz
// high-pass, has fallen below 1e-4 of its start after this much.
constexpr double kSettleSeconds = 0.19;
constexpr int kMinimumWindowFrames = 4096;

struct Window {
    int frames;
};

// A window of whole cycles (to within a small fraction of a frame), so that
// the tone's harmonics stay orthogonal to one another.
Window cycleWindow(double frequency, int rate) {
    // Starts from the fewest cycles that fill 4096 frames and tries up to 64 counts for a length
    // close to a whole number of frames. At 1 kHz and 44100 Hz a cycle is 44.1 frames: 93 cycles
    // give 4101.3, but 100 give 4410, which ends the search.
    const double period = rate / frequency;
    const int first = static_cast<int>(std::ceil(kMinimumWindowFrames / period));
    int best = first;
    double bestError = 1;
    for (int cycles = first; cycles < first + 64; ++cycles) {
        const double frames = cycles * period;
        const double error = std::fabs(frames - std::round(frames));
        // The small margin keeps the shorter window when two errors differ only by rounding noise.
        if (error < bestError - 1e-12) {
            best = cycles;
            bestError = error;
        }
        if (error < 1e-6) break;
    }
    return {static_cast<int>(std::round(best * period))};
}

std::unique_ptr<Engine> configuredEngine(const Settings& settings) {
    auto engine = std::make_unique<Engine>();
    for (int i = 0; i < kParameterCount; ++i) engine->setParameter(i, settings.values[i]);
    engine->setBypass(settings.bypass);
    engine->setMatchRate(settings.matchRate);
    return engine;
}

// Runs frames of the signal through the engine in host blocks and hands each
// output frame, with its index, to sink.
template <typename Source, typename Sink>
void play(Engine& engine, int channels, int rate, long frames, Source source, Sink sink) {
    // One interleaved buffer is reused, and the engine works in place: source fills it, process
    // overwrites it, sink reads it. The source must set every channel, or the previous block's
    // output would be fed back in.
    std::vector<float> block(static_cast<size_t>(kHostBlockFrames) * channels);
    for (long start = 0; start < frames; start += kHostBlockFrames) {
        // The last block may be short: 16384 frames make 28 blocks of 576 and one of 256.
        const int n = static_cast<int>(std::min<long>(kHostBlockFrames, frames - start));
        for (int i = 0; i < n; ++i) source(start + i, &block[static_cast<size_t>(i) * channels]);
        engine.process(reinterpret_cast<unsigned char*>(block.data()), n, 32, channels, rate);
        for (int i = 0; i < n; ++i) sink(start + i, &block[static_cast<size_t>(i) * channels]);
    }
}

}  // namespace

// The preset must be a valid index into kPresets, as it is not checked. Rate and match-rate keep
// their defaults, 44100 Hz and off.
Settings presetSettings(int preset) {
    Settings s;
    for (int i = 0; i < kParameterCount; ++i) s.values[i] = kPresets[preset][i];
    return s;
}

Settings bypassSettings() {
    Settings s = presetSettings(0);
    s.bypass = true;
    return s;
}

// A magnitude of 0 gives minus infinity, which callers can meet where a harmonic was not measured
// or two channels cancel.
double decibels(double magnitude) { return 20 * std::log10(magnitude); }

// The interval count is rounded up so that both ends are hit exactly: 2 points per octave over
// 9.97 octaves gives 20 intervals and 21 frequencies.
std::vector<double> responseFrequencies(int pointsPerOctave) {
    const int intervals = static_cast<int>(std::ceil(std::log2(1000.0) * pointsPerOctave));
    std::vector<double> f;
    for (int i = 0; i <= intervals; ++i) f.push_back(20 * std::pow(1000.0, static_cast<double>(i) / intervals));
    return f;
}

// Both runs use the same engine: the silent one lets the glides finish, and the second starts the
// tone at t = 0 with that state in place. Results are relative to the input's amplitude, for the
// harmonics too.
ToneResult measureTone(const Settings& settings, Input input, double frequency, double levelDbfs) {
    const int rate = settings.sampleRate;
    const int channels = input == Input::Mono ? 1 : 2;
    auto engine = configuredEngine(settings);
    play(*engine, channels, rate, kGlideFrames, [&](long, float* frame) {
        for (int c = 0; c < channels; ++c) frame[c] = 0.0f;
    }, [](long, const float*) {});

    const double amplitude = std::pow(10.0, levelDbfs / 20);
    const double omega = 2 * kPi * frequency / rate;
    // Harmonics above half the rate cannot exist in the stream, so they are left out and their
    // results stay 0. At 44100 Hz a 4 kHz tone has all five, a 10 kHz tone only two.
    const int harmonics = std::min(kMaxHarmonic, static_cast<int>((rate / 2.0) / frequency));
    const long start = kPipelineLatencyFrames + static_cast<long>(kSettleSeconds * rate);
    const int length = cycleWindow(frequency, rate).frames;

    std::complex<double> sum[2][kMaxHarmonic] = {};
    play(*engine, channels, rate, start + length, [&](long t, float* frame) {
        const float x = static_cast<float>(amplitude * std::sin(omega * static_cast<double>(t)));
        frame[0] = x;
        if (channels == 2) frame[1] = input == Input::Both ? x : 0.0f;
    }, [&](long o, const float* frame) {
        if (o < start) return;
        // The output frame o carries the input frame o - latency.
        const double phase = omega * static_cast<double>(o - kPipelineLatencyFrames);
        for (int k = 1; k <= harmonics; ++k) {
            // Turning the output back by k times the tone's phase makes the k-th harmonic
            // constant, so it adds up while the others cancel over the whole cycles.
            const std::complex<double> e = std::polar(1.0, -k * phase);
            for (int c = 0; c < channels; ++c) sum[c][k - 1] += static_cast<double>(frame[c]) * e;
        }
    });

    // The input's own phasor, so that a wire measures exactly 1.
    const std::complex<double> reference(0.0, -amplitude);
    // A sine of amplitude A averages to A/2i against the first harmonic's factor; doubled, that is
    // -iA, the reference. Dividing by it turns an unchanged tone into 1 with no phase.
    ToneResult result{};
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < harmonics; ++k) result.out[c][k] = 2.0 * sum[c][k] / static_cast<double>(length) / reference;
    return result;
}

namespace {

// Takes the output as dry + g * band, with g given by scale, and cancels the dry part by
// subtracting a second measurement. With g1 = 4, g0 = 1 and a difference of 0.6, the band alone is
// 0.2 and its gain at this setting 0.8.
template <typename Scale>
double bandGain(const Settings& settings, int parameter, double frequency, Scale scale) {
    Settings other = settings;
    // Moves to the farther end of the range, so the two values are at least 0.5 apart and g1 - g0
    // does not shrink towards 0.
    other.values[parameter] = settings.values[parameter] < 0.5f ? 1.0f : 0.0f;
    const std::complex<double> h1 = measureTone(settings, Input::Mono, frequency, kBandLevelDbfs).out[0][0];
    const std::complex<double> h0 = measureTone(other, Input::Mono, frequency, kBandLevelDbfs).out[0][0];
    const double g1 = scale(settings), g0 = scale(other);
    return std::abs(h1 - h0) * g1 / std::fabs(g1 - g0);
}

}  // namespace

double lowBandGain(const Settings& settings, double frequency) {
    return bandGain(settings, kParameterBass, frequency, [](const Settings& s) {
        auto engine = configuredEngine(s);
        return static_cast<double>(engine->bass().driveTarget());
    });
}

double exciterBandGain(const Settings& settings, double frequency) {
    return bandGain(settings, kParameterExciter, frequency, [](const Settings& s) {
        auto engine = configuredEngine(s);
        return static_cast<double>(engine->exciter().driveTarget()) * engine->exciter().outputGainTarget();
    });
}

namespace {

// Works on a reset copy, so the engine's crossover is untouched and no call hears the tail of the
// one before. The first quarter second is discarded as settling; the input has amplitude 1, so the
// result needs no further scaling.
double lowBandMagnitude(const AllpassCrossover& designed, int rate, double frequency) {
    AllpassCrossover crossover = designed;
    crossover.reset();
    const double omega = 2 * kPi * frequency / rate;
    const int settle = rate / 4;
    const int length = cycleWindow(frequency, rate).frames;
    std::complex<double> sum = 0;
    for (int t = 0; t < settle + length; ++t) {
        float low, high;
        crossover.split(static_cast<float>(std::sin(omega * t)), 0, low, high);
        if (t >= settle) sum += static_cast<double>(low) * std::polar(1.0, -omega * t);
    }
    return std::abs(2.0 * sum / static_cast<double>(length));
}

}  // namespace

double bassSplitMinus3dB(const Settings& settings) {
    auto engine = configuredEngine(settings);
    // A short stretch at the stream's rate, so that whatever the engine
    // designs for that rate is in place.
    play(*engine, 2, settings.sampleRate, kHostBlockFrames, [](long, float* frame) {
        frame[0] = frame[1] = 0.0f;
    }, [](long, const float*) {});
    // A reference into the engine, which therefore has to live until the search is done.
    const AllpassCrossover& crossover = engine->bass().crossover();
    const double target = std::sqrt(0.5);
    // Bisects on a logarithmic scale, so the first guess is 200 Hz. This relies on the low band
    // falling through the target once between 20 and 2000 Hz; a crossing outside would make the
    // result settle at one of the ends.
    double lo = 20, hi = 2000;
    for (int i = 0; i < 40; ++i) {
        const double mid = std::sqrt(lo * hi);
        if (lowBandMagnitude(crossover, settings.sampleRate, mid) > target)
            lo = mid;
        else
            hi = mid;
    }
    return std::sqrt(lo * hi);
}

}  // namespace sonivex::plot
