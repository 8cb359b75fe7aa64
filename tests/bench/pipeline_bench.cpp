// What users meet, measured: the engine at the host block sizes players and
// plug-in hosts use, in every host format; each stage alone; the LV2
// plug-in as a host loads it; and a whole file through the renderer's own
// path. Cycles come from the time-stamp counter,
// so they are reference cycles at the processor's nominal clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include <sndfile.h>
#include <unistd.h>

#include <string>

#if defined(SONIVEX_LV2_MODULE)
#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include "lv2/ports.h"
#endif

#include "engine/engine.h"
#include "engine/presets.h"
#include "engine/sample_format.h"
#include "tools/render/render_job.h"

namespace {

using namespace sonivex;

constexpr int kRate = 44100;
constexpr int kFrames = kRate;  // one second per iteration

std::uint64_t ticks() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return 0;
#endif
}

// Bass and highs in both channels, different in each, in the host format.
std::vector<unsigned char> source(int bits, int channels) {
    std::vector<unsigned char> pcm(static_cast<size_t>(kFrames) * channels * bits / 8);
    for (int i = 0; i < kFrames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double t = i / static_cast<double>(kRate);
            const double v = 0.37 * std::sin(6.2831853 * (60 + 2 * c) * t) + 0.15 * std::sin(6.2831853 * (3300 + 1800 * c) * t);
            unsigned char* p = pcm.data() + (static_cast<size_t>(i) * channels + c) * bits / 8;
            if (bits == 8) {
                p[0] = static_cast<unsigned char>(std::lround(v * 127) + 128);
            } else if (bits == 16) {
                const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
                std::memcpy(p, &s, 2);
            } else if (bits == 24) {
                const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 8388607)));
                p[0] = static_cast<unsigned char>(u);
                p[1] = static_cast<unsigned char>(u >> 8);
                p[2] = static_cast<unsigned char>(u >> 16);
            } else {
                const auto f = static_cast<float>(v);
                std::memcpy(p, &f, 4);
            }
        }
    return pcm;
}

void report(benchmark::State& state, std::int64_t frames, std::uint64_t cycles) {
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["x realtime"] = benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
    if (cycles != 0) state.counters["cycles/frame"] = static_cast<double>(cycles) / static_cast<double>(frames);
}

std::unique_ptr<Engine> presetEngine() {
    auto engine = std::make_unique<Engine>();
    for (int i = 0; i < kParameterCount; ++i) engine->setParameter(i, kPresets[0][i]);
    return engine;
}

// A second of `input` through the engine in host blocks, each iteration on
// a fresh copy (the engine works in place).
void timeEngine(benchmark::State& state, Engine& engine, const std::vector<unsigned char>& input, int block, int bits,
                int channels, int rate) {
    std::vector<unsigned char> work(input.size());
    const size_t frameBytes = static_cast<size_t>(bits / 8 * channels);
    std::int64_t frames = 0;
    std::uint64_t cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        const std::uint64_t start = ticks();
        for (int at = 0; at < kFrames; at += block)
            engine.process(work.data() + at * frameBytes, std::min(block, kFrames - at), bits, channels, rate);
        cycles += ticks() - start;
        benchmark::DoNotOptimize(work.data());
        frames += kFrames;
    }
    report(state, frames, cycles);
}

// Args: host block in frames, bits per sample, channels.
void BM_Engine(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(1));
    const int channels = static_cast<int>(state.range(2));
    auto engine = presetEngine();
    timeEngine(state, *engine, source(bits, channels), static_cast<int>(state.range(0)), bits, channels, kRate);
}

// Digital silence against the source, 16-bit stereo in blocks of 576, at
// the rate given (arg 0; above 44100 Hz with the filters tuned to it). The
// engine keeps running between iterations, so silence is measured in the
// state it settles into, where the high-passes' tails are denormal floats.
template <bool Silent>
void BM_Silence(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    auto engine = presetEngine();
    engine->setMatchRate(rate != kRate);
    std::vector<unsigned char> input = source(16, 2);
    if (Silent) std::fill(input.begin(), input.end(), 0);
    timeEngine(state, *engine, input, kChunkFrames, 16, 2, rate);
}

// One stage on its own over host blocks of the given size (arg 0) cut into
// chunks of at most 576 stereo frames, 16-bit: the bass stage decodes, the
// exciter works in place, the output stage encodes. At one frame a block,
// what a call costs beyond its frames shows.
template <int Stage>
void BM_Stage(benchmark::State& state) {
    const int block = std::min(static_cast<int>(state.range(0)), kChunkFrames);
    auto engine = presetEngine();
    std::vector<unsigned char> pcm = source(16, 2);
    std::vector<float> buffer(2 * kFrames);
    // The floats the later stages see: what the earlier ones make of the source.
    for (int at = 0; at < kFrames; at += kChunkFrames) {
        const int n = std::min(kChunkFrames, kFrames - at);
        engine->runStage(0, pcm.data() + at * 4, n, 16, 2, kRate, buffer.data() + 2 * at);
        if (Stage == 2) engine->runStage(1, pcm.data() + at * 4, n, 16, 2, kRate, buffer.data() + 2 * at);
    }
    std::vector<float> work(buffer.size());
    std::int64_t frames = 0;
    std::uint64_t cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        work = buffer;
        state.ResumeTiming();
        const std::uint64_t start = ticks();
        for (int at = 0; at < kFrames; at += block) {
            const int n = std::min(block, kFrames - at);
            float* const samples = work.data() + 2 * at;
            if (Stage == 0) {
                decodeSamples(pcm.data() + at * 4, 2 * n, 2, samples);
                engine->bass().process(samples, n, 2);
            }
            if (Stage == 1) engine->exciter().process(samples, n, 2);
            if (Stage == 2) engine->stereo().process(pcm.data() + at * 4, n * 4, 16, 2, kRate, samples);
        }
        cycles += ticks() - start;
        benchmark::DoNotOptimize(work.data());
        benchmark::DoNotOptimize(pcm.data());
        frames += kFrames;
    }
    report(state, frames, cycles);
}

