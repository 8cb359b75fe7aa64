// Sonivex.vst3 through our own host: what the factory and the instance
// declare, the sound against the renderer (on Linux) and against LiveEngine
// driven directly on the same grid of blocks and changes, presets through
// the program list, state, latency, the rates passed through, silence.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/live_engine.h"
#include "engine/parameters.h"
#include "engine/presets.h"
#include "shell/parameters.h"
#include "tests/vst3/vst3_host.h"
#include "vst3/plugin.h"

#if !defined(_WIN32)
#include "tests/common/tool_test_util.h"
#endif

namespace sonivex::vst3test {
namespace {

constexpr const char* kStereo = "Sonivex Stereo";
constexpr const char* kMono = "Sonivex Mono";
constexpr double kLastProgram = kPresetCount - 1;

struct Variant {
    const char* name;
    int channels;
};
constexpr Variant kBoth[] = {{kStereo, 2}, {kMono, 1}};

// Tones and a little noise at a moderate level, the same on every build.
std::vector<float> music(int channels, int frames, std::uint32_t seed) {
    std::vector<float> v(static_cast<std::size_t>(frames) * channels);
    std::uint32_t x = seed;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            x = x * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(x >> 8) / 16777216.0 - 0.5) * 0.1;
            const double tone = 0.3 * std::sin(i * (0.01 + 0.003 * c)) + 0.2 * std::sin(i * 0.21);
            v[static_cast<std::size_t>(i) * channels + c] = static_cast<float>(tone + noise);
        }
    return v;
}

std::vector<std::uint32_t> bits(const std::vector<float>& v, std::size_t count) {
    std::vector<std::uint32_t> b(count);
    std::memcpy(b.data(), v.data(), count * 4);
    return b;
}

void applyChange(LiveEngine& e, ParamID id, double v) {
    if (id == kProgramId) {
        const int preset = static_cast<int>(std::lround(v * kLastProgram));
        for (int p = 0; p < kParameterCount; ++p) e.setParameter(p, kPresets[preset][p]);
    } else if (id == shell::kIdBypass) {
        e.setBypass(v >= 0.5);
    } else if (id == shell::kIdLimit) {
        e.setLimit(v >= 0.5);
    } else {
        e.setParameter(static_cast<int>(id), static_cast<float>(v));
    }
}

// LiveEngine on the host's grid: cut at every block's end and at every
// change, each change set before the frame it names.
std::vector<float> live(const std::vector<float>& input, int channels, int block, const std::vector<Change>& changes) {
    LiveEngine e;
    EXPECT_TRUE(e.prepare(44100, channels));
    const long frames = static_cast<long>(input.size()) / channels;
    std::vector<std::vector<float>> in(channels, std::vector<float>(frames)), out(channels, std::vector<float>(frames));
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) in[c][i] = input[i * channels + c];
    std::size_t next = 0;
    auto run = [&](long from, long to) {
        if (to <= from) return;
        const float* ip[2];
        float* op[2];
        for (int c = 0; c < channels; ++c) {
            ip[c] = in[c].data() + from;
            op[c] = out[c].data() + from;
        }
        e.process(ip, op, static_cast<int>(to - from));
    };
    for (long at = 0; at < frames; at += block) {
        const long end = frames - at < block ? frames : at + block;
        long done = at;
        while (next < changes.size() && changes[next].frame < end) {
            run(done, changes[next].frame);
            done = changes[next].frame > done ? changes[next].frame : done;
            applyChange(e, changes[next].id, changes[next].value);
            ++next;
        }
        run(done, end);
    }
    std::vector<float> v(input.size());
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) v[i * channels + c] = out[c][i];
    return v;
}

