// The stereo VST 3 effect as a host runs it, for comparison with the LV2
// plug-in's figure in sonivex-bench (BM_Lv2): one second of float audio
// at 44100 Hz through blocks of the given size (arg 0), the controls at the
// default preset, no parameter changes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tests/vst3/vst3_host.h"

namespace sonivex::vst3test {
namespace {

constexpr int kRate = 44100;
constexpr int kFrames = kRate;

void BM_Vst3(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    Module module(SONIVEX_VST3_BUNDLE);
    if (!module.loaded()) {
        state.SkipWithError("cannot load the VST3 module");
        return;
    }
    Instance s(module, "Sonivex Stereo");
    if (!s.created() || s.start(kRate, block) != kResultOk) {
        state.SkipWithError("cannot start the effect");
        return;
    }
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resize(kFrames);
        out[c].resize(kFrames);
        for (int i = 0; i < kFrames; ++i)
            in[c][i] = static_cast<float>(0.3 * std::sin(i * (0.01 + 0.002 * c)) + 0.1 * std::sin(i * 0.3));
    }
    for (auto _ : state) {
        for (int at = 0; at < kFrames; at += block) {
            float* ip[2] = {in[0].data() + at, in[1].data() + at};
            float* op[2] = {out[0].data() + at, out[1].data() + at};
            AudioBusBuffers inBus{};
            inBus.numChannels = 2;
            inBus.channelBuffers32 = ip;
            AudioBusBuffers outBus{};
            outBus.numChannels = 2;
            outBus.channelBuffers32 = op;
            ProcessData data{};
            data.symbolicSampleSize = kSample32;
            data.numSamples = kFrames - at < block ? kFrames - at : block;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            s.processor()->process(data);
        }
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

}  // namespace
}  // namespace sonivex::vst3test

BENCHMARK(sonivex::vst3test::BM_Vst3)->ArgName("block")->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