#if defined(SONIVEX_LV2_MODULE)
// The stereo LV2 plug-in as a host runs it: loaded from the built bundle
// (or the module SONIVEX_BENCH_LV2_MODULE names), float buffers of the
// given block (arg 0) in and out, the controls at the default preset, ports
// connected before each run as hosts do when they hand over buffers of
// their own.
void BM_Lv2(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    // Another build of the module can be measured beside this one.
    const char* other = std::getenv("SONIVEX_BENCH_LV2_MODULE");
    void* module = dlopen(other != nullptr ? other : SONIVEX_LV2_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        state.SkipWithError("cannot load the LV2 module");
        return;
    }
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(module, "lv2_descriptor"));
    const std::string uri = std::string(lv2::kPluginBaseUri) + "#stereo";
    const LV2_Descriptor* d = nullptr;
    for (uint32_t i = 0; entry != nullptr && (d = entry(i)) != nullptr; ++i)
        if (uri == d->URI) break;
    if (d == nullptr) {
        state.SkipWithError("no stereo plug-in in the module");
        dlclose(module);
        return;
    }
    const LV2_Feature* features[] = {nullptr};
    LV2_Handle h = d->instantiate(d, kRate, SONIVEX_LV2_BUNDLE_DIR, features);
    constexpr lv2::PortLayout layout{2};
    float enabled = 1.0f, latency = 0, clip = 0;
    float controls[kParameterCount];
    for (int i = 0; i < kParameterCount; ++i) {
        controls[i] = kPresets[0][i];
        d->connect_port(h, static_cast<uint32_t>(layout.parameter(i)), &controls[i]);
    }
    d->connect_port(h, static_cast<uint32_t>(layout.enabled()), &enabled);
    d->connect_port(h, static_cast<uint32_t>(layout.latency()), &latency);
    d->connect_port(h, static_cast<uint32_t>(layout.clip()), &clip);
    d->activate(h);

    std::vector<float> in[2], out[2];
    const std::vector<unsigned char> pcm = source(32, 2);
    for (int c = 0; c < 2; ++c) {
        in[c].resize(kFrames);
        out[c].resize(kFrames);
        for (int i = 0; i < kFrames; ++i) std::memcpy(&in[c][i], pcm.data() + (2 * i + c) * 4, 4);
    }
    std::int64_t frames = 0;
    std::uint64_t cycles = 0;
    for (auto _ : state) {
        const std::uint64_t start = ticks();
        for (int at = 0; at < kFrames; at += block) {
            for (int c = 0; c < 2; ++c) {
                d->connect_port(h, static_cast<uint32_t>(layout.audioIn(c)), in[c].data() + at);
                d->connect_port(h, static_cast<uint32_t>(layout.audioOut(c)), out[c].data() + at);
            }
            d->run(h, static_cast<uint32_t>(std::min(block, kFrames - at)));
        }
        cycles += ticks() - start;
        benchmark::DoNotOptimize(out[0].data());
        frames += kFrames;
    }
    report(state, frames, cycles);
    d->deactivate(h);
    d->cleanup(h);
    dlclose(module);
}
#endif

// A 30 s 16-bit stereo WAV file through the renderer, reading, converting,
// processing and writing, as `sonivex-render in.wav out.wav` does.
void BM_WholeFile(benchmark::State& state) {
    constexpr int kSeconds = 30;
    const std::string dir = "/tmp/sonivex-bench-" + std::to_string(getpid());
    const std::string in = dir + "-in.wav", out = dir + "-out.wav";
    {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(in.c_str(), SFM_WRITE, &info);
        if (file == nullptr) {
            state.SkipWithError("cannot write the input file");
            return;
        }
        const std::vector<unsigned char> second = source(16, 2);
        for (int s = 0; s < kSeconds; ++s)
            sf_write_raw(file, second.data(), static_cast<sf_count_t>(second.size()));
        sf_close(file);
    }
    render::RenderOptions options;
    options.input = in;
    options.output = out;
    options.quiet = true;
    options.blockFrames = static_cast<int>(state.range(0));
    std::int64_t frames = 0;
    for (auto _ : state) {
        render::render(options);
        frames += static_cast<std::int64_t>(kSeconds) * kRate;
    }
    report(state, frames, 0);
    unlink(in.c_str());
    unlink(out.c_str());
}

}  // namespace

BENCHMARK(BM_WholeFile)->ArgName("block")->Arg(576)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine)
    ->ArgNames({"block", "bits", "channels"})
    ->Args({576, 16, 2})
    ->Args({8, 16, 2})
    ->Args({1, 16, 2})
    ->Args({576, 16, 1})
    ->Args({576, 8, 2})
    ->Args({576, 24, 2})
    ->Args({576, 32, 2})
    ->Unit(benchmark::kMillisecond);
#if defined(SONIVEX_LV2_MODULE)
BENCHMARK(BM_Lv2)->ArgName("block")->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_Silence<false>)->Name("BM_Silence/music")->ArgName("rate")->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Silence<true>)->Name("BM_Silence/silence")->ArgName("rate")->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage<0>)->Name("BM_Stage/bass")->ArgName("block")->Arg(576)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage<1>)->Name("BM_Stage/exciter")->ArgName("block")->Arg(576)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage<2>)->Name("BM_Stage/stereo")->ArgName("block")->Arg(576)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
