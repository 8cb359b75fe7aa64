// The stereo CLAP plug-in's speed as a host runs it: one second of 44.1 kHz
// stereo through Sonivex.clap in blocks of 64 and 1024 frames, the defaults
// set, no events, beside sonivex-bench's BM_Lv2 for the LV2 plug-in.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/clap/clap_host.h"

namespace {

using namespace sonivex::claptest;

void BM_Clap(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    constexpr int kFrames = 44100;
    Host host(kStereoId);
    if (!host.created() || !host.activate(44100.0, 4096)) {
        state.SkipWithError("cannot load the CLAP plug-in");
        return;
    }
    const std::vector<float> music = sonivex::claptest::music(2, kFrames, 1);
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resize(kFrames);
        out[c].resize(kFrames);
        for (int i = 0; i < kFrames; ++i) in[c][i] = music[2 * i + c];
    }
    for (auto _ : state) {
        for (int at = 0; at < kFrames; at += block) {
            const int n = std::min(block, kFrames - at);
            host.process({in[0].data() + at, in[1].data() + at}, {out[0].data() + at, out[1].data() + at},
                         static_cast<uint32_t>(n));
        }
        benchmark::DoNotOptimize(out[0].data());
        benchmark::DoNotOptimize(out[1].data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_Clap)->ArgName("block")->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
