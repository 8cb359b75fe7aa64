// Throughput of the whole pipeline at the default preset, 16-bit stereo,
// in host blocks of 576 frames, as a player feeds it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/presets.h"
#include "engine/engine.h"

namespace {

void BM_Pipeline16BitStereo(benchmark::State& state) {
    using namespace sonivex;
    const int block = static_cast<int>(state.range(0));
    auto p = std::make_unique<Engine>();
    for (int i = 0; i < kParameterCount; ++i) p->setParameter(i, kPresets[0][i]);

    constexpr int kFrames = 44100;
    std::vector<int16_t> source(2 * kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const double t = i / 44100.0;
        source[2 * i] = static_cast<int16_t>(12000 * std::sin(6.2831853 * 60 * t) + 5000 * std::sin(6.2831853 * 3300 * t));
        source[2 * i + 1] = static_cast<int16_t>(12000 * std::sin(6.2831853 * 62 * t) + 5000 * std::sin(6.2831853 * 5100 * t));
    }
    std::vector<int16_t> work(source.size());
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        work = source;
        state.ResumeTiming();
        for (int start = 0; start < kFrames; start += block) {
            const int n = std::min(block, kFrames - start);
            p->process(reinterpret_cast<unsigned char*>(work.data() + 2 * start), n, 16, 2, 44100);
        }
        benchmark::DoNotOptimize(work.data());
        frames += kFrames;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["x realtime"] =
        benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Pipeline16BitStereo)->Arg(576)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