// The renderer's output for the same samples and controls. Where it cannot
// run (the Windows builds under Wine), the engine itself, whose output the
// renderer's is bit for bit on every build.
std::vector<float> reference(const std::vector<float>& input, int channels, const float (&values)[kParameterCount]) {
#if defined(_WIN32)
    std::vector<Change> changes;
    for (int p = 0; p < kParameterCount; ++p) changes.push_back({0, static_cast<ParamID>(p), values[p]});
    return live(input, channels, 1 << 20, changes);
#else
    tooltest::TempDir dir;
    tooltest::Bytes pcm(input.size() * 4);
    std::memcpy(pcm.data(), input.data(), pcm.size());
    tooltest::writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 32, channels, 44100, pcm);
    // The player's stream, delayed by the latency the plug-in reports (and
    // longer than the input: compared as far as the input goes).
    std::vector<std::string> args = {"--quiet", "--bits", "32", "--player-stream"};
    for (int p = 0; p < kParameterCount; ++p) {
        char buf[32];
        args.push_back(std::string("--") + kParameters[p].symbol);
        args.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, values[p]).ptr);
    }
    args.push_back(dir.file("in.wav"));
    args.push_back(dir.file("out.raw"));
    const auto r = tooltest::run(SONIVEX_RENDER_PATH, args);
    if (r.exitCode != 0) ADD_FAILURE() << "sonivex-render failed: " << r.err;
    const tooltest::Bytes out = tooltest::readBytes(dir.file("out.raw"));
    std::vector<float> v(out.size() / 4);
    std::memcpy(v.data(), out.data(), out.size());
    return v;
#endif
}

// The built bundle, or another copy of it (the one unpacked from the package).
std::string bundlePath() {
    const char* other = std::getenv("SONIVEX_VST3_BUNDLE_OVERRIDE");
    return other != nullptr && *other != '\0' ? other : SONIVEX_VST3_BUNDLE;
}

class Vst3 : public ::testing::Test {
protected:
    Module module{bundlePath()};
    void SetUp() override { ASSERT_TRUE(module.loaded()) << module.error(); }
};

TEST_F(Vst3, FactoryListsTheStereoAndTheMonoEffect) {
    IPluginFactory* f = module.factory();
    ASSERT_EQ(f->countClasses(), 2);
    PFactoryInfo fi{};
    ASSERT_EQ(f->getFactoryInfo(&fi), kResultOk);
    EXPECT_STREQ(fi.vendor, "Kestrow Systems");
    void* f2 = nullptr;
    ASSERT_EQ(f->queryInterface(kIPluginFactory2Iid.bytes, &f2), kResultOk);
    for (int i = 0; i < 2; ++i) {
        PClassInfo2 info{};
        ASSERT_EQ(static_cast<IPluginFactory2*>(f2)->getClassInfo2(i, &info), kResultOk);
        EXPECT_STREQ(info.category, "Audio Module Class");
        EXPECT_STREQ(info.subCategories, "Fx");
        EXPECT_STREQ(info.name, kBoth[i].name);
    }
    for (const Variant& v : kBoth) {
        Instance s(module, v.name);
        ASSERT_TRUE(s.created()) << v.name;
        EXPECT_EQ(s.channels(), v.channels);
        SpeakerArrangement arr = 0;
        ASSERT_EQ(s.processor()->getBusArrangement(kOutput, 0, arr), kResultOk);
        EXPECT_EQ(arr, v.channels == 2 ? kArrStereo : kArrMono);
        // A layout other than its own is refused: one instance per pair.
        SpeakerArrangement other = v.channels == 2 ? kArrMono : kArrStereo, other2 = other;
        EXPECT_EQ(s.processor()->setBusArrangements(&other, 1, &other2, 1), kResultFalse);
        EXPECT_EQ(s.processor()->canProcessSampleSize(kSample64), kResultFalse);
    }
}

