// sonivex-live-figures: prints the measurements behind the live engine's
// bypass, ramps and limiter, next to what the plain switch, the plain
// setters and the plain clamp give on the same signals. Not a test: the
// tests hold the limits; this shows how far inside them the figures are.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "tests/dsp/live_measure.h"

using namespace sonivex;
using namespace sonivex::live;

namespace {

// Renders test signals through freshly built engines and prints a table for each group of figures,
// with main picking the groups by the first command-line word. A group builds its signal, plays it
// block by block through runLive, whose callback moves the controls by frame position, and reduces
// the output to a few numbers per row. No group leaves state for another, so each can run alone.
// Streams are interleaved stereo floats and positions are counted in frames, so a sample sits at
// frame * 2 + channel; mixing the two units up would silently measure the wrong stretch.
constexpr int kRate = 44100;

// The switch as it was: a straight 10 ms fade between the effect and the
// delayed dry signal, starting on the frame after the switch.
std::vector<float> plainFade(const std::vector<float>& wet, const std::vector<float>& dry, int ch, int at,
                             int fade, bool toDry) {
    std::vector<float> out(wet.size());
    const int frames = static_cast<int>(wet.size()) / ch;
    for (int f = 0; f < frames; ++f) {
        // Steps already taken towards the new side. With a fade of 441, frame `at` has p = 1 and
        // frame at + 440 has p = 441, so the fade's first frame already differs from the old side
        // and its last is wholly the new one.
        int p = f < at ? 0 : std::min(fade, f - at + 1);
        double g = toDry ? 1.0 - static_cast<double>(p) / fade : static_cast<double>(p) / fade;
        for (int c = 0; c < ch; ++c) {
            const size_t i = static_cast<size_t>(f) * ch + c;
            // Both ends copy a side as it is rather than blend it: dry + 1.0 * (wet - dry) could
            // round to other bits than wet, because the difference is taken in float.
            out[i] = p == 0 ? (toDry ? wet[i] : dry[i]) : p == fade ? (toDry ? dry[i] : wet[i])
                                                                    : static_cast<float>(dry[i] + g * (wet[i] - dry[i]));
        }
    }
    return out;
}

// Tones in Hz for the bypass table, from a comma-separated environment variable if it is set, else
// the built-in list. A value of 0 is not a tone: bypassFigures takes it as the groove and measures
// that by bands. "500,0" therefore gives the 500 Hz rows and the groove rows.
std::vector<double> figureTones() {
    if (const char* list = std::getenv("SONIVEX_FIGURE_TONES")) {
        std::vector<double> tones;
        for (const char* p = list; *p;) {
            char* end = nullptr;
            tones.push_back(std::strtod(p, &end));
            // strtod leaves end at p where it finds no number. Without this exit p could stay on
            // that character and the loop would push values for ever.
            if (end == p) break;
            p = *end == ',' ? end + 1 : end;
        }
        return tones;
    }
    return {500.0, 883.0, 1000.0, 2000.0, 0.0};
}

// For each signal and block size it renders the effect throughout (wet), the delayed input (dry)
// and one live run that switches off at 0.5 s and on again at 1.5 s. The plain fades are then
// mixed from the same wet and dry, so both kinds of switch are held against the same two
// references.
void bypassFigures() {
    std::printf("Bypass switch: worst level under the lower of effect and dry (dB), preset techno\n");
    std::printf("%-8s %6s %10s %10s %10s %10s\n", "signal", "block", "plain on", "plain off", "live on", "live off");
    const int frames = 3 * kRate;
    const int offAt = kRate / 2, onAt = kRate / 2 + kRate;
    for (double hz : figureTones()) {
        const std::vector<float> input = hz > 0 ? sineSignal(hz, 0.25, frames, 2, kRate)
                                                : democlip::renderGroove(frames, 0.5);
        for (int block : {64, 1024}) {
            // Both engines need the same preset and a fresh start, or the live run would differ
            // from wet for reasons other than the switch.
            auto make = [&] {
                auto e = std::make_unique<LiveEngine>();
                e->prepare(kRate, 2);
                applyPreset(*e, 4, kPresets[4][kParameterVolume]);
                return e;
            };
            auto wetEngine = make();
            const std::vector<float> wet = runLive(*wetEngine, input, block);
            const std::vector<float> dry = delayed(input, 2, kPipelineLatencyFrames);
            auto live = make();
            const std::vector<float> got = runLive(*live, input, block, [&](int start) {
                if (start >= offAt && start < onAt) live->setBypass(true);
                if (start >= onAt) live->setBypass(false);
            });
            // The callback sees only block starts, so the switch lands on the first one at or
            // after the wanted frame. For 22050 that is 22080 with blocks of 64 and 22528 with
            // blocks of 1024; the plain fades must start there too to be comparable.
            const int offFrame = (offAt + block - 1) / block * block, onFrame = (onAt + block - 1) / block * block;
            const std::vector<float> plainOff = plainFade(wet, dry, 2, offFrame, 441, true);
            const std::vector<float> plainOn = plainFade(wet, dry, 2, onFrame, 441, false);
            // The measured window runs past the live switch's own length by 1024 frames. The plain
            // fades use the same window although they last only 441 frames.
            const int span = live->switchFrames() + 1024;
            auto shortfall = [&](const std::vector<float>& v, int at) {
                return hz > 0 ? toneShortfall(v, wet, dry, 2, kRate, hz, at - 2048, at + span)
                              : bandShortfall(v, wet, dry, 2, kRate, at - 1024, at + span);
            };
            std::printf("%-8s %6d %10.1f %10.1f %10.1f %10.1f\n", hz > 0 ? std::to_string(static_cast<int>(hz)).c_str() : "groove",
                        block, shortfall(plainOn, onFrame), shortfall(plainOff, offFrame), shortfall(got, onFrame),
                        shortfall(got, offFrame));
        }
    }
}

// Energy per frame in third-octave bands (31.5 Hz up; fourth-order band
// passes), of one channel or of both (channel -1).
std::vector<std::vector<double>> bandEnergies(const std::vector<float>& v, int rate, const std::vector<double>& centres,
                                              int channel) {
    // The result is indexed by band, then frame, and holds squared filter output, not yet
    // averaged. Averaging is left to halfWayMs, which can then place its windows freely over one
    // filtering pass.
    const int frames = static_cast<int>(v.size()) / 2;
    std::vector<std::vector<double>> e(centres.size(), std::vector<double>(static_cast<size_t>(frames), 0.0));
    for (size_t b = 0; b < centres.size(); ++b)
        for (int c = 0; c < 2; ++c) {
            if (channel >= 0 && c != channel) continue;
            // A third of an octave reaches a sixth to each side of the centre: for 1000 Hz the
            // edges are about 891 and 1122 Hz.
            const double edge[2] = {centres[b] / std::pow(2.0, 1.0 / 6), centres[b] * std::pow(2.0, 1.0 / 6)};
            // Two high-pass then two low-pass sections (Butterworth pairs).
            double b0[4], b1[4], a1[4], a2[4];
            for (int k = 0; k < 4; ++k) {
                const bool high = k < 2;
                const double w0 = kTwoPi * edge[high ? 0 : 1] / rate, cw = std::cos(w0);
                // The two sections at an edge have Q 0.5412 and 1.3066. Their product is about
                // 0.707, which puts the pair 3 dB down at the edge, as a Butterworth filter should
                // be.
                const double alpha = std::sin(w0) / (2 * ((k % 2) ? 1.3066 : 0.5412)), a0 = 1 + alpha;
                b0[k] = (high ? (1 + cw) : (1 - cw)) / 2 / a0;
                b1[k] = (high ? -(1 + cw) : (1 - cw)) / a0;
                // Stored with its sign turned, which is why the recursion below adds the a1 term
                // but subtracts the a2 term. The third numerator coefficient equals b0, so it has
                // no array of its own.
                a1[k] = 2 * cw / a0;
                a2[k] = (1 - alpha) / a0;
            }
            // Per section: the last two inputs, then the last two outputs. It is cleared for each
            // band and channel so that nothing rings over from the one before.
            double s[4][4] = {};
            for (int i = 0; i < frames; ++i) {
                double x = v[static_cast<size_t>(i) * 2 + c];
                for (int k = 0; k < 4; ++k) {
                    const double y = b0[k] * x + b1[k] * s[k][0] + b0[k] * s[k][1] + a1[k] * s[k][2] - a2[k] * s[k][3];
                    // The older value must be saved before the newer one overwrites it; the other
                    // order would lose the two-frame-old sample. The section's output then becomes
                    // the next section's input.
                    s[k][1] = s[k][0], s[k][0] = x, s[k][3] = s[k][2], s[k][2] = y;
                    x = y;
                }
                // Adding up means that channel -1 gives the energy of left plus right, not that of
                // their sum, so opposite phases do not cancel.
                e[b][static_cast<size_t>(i)] += x * x;
            }
        }
    return e;
}

// How soon after the switch at `at` the output is more than half way from
// `from` to `to`: over 10 ms windows every 5 ms, a window's share of the
// way is the mean, over the bands where the two sides differ by 1 dB or
// more, of (L_out - L_from) / (L_to - L_from); the figure is the end of the
// first window after the last one under a half, in ms.
double halfWayMs(const std::vector<float>& out, const std::vector<float>& to, const std::vector<float>& from, int rate,
                 int at, int channel) {
    std::vector<double> centres;
    // At 44100 and 96000 Hz the 16000 limit decides, and the last centre is about 12800 Hz. At a
    // low rate the other limit does: with 0.4 of the rate as the highest centre, the upper edge
    // stays below about 0.45 of it, under half the rate where the filter formulas stop holding.
    for (double f = 31.5; f < std::min(16000.0, rate * 0.4); f *= std::pow(2.0, 1.0 / 3)) centres.push_back(f);
    const auto eo = bandEnergies(out, rate, centres, channel), et = bandEnergies(to, rate, centres, channel),
               ef = bandEnergies(from, rate, centres, channel);
    const int w = rate / 100, hop = w / 2;
    int lastUnder = -1;
    // The first window ends exactly at the switch and the search covers one second after it. The
    // caller must leave at least 10 ms before `at` and a full second after it within the signals,
    // since the energies are read without a bounds check.
    for (int s = at - w; s + w <= at + rate; s += hop) {
        std::vector<double> lo(centres.size()), lt(centres.size()), lf(centres.size());
        double loudest = -1e9;
        for (size_t b = 0; b < centres.size(); ++b) {
            double a = 0, t = 0, f = 0;
            for (int i = s; i < s + w; ++i) a += eo[b][i], t += et[b][i], f += ef[b][i];
            // The tiny addend keeps the logarithm finite in silence, at -300 dB.
            lo[b] = 10 * std::log10(a / w + 1e-30), lt[b] = 10 * std::log10(t / w + 1e-30), lf[b] = 10 * std::log10(f / w + 1e-30);
            loudest = std::max(loudest, std::max(lt[b], lf[b]));
        }
        double sum = 0;
        int n = 0;
        for (size_t b = 0; b < centres.size(); ++b)
            if (std::max(lt[b], lf[b]) > loudest - 40 && std::fabs(lt[b] - lf[b]) >= 1.0) {
                // The share is 0 at the old side's level and 1 at the new one's. With from at -30
                // dB, to at -20 dB and the output at -24 dB it is 0.6. It is not clamped, so an
                // overshoot in one band can offset a lag in another.
                sum += (lo[b] - lf[b]) / (lt[b] - lf[b]);
                ++n;
            }
        // Windows with no usable band say nothing either way. Keeping the last window under a
        // half, not the first one over it, means that a later dip counts as not yet arrived.
        if (n > 0 && sum / n < 0.5) lastUnder = s;
    }
    // At 44100 Hz, if only the window ending at the switch is under a half, this gives (-441 + 220
    // + 441) / 44.1, about 5 ms. A figure near 1000 means the output was still under a half at the
    // end of the search.
    return lastUnder < 0 ? 0.0 : 1000.0 * (lastUnder + hop + w - at) / rate;
}

void halfWayFigures() {
    std::printf("\nBack from the bypass: ms until more than half way to the effect (third-octave bands, 10 ms windows)\n");
    std::printf("%-7s %-9s %6s %6s %8s %8s %8s\n", "preset", "signal", "rate", "block", "mix", "left", "right");
    for (int preset : {0, 4})
        for (double hz : {0.0, 40.0, 100.0, 5000.0})
            for (int rate : {44100, 96000})
                for (int block : {64, 1024}) {
                    const int frames = 3 * rate;
                    const std::vector<float> input = hz > 0 ? sineSignal(hz, 0.25, frames, 2, rate)
                                                            : democlip::renderGroove(static_cast<size_t>(frames), 0.5);
                    // Each run gets its own engine and asks bypassAt at the callback's position,
                    // so the four runs of a row differ only in their bypass schedule.
                    auto run = [&](auto bypassAt) {
                        LiveEngine e;
                        e.prepare(rate, 2);
                        applyPreset(e, preset, kPresets[preset][kParameterVolume]);
                        return runLive(e, input, block, [&](int f) { e.setBypass(bypassAt(f)); });
                    };
                    const std::vector<float> wet = run([](int) { return false; }), dry = run([](int) { return true; });
                    // The whole mix, switched on at 0.5 s after resting on the
                    // bypass; each channel, switched off at 1/3 s and on at 1 s,
                    // where the groove has a kick drum.
                    const int on = rate / 2 / block * block;
                    const std::vector<float> mix = run([&](int f) { return f < on; });
                    // Here the switch time is fixed and the block start is rounded up to, as in
                    // bypassFigures: 44100 becomes 45056 with blocks of 1024.
                    const int offAt = rate / 3, onAt = rate, back = (onAt + block - 1) / block * block;
                    const std::vector<float> both = run([&](int f) { return f >= offAt && f < onAt; });
                    std::printf("%-7s %-9s %6d %6d %8.1f %8.1f %8.1f\n", kPresetNames[preset],
                                hz > 0 ? (std::to_string(static_cast<int>(hz)) + " Hz").c_str() : "groove", rate, block,
                                halfWayMs(mix, wet, dry, rate, on, -1), halfWayMs(both, wet, dry, rate, back, 0),
                                halfWayMs(both, wet, dry, rate, back, 1));
                }
}

// The figure is a ratio of sample-to-sample steps: 1 means the jump makes no step larger than the
// sine makes by itself, and a click shows as a number well above 1.
void rampFigures() {
    std::printf("\nStereo and volume jumps: largest step over the larger steady one\n");
    std::printf("%-7s %-9s %6s %8s %8s\n", "control", "jump", "hz", "plain", "live");
    for (int index : {kParameterStereo, kParameterVolume})
        // Plain variables, not a structured binding: clang 14 cannot capture
        // one in the lambdas below.
        for (const std::pair<float, float>& jumpPair : {std::pair{0.0f, 1.0f}, std::pair{1.0f, 0.0f}, std::pair{0.2f, 0.8f}})
            for (double hz : {80.0, 1000.0}) {
                const float from = jumpPair.first;
                const float to = jumpPair.second;
                const int frames = kRate;
                const std::vector<float> input = sineSignal(hz, 0.2, frames, 2, kRate);
                // The search starts a quarter of a second in, so that the start of the stream does
                // not count as a step of the settled sine.
                auto steady = [&](float v) {
                    LiveEngine e;
                    e.prepare(kRate, 2);
                    e.setParameter(index, v);
                    const std::vector<float> out = runLive(e, input, 64);
                    return largestStep(out, 2, kRate / 4, frames);
                };
                // The louder end sets the scale. A jump to volume 0 would otherwise be divided by
                // the steps of silence.
                const double normal = std::max(steady(from), steady(to));
                // The worst of jumps at a dozen points of the sine's cycle.
                double plainWorst = 0, liveWorst = 0;
                for (int k = 0; k < 12; ++k) {
                    const int jump = kRate / 2 + static_cast<int>(k * kRate / hz / 12) / 16 * 16;
                    LiveEngine e;
                    e.prepare(kRate, 2);
                    e.setParameter(index, from);
                    const std::vector<float> live = runLive(e, input, 16, [&](int s) {
                        if (s >= jump) e.setParameter(index, to);
                    });
                    // The plain setter, at the same frame.
                    Engine plain;
                    plain.setMatchRate(true);
                    // The live engine above is given only the tested control, so the plain one is
                    // set to the table's defaults before that control is changed.
                    for (int i = 0; i < kParameterCount; ++i) plain.setParameter(i, kParameters[i].defaultValue);
                    plain.setParameter(index, from);
                    std::vector<float> p = input;
                    plain.process(reinterpret_cast<unsigned char*>(p.data()), jump, 32, 2, kRate);
                    plain.setParameter(index, to);
                    // The same engine carries on in the same buffer, so its state crosses the cut
                    // and only the setter's jump can show. The offset is in floats, two per frame,
                    // while the length is in frames.
                    plain.process(reinterpret_cast<unsigned char*>(p.data() + jump * 2), frames - jump, 32, 2, kRate);
                    const int a = jump + kPipelineLatencyFrames - 2048, b = jump + kPipelineLatencyFrames + 4096;
                    // Each side keeps its worst case over the jump positions, as the size of a
                    // click depends on where in the cycle it falls.
                    plainWorst = std::max(plainWorst, largestStep(p, 2, a, b) / normal);
                    liveWorst = std::max(liveWorst, largestStep(live, 2, a, b) / normal);
                }
                std::printf("%-7s %4.1f-%-4.1f %6.0f %8.2f %8.2f\n", kParameters[index].symbol, from, to, hz,
                            plainWorst, liveWorst);
            }
}

// Each preset plays the same master twice, limiter off and then on, with a new engine each time so
// that the second run does not start from the first one's tail.
void limiterFigures() {
    const int frames = 20 * kRate;
    const std::vector<float> master = loudMaster(frames);
    std::printf("\nLoud master (groove, soft-clipped, peaks -0.3 dBFS, RMS %.1f dBFS), volume 0.5:\n", rmsDb(master));
    std::printf("%-10s %12s %12s %14s\n", "preset", "clamped off", "clamped on", "peak on (dBFS)");
    for (int p = 0; p < kPresetCount; ++p) {
        double clampedPct[2], peakOn = 0;
        for (int on = 0; on < 2; ++on) {
            LiveEngine e;
            e.prepare(kRate, 2);
            applyPreset(e, p, 0.5f);
            e.setLimit(on != 0);
            const std::vector<float> out = runLive(e, master, 512);
            size_t clamped = 0;
            for (float x : out) {
                if (std::fabs(x) >= 1.0f) ++clamped;
                // This is the peak of the samples themselves, taken from the limited run only;
                // truePeakFigures measures between the samples. A peak of 0.966 prints as about
                // -0.3.
                if (on) peakOn = std::max(peakOn, static_cast<double>(std::fabs(x)));
            }
            // The share is of samples over both channels, not of frames.
            clampedPct[on] = 100.0 * static_cast<double>(clamped) / static_cast<double>(out.size());
        }
        std::printf("%-10s %11.2f%% %11.2f%% %14.3f\n", kPresetNames[p], clampedPct[0], clampedPct[1],
                    20 * std::log10(peakOn));
    }
}

// The true peak with the limiter on: the loud master and the demo groove
// 12 dB hotter than the demo clip, every preset, volume 0.5 to 1.
void truePeakFigures() {
    const int frames = 10 * kRate;
    const std::vector<float> master = loudMaster(frames);
    const std::vector<float> hot = democlip::renderGroove(static_cast<size_t>(frames), 1.0);
    std::printf("\nTrue peak with the limiter on (dBTP, 4x oversampled), ceiling -0.3\n");
    std::printf("%-10s %7s %12s %12s\n", "preset", "volume", "loud master", "hot groove");
    for (int p = 0; p < kPresetCount; ++p)
        for (float volume : {0.5f, 0.75f, 1.0f}) {
            double tp[2];
            for (int i = 0; i < 2; ++i) {
                // A new engine per signal keeps the gain left by the loud master from reaching
                // into the hot groove's figure.
                LiveEngine e;
                e.prepare(kRate, 2);
                applyPreset(e, p, volume);
                e.setLimit(true);
                tp[i] = truePeakDb(runLive(e, i == 0 ? master : hot, 512), 2);
            }
            // Four decimals, because the limiter test lets the true peak pass -0.3 by no more than
            // 0.0001 dB.
            std::printf("%-10s %7.2f %12.4f %12.4f\n", kPresetNames[p], volume, tp[0], tp[1]);
        }
}

void costFigures() {
    const int frames = 60 * kRate;
    const std::vector<float> music = loudMaster(frames);
    std::printf("\nCost: 60 s of the loud master at 44100 Hz, blocks of 256, median of 7 runs (ms)\n");
    for (int limit = 0; limit < 2; ++limit) {
        std::vector<double> times;
        for (int run = 0; run < 7; ++run) {
            LiveEngine e;
            e.prepare(kRate, 2);
            applyPreset(e, 4, 0.5f);
            e.setLimit(limit != 0);
            // The clock starts after prepare and the settings, so set-up is not counted, but
            // whatever runLive does around the engine is. Against 60 s of audio, a median of 600
            // ms would be 1% of real time.
            const auto t0 = std::chrono::steady_clock::now();
            runLive(e, music, 256);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::sort(times.begin(), times.end());
        // After sorting, index 3 is the middle of seven and index 6 the largest; these indices
        // must change along with the number of runs.
        std::printf("  limiter %-3s median %8.1f  (min %8.1f, max %8.1f)\n", limit ? "on" : "off", times[3], times[0],
                    times[6]);
    }
    LiveEngine e;
    e.prepare(kRate, 2);
    e.setLimit(true);
    std::printf("  limiter look-ahead: %d frames at 44100 Hz; latency with it %d frames\n", e.limiterLookaheadFrames(),
                kPipelineLatencyFrames + e.limiterLookaheadFrames());
}

}  // namespace

// With no argument, or an empty one, all groups run in this order. `only` is never null, so strcmp
// can be called on it; a word that matches no group prints nothing and still returns 0.
int main(int argc, char** argv) {
    const char* only = argc > 1 ? argv[1] : "";
    if (!*only || !std::strcmp(only, "bypass")) bypassFigures();
    if (!*only || !std::strcmp(only, "halfway")) halfWayFigures();
    if (!*only || !std::strcmp(only, "ramps")) rampFigures();
    if (!*only || !std::strcmp(only, "limiter")) limiterFigures();
    if (!*only || !std::strcmp(only, "truepeak")) truePeakFigures();
    if (!*only || !std::strcmp(only, "cost")) costFigures();
    return 0;
}
