// The live engine at host block sizes: limiter off and on, and a bypass
// switch under way, against the engine alone on the same float stream.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/engine.h"
#include "engine/live_engine.h"
#include "engine/presets.h"

namespace {

using namespace sonivex;

constexpr int kRate = 44100;
constexpr int kFrames = kRate;  // one second per iteration

// A loud, dense stereo stream: bass and highs near full scale.
std::vector<float> planarSource() {
    std::vector<float> v(static_cast<size_t>(kFrames) * 2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kFrames; ++i) {
            const double t = i / static_cast<double>(kRate);
            v[static_cast<size_t>(c) * kFrames + i] = static_cast<float>(
                0.6 * std::sin(6.2831853 * (55 + 2 * c) * t) + 0.35 * std::sin(6.2831853 * (3300 + 1800 * c) * t));
        }
    return v;
}

// A second of the source in host blocks of arg 0; with `switching`, bypass
// switched every half second.
void run(benchmark::State& state, LiveEngine& live, bool switching = false) {
    const int block = static_cast<int>(state.range(0));
    const std::vector<float> source = planarSource();
    std::vector<float> out(source.size());
    bool on = false;
    for (auto _ : state) {
        for (int at = 0; at < kFrames; at += block) {
            if (switching && at % (kFrames / 2) < block) live.setBypass(on = !on);
            const int n = std::min(block, kFrames - at);
            const float* in[2] = {source.data() + at, source.data() + kFrames + at};
            float* o[2] = {out.data() + at, out.data() + kFrames + at};
            live.process(in, o, n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void prepare(LiveEngine& live) {
    live.prepare(kRate, 2);
    for (int i = 0; i < kParameterCount; ++i) live.setParameter(i, kPresets[4][i]);
    live.setParameter(kParameterVolume, 0.5f);
}

void BM_Live(benchmark::State& state) {
    LiveEngine live;
    prepare(live);
    live.setLimit(state.range(1) != 0);
    run(state, live);
}

// Bypass switched every half second: the phase copy runs for most of it.
void BM_LiveSwitching(benchmark::State& state) {
    LiveEngine live;
    prepare(live);
    run(state, live, true);
}

}  // namespace

BENCHMARK(BM_Live)->ArgNames({"block", "limit"})->ArgsProduct({{64, 256, 1024}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveSwitching)->ArgName("block")->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