TEST_F(Vst3, ParametersAreTheTablesWithTheHostsBypassAndThePresetList) {
    for (const Variant& v : kBoth) {
        SCOPED_TRACE(v.name);
        Instance s(module, v.name);
        IEditController* c = s.controller();
        std::vector<std::string> titles;
        int bypasses = 0, programs = 0;
        for (int32 i = 0; i < c->getParameterCount(); ++i) {
            ParameterInfo info{};
            ASSERT_EQ(c->getParameterInfo(i, info), kResultOk);
            char title[128];
            int n = 0;
            for (; info.title[n] != 0; ++n) title[n] = static_cast<char>(info.title[n]);
            title[n] = '\0';
            titles.push_back(title);
            if (info.flags & ParameterInfo::kIsBypass) {
                ++bypasses;
                EXPECT_EQ(info.id, shell::kIdBypass);
                EXPECT_EQ(info.stepCount, 1);
            }
            if (info.flags & ParameterInfo::kIsProgramChange) {
                ++programs;
                EXPECT_EQ(info.stepCount, kPresetCount - 1);
            }
            if (info.id < static_cast<ParamID>(kParameterCount)) {
                EXPECT_EQ(info.defaultNormalizedValue, kParameters[info.id].defaultValue);
                EXPECT_EQ(c->getParamNormalized(info.id), kParameters[info.id].defaultValue);
            }
        }
        std::vector<std::string> want = {"bass", "exciter", "stereo", "volume", "Bypass", "Keep it clean", "Preset"};
        if (v.channels == 1) want.erase(want.begin() + 2);
        EXPECT_EQ(titles, want);
        EXPECT_EQ(bypasses, 1);
        EXPECT_EQ(programs, 1);

        void* u = nullptr;
        ASSERT_EQ(s.component()->queryInterface(kIUnitInfoIid.bytes, &u), kResultOk);
        auto* units = static_cast<IUnitInfo*>(u);
        ASSERT_EQ(units->getProgramListCount(), 1);
        ProgramListInfo list{};
        ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
        ASSERT_EQ(list.programCount, kPresetCount);
        UnitInfo root{};
        ASSERT_EQ(units->getUnitInfo(0, root), kResultOk);
        EXPECT_EQ(root.programListId, list.id);
        for (int p = 0; p < kPresetCount; ++p) {
            String128 name{};
            ASSERT_EQ(units->getProgramName(list.id, p, name), kResultOk);
            std::string text;
            for (int i = 0; name[i] != 0; ++i) text += static_cast<char>(name[i]);
            EXPECT_EQ(text, kPresetNames[p]);
            String128 shown{};
            ASSERT_EQ(c->getParamStringByValue(kProgramId, p / kLastProgram, shown), kResultOk);
            ParamValue back = -1;
            ASSERT_EQ(c->getParamValueByString(kProgramId, shown, back), kResultOk);
            EXPECT_EQ(back, p / kLastProgram);
        }
        units->release();
    }
}

// The defaults and each preset (chosen through the program change at the
// first frame), held still: the renderer's bits.
TEST_F(Vst3, StaticOutputIsTheRenderersForTheDefaultsAndEveryPreset) {
    for (const Variant& v : kBoth) {
        const std::vector<float> input = music(v.channels, 12000, 11);
        for (int preset = -1; preset < kPresetCount; ++preset) {
            SCOPED_TRACE(std::string(v.name) + " preset " + std::to_string(preset));
            Instance s(module, v.name);
            ASSERT_EQ(s.start(44100, 512), kResultOk);
            std::vector<Change> changes;
            if (preset >= 0) changes.push_back({0, kProgramId, preset / kLastProgram});
            const std::vector<float> got = s.process(input, 512, changes);
            float values[kParameterCount];
            for (int p = 0; p < kParameterCount; ++p) values[p] = kPresets[preset < 0 ? 0 : preset][p];
            const std::vector<float> want = reference(input, v.channels, values);
            ASSERT_GE(want.size(), input.size());
            EXPECT_EQ(bits(got, input.size()), bits(want, input.size()));
        }
    }
}

// Each parameter, the bypass, the limiter and a preset moved at frames
// that fall inside blocks, on their edges and twice in one block.
TEST_F(Vst3, AutomationLandsAtItsFramesAsOnLiveEngine) {
    const std::vector<Change> table = {
        {700, shell::kIdBass, 0.9},     {1500, shell::kIdExciter, 0.05}, {1501, shell::kIdStereo, 1.0},
        {2048, shell::kIdVolume, 0.62}, {4096, shell::kIdLimit, 1.0},    {6001, shell::kIdBass, 0.2},
        {6001, shell::kIdVolume, 0.8},  {9000, shell::kIdBypass, 1.0},   {20000, shell::kIdBypass, 0.0},
        {26000, kProgramId, 4 / kLastProgram},                           {30000, shell::kIdLimit, 0.0},
    };
    for (const Variant& v : kBoth) {
        const std::vector<float> input = music(v.channels, 40000, 5);
        std::vector<Change> changes;
        for (const Change& c : table)
            if (v.channels == 2 || c.id != shell::kIdStereo) changes.push_back(c);
        for (int block : {37, 512, 4096}) {
            SCOPED_TRACE(std::string(v.name) + " block " + std::to_string(block));
            Instance s(module, v.name);
            ASSERT_EQ(s.start(44100, block), kResultOk);
            const std::vector<float> got = s.process(input, block, changes);
            EXPECT_EQ(bits(got, got.size()), bits(live(input, v.channels, block, changes), got.size()));
        }
    }
}

