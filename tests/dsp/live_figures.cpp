// sonivex-live-figures: prints the measurements behind the live engine's
// bypass, ramps and limiter, next to what the plain switch, the plain
// setters and the plain clamp give on the same signals. Not a test: the
// tests hold the limits; this shows how far inside them the figures are.
#include <algorithm>
#include <chrono>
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

constexpr int kRate = 44100;

// The switch as it was: a straight 10 ms fade between the effect and the
// delayed dry signal, starting on the frame after the switch.
std::vector<float> plainFade(const std::vector<float>& wet, const std::vector<float>& dry, int ch, int at,
                             int fade, bool toDry) {
    std::vector<float> out(wet.size());
    const int frames = static_cast<int>(wet.size()) / ch;
    for (int f = 0; f < frames; ++f) {
        int p = f < at ? 0 : std::min(fade, f - at + 1);
        double g = toDry ? 1.0 - static_cast<double>(p) / fade : static_cast<double>(p) / fade;
        for (int c = 0; c < ch; ++c) {
            const size_t i = static_cast<size_t>(f) * ch + c;
            out[i] = p == 0 ? (toDry ? wet[i] : dry[i]) : p == fade ? (toDry ? dry[i] : wet[i])
                                                                    : static_cast<float>(dry[i] + g * (wet[i] - dry[i]));
        }
    }
    return out;
}

std::vector<double> figureTones() {
    if (const char* list = std::getenv("SONIVEX_FIGURE_TONES")) {
        std::vector<double> tones;
        for (const char* p = list; *p;) {
            char* end = nullptr;
            tones.push_back(std::strtod(p, &end));
            if (end == p) break;
            p = *end == ',' ? end + 1 : end;
        }
        return tones;
    }
    return {500.0, 883.0, 1000.0, 2000.0, 0.0};
}

void bypassFigures() {
    std::printf("Bypass switch: worst level under the lower of effect and dry (dB), preset techno\n");
    std::printf("%-8s %6s %10s %10s %10s %10s\n", "signal", "block", "plain on", "plain off", "live on", "live off");
    const int frames = 3 * kRate;
    const int offAt = kRate / 2, onAt = kRate / 2 + kRate;
    for (double hz : figureTones()) {
        const std::vector<float> input = hz > 0 ? sineSignal(hz, 0.25, frames, 2, kRate)
                                                : democlip::renderGroove(frames, 0.5);
        for (int block : {64, 1024}) {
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
            const int offFrame = (offAt + block - 1) / block * block, onFrame = (onAt + block - 1) / block * block;
            const std::vector<float> plainOff = plainFade(wet, dry, 2, offFrame, 441, true);
            const std::vector<float> plainOn = plainFade(wet, dry, 2, onFrame, 441, false);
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
                auto steady = [&](float v) {
                    LiveEngine e;
                    e.prepare(kRate, 2);
                    e.setParameter(index, v);
                    const std::vector<float> out = runLive(e, input, 64);
                    return largestStep(out, 2, kRate / 4, frames);
                };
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
                    for (int i = 0; i < kParameterCount; ++i) plain.setParameter(i, kParameters[i].defaultValue);
                    plain.setParameter(index, from);
                    std::vector<float> p = input;
                    plain.process(reinterpret_cast<unsigned char*>(p.data()), jump, 32, 2, kRate);
                    plain.setParameter(index, to);
                    plain.process(reinterpret_cast<unsigned char*>(p.data() + jump * 2), frames - jump, 32, 2, kRate);
                    const int a = jump + kPipelineLatencyFrames - 2048, b = jump + kPipelineLatencyFrames + 4096;
                    plainWorst = std::max(plainWorst, largestStep(p, 2, a, b) / normal);
                    liveWorst = std::max(liveWorst, largestStep(live, 2, a, b) / normal);
                }
                std::printf("%-7s %4.1f-%-4.1f %6.0f %8.2f %8.2f\n", kParameters[index].symbol, from, to, hz,
                            plainWorst, liveWorst);
            }
}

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
                if (on) peakOn = std::max(peakOn, static_cast<double>(std::fabs(x)));
            }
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
                LiveEngine e;
                e.prepare(kRate, 2);
                applyPreset(e, p, volume);
                e.setLimit(true);
                tp[i] = truePeakDb(runLive(e, i == 0 ? master : hot, 512), 2);
            }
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
            const auto t0 = std::chrono::steady_clock::now();
            runLive(e, music, 256);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::sort(times.begin(), times.end());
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

int main(int argc, char** argv) {
    const char* only = argc > 1 ? argv[1] : "";
    if (!*only || !std::strcmp(only, "bypass")) bypassFigures();
    if (!*only || !std::strcmp(only, "ramps")) rampFigures();
    if (!*only || !std::strcmp(only, "limiter")) limiterFigures();
    if (!*only || !std::strcmp(only, "truepeak")) truePeakFigures();
    if (!*only || !std::strcmp(only, "cost")) costFigures();
    return 0;
}