TEST_F(Vst3, StateRoundTripsAndTellsTheHost) {
    Instance a(module, kStereo);
    ASSERT_EQ(a.start(44100, 512), kResultOk);
    const std::vector<Change> moves = {{0, shell::kIdBass, 0.125}, {0, shell::kIdStereo, 0.875},
                                       {0, shell::kIdLimit, 1.0},  {0, shell::kIdBypass, 1.0}};
    a.process(music(2, 512, 3), 512, moves);
    const std::vector<unsigned char> saved = a.state();
    ASSERT_FALSE(saved.empty());

    Instance b(module, kStereo);
    ASSERT_EQ(b.start(44100, 512), kResultOk);
    ASSERT_EQ(b.setState(saved), kResultOk);
    EXPECT_EQ(b.handler().restartFlags() & kParamValuesChanged, kParamValuesChanged);
    EXPECT_EQ(b.handler().restartFlags() & kLatencyChanged, kLatencyChanged);
    EXPECT_EQ(b.controller()->getParamNormalized(shell::kIdBass), 0.125);
    EXPECT_EQ(b.controller()->getParamNormalized(shell::kIdStereo), 0.875);
    EXPECT_EQ(b.controller()->getParamNormalized(shell::kIdLimit), 1.0);
    EXPECT_EQ(b.controller()->getParamNormalized(shell::kIdBypass), 1.0);
    EXPECT_EQ(b.controller()->getParamNormalized(shell::kIdVolume), kParameters[kParameterVolume].defaultValue);
    EXPECT_EQ(b.state(), saved);

    // A damaged or foreign state is refused and changes nothing.
    std::vector<unsigned char> damaged = saved;
    damaged.back() ^= 0x40;
    Instance c(module, kStereo);
    EXPECT_NE(c.setState(damaged), kResultOk);
    EXPECT_NE(c.setState({'n', 'o', 'p', 'e'}), kResultOk);
    EXPECT_EQ(c.controller()->getParamNormalized(shell::kIdBass), kParameters[kParameterBass].defaultValue);
    EXPECT_EQ(c.handler().restartFlags(), 0);
}

TEST_F(Vst3, LatencyIsReportedAndItsChangeTold) {
    for (const Variant& v : kBoth) {
        SCOPED_TRACE(v.name);
        Instance s(module, v.name);
        ASSERT_EQ(s.start(44100, 512), kResultOk);
        EXPECT_EQ(s.processor()->getLatencySamples(), static_cast<uint32>(kPipelineLatencyFrames));
        EXPECT_GT(s.processor()->getTailSamples(), static_cast<uint32>(kPipelineLatencyFrames));
        // The host automates the limiter: the processor gets it in a block,
        // the controller from the host; the plug-in asks for a restart.
        s.process(music(v.channels, 512, 1), 512, {{10, shell::kIdLimit, 1.0}});
        ASSERT_EQ(s.controller()->setParamNormalized(shell::kIdLimit, 1.0), kResultOk);
        EXPECT_EQ(s.handler().restartFlags() & kLatencyChanged, kLatencyChanged);
        LiveEngine e;
        ASSERT_TRUE(e.prepare(44100, v.channels));
        const uint32 limited = static_cast<uint32>(kPipelineLatencyFrames + e.limiterLookaheadFrames());
        EXPECT_GT(limited, static_cast<uint32>(kPipelineLatencyFrames));
        EXPECT_EQ(s.processor()->getLatencySamples(), limited);
        // The host restarts the processing and reads the figure again.
        s.stop();
        ASSERT_EQ(s.start(44100, 512), kResultOk);
        EXPECT_EQ(s.processor()->getLatencySamples(), limited);
        s.handler().calls.clear();
        s.process(music(v.channels, 512, 1), 512, {{0, shell::kIdLimit, 0.0}});
        ASSERT_EQ(s.controller()->setParamNormalized(shell::kIdLimit, 0.0), kResultOk);
        EXPECT_EQ(s.handler().restartFlags() & kLatencyChanged, kLatencyChanged);
        EXPECT_EQ(s.processor()->getLatencySamples(), static_cast<uint32>(kPipelineLatencyFrames));
    }
}

// A host restarts the processing around a seek: what follows sounds as a
// new instance would, each time, whether the main thread came in between
// (the spare engine readied) or not.
TEST_F(Vst3, ARestartOfTheProcessingStartsOverAsAFreshInstance) {
    const std::vector<float> before = music(2, 5000, 1), after = music(2, 5000, 2);
    Instance fresh(module, kStereo);
    ASSERT_EQ(fresh.start(44100, 512), kResultOk);
    const std::vector<float> want = fresh.process(after, 512);
    Instance s(module, kStereo);
    ASSERT_EQ(s.start(44100, 512), kResultOk);
    for (int round = 1; round <= 3; ++round) {
        s.process(before, 512);
        ASSERT_EQ(s.processor()->setProcessing(0), kResultOk);
        ASSERT_EQ(s.processor()->setProcessing(1), kResultOk);
        if (round != 2) (void)s.controller()->getParamNormalized(shell::kIdBass);
        const std::vector<float> got = s.process(after, 512);
        EXPECT_EQ(bits(got, got.size()), bits(want, want.size())) << round;
    }
}

// Rates the filters are not tuned for: taken, the audio untouched, no latency.
TEST_F(Vst3, RatesTheEngineCannotTakePassAudioThrough) {
    for (double rate : {384000.0, 1234.568}) {
        for (const Variant& v : kBoth) {
            SCOPED_TRACE(std::string(v.name) + " " + std::to_string(rate));
            Instance s(module, v.name);
            ASSERT_EQ(s.start(rate, 512), kResultOk);
            EXPECT_EQ(s.processor()->getLatencySamples(), 0u);
            const std::vector<float> input = music(v.channels, 3000, 9);
            const std::vector<float> got = s.process(input, 512, {{100, shell::kIdBass, 1.0}});
            EXPECT_EQ(bits(got, got.size()), bits(input, input.size()));
        }
    }
}

// Only output that is zero to the last bit is flagged: what comes out of
// a fresh instance before its latency has passed, not the engine's faint
// output for silent input after it.
TEST_F(Vst3, SilentOutputIsFlagged) {
    for (const Variant& v : kBoth) {
        SCOPED_TRACE(v.name);
        Instance s(module, v.name);
        ASSERT_EQ(s.start(44100, 512), kResultOk);
        s.process(music(v.channels, 512, 4), 512);
        EXPECT_EQ(s.lastSilenceFlags(), v.channels == 2 ? 3u : 1u);
        s.process(music(v.channels, 2048, 4), 512);
        EXPECT_EQ(s.lastSilenceFlags(), 0u);
    }
}

TEST_F(Vst3, APresetChosenOnTheControllerMovesItsControls) {
    Instance s(module, kStereo);
    ASSERT_EQ(s.controller()->setParamNormalized(kProgramId, 3 / kLastProgram), kResultOk);
    EXPECT_EQ(s.handler().restartFlags() & kParamValuesChanged, kParamValuesChanged);
    for (int p = 0; p < kParameterCount; ++p)
        EXPECT_EQ(s.controller()->getParamNormalized(static_cast<ParamID>(p)), kPresets[3][p]);
}

// The host's main thread sets, reads and saves while the audio thread
// processes with automation and restarts: every value crosses by atomics (the
// sanitizer trees check it), and the state saved is always a whole one.
TEST_F(Vst3, TheMainThreadWorksWhileTheAudioRuns) {
    Instance s(module, kStereo);
    ASSERT_EQ(s.start(44100, 256), kResultOk);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        const std::vector<float> input = music(2, 256 * 40, 2);
        for (int round = 0; round < 6; ++round) {
            s.process(input, 256, {{100, shell::kIdBass, 0.1 * round}, {300, shell::kIdLimit, round % 2 ? 1.0 : 0.0},
                                   {5000, kProgramId, (round % kPresetCount) / kLastProgram}});
            // A seek: the restart on this thread, the spare readied on the main one.
            s.processor()->setProcessing(0);
            s.processor()->setProcessing(1);
        }
        done = true;
    });
    int saves = 0;
    while (!done) {
        s.controller()->setParamNormalized(shell::kIdExciter, (saves % 10) / 10.0);
        s.controller()->setParamNormalized(shell::kIdLimit, saves % 2);
        (void)s.controller()->getParamNormalized(shell::kIdBass);
        (void)s.processor()->getLatencySamples();
        const std::vector<unsigned char> saved = s.state();
        Instance other(module, kStereo);
        EXPECT_EQ(other.setState(saved), kResultOk);
        ++saves;
    }
    audio.join();
    EXPECT_GT(saves, 0);
}

}  // namespace
}  // namespace sonivex::vst3test
