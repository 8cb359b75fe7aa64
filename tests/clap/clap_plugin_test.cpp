// Sonivex.clap in our own host: what the factory and the extensions tell
// a host, the sound against the renderer and against LiveEngine driven by
// hand, the state, the latency and its change, the rates passed through.
//
//   sonivex-clap-tests [gtest options]
//   sonivex-clap-tests --write-input DIR   writes the input the renderer's
//                                          references are made from
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/live_engine.h"
#include "engine/output_limiter.h"
#include "engine/presets.h"
#include "shell/parameters.h"
#include "shell/state.h"
#include "tests/clap/clap_host.h"

namespace sonivex::claptest {
namespace {

// Drives the loaded plug-in through Host and compares what comes back with results made another
// way: reference files for fixed settings, a LiveEngine cut at the same frames for automation, and
// a fresh instance after a reset. Sound is compared bit for bit, so neither block size nor event
// timing may alter a sample. The reference files have to exist beforehand; their input comes from
// a separate run with --write-input. The other tests cover parameters, state, latency, threads,
// unsupported rates, silence and preset discovery.
constexpr int kFrames = 30000;
constexpr int kLatency = kPipelineLatencyFrames;

// Two channels select the stereo plug-in; any other count is taken as mono, here and in
// layoutName.
const char* idFor(int channels) { return channels == 2 ? kStereoId : kMonoId; }
const char* layoutName(int channels) { return channels == 2 ? "stereo" : "mono"; }

std::string referencePath(const std::string& name) { return std::string(SONIVEX_CLAP_REFERENCES) + "/" + name; }

// A file that cannot be opened gives an empty vector, not an error, so callers check the size.
// Bytes beyond a multiple of 4 are dropped: 10 bytes give 2 floats.
std::vector<float> readFloats(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<float> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

// Reads the stored samples instead of generating them again, so the plug-in gets the samples the
// references were made from.
std::vector<float> input(int channels) { return readFloats(referencePath(std::string(layoutName(channels)) + ".f32")); }

// A 32-bit float WAV, as the renderer reads it, and the same samples raw.
void writeInput(const std::string& dir, int channels) {
    // The seed depends on the layout, 13 for stereo and 12 for mono, so the two inputs are
    // different signals.
    const std::vector<float> v = music(channels, kFrames, 11 + channels);
    const std::string base = dir + "/" + layoutName(channels);
    std::ofstream raw(base + ".f32", std::ios::binary);
    raw.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
    std::ofstream wav(base + ".wav", std::ios::binary);
    // Both helpers write the integer's bytes as they lie in memory, which matches the
    // little-endian WAV format on a little-endian machine.
    auto u32 = [&](uint32_t x) { wav.write(reinterpret_cast<const char*>(&x), 4); };
    auto u16 = [&](uint16_t x) { wav.write(reinterpret_cast<const char*>(&x), 2); };
    // Four bytes a sample: 240000 for stereo (30000 x 2 x 4) and 120000 for mono.
    const uint32_t data = static_cast<uint32_t>(v.size() * 4);
    wav.write("RIFF", 4);
    // The RIFF size counts all that follows its own field: 4 bytes of form type, 24 of format
    // chunk, 8 of data header, then the samples. Stereo gives 240036.
    u32(36 + data);
    wav.write("WAVEfmt ", 8);
    u32(16);
    u16(3);  // IEEE float
    u16(static_cast<uint16_t>(channels));
    u32(44100);
    // Bytes per second, 352800 for stereo; the next field is the size of one frame, 8 bytes for
    // stereo and 4 for mono.
    u32(44100u * 4u * static_cast<uint32_t>(channels));
    u16(static_cast<uint16_t>(4 * channels));
    u16(32);
    wav.write("data", 4);
    u32(data);
    wav.write(reinterpret_cast<const char*>(v.data()), data);
}

TEST(Factory, OffersBothPluginsAsAHostListsThem) {
    // The load is asserted first, because the lines below call through the entry pointer.
    ASSERT_NE(entry(), nullptr) << modulePath();
    const auto* f = static_cast<const clap_plugin_factory_t*>(entry()->get_factory(CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->get_plugin_count(f), 2u);
    EXPECT_STREQ(f->get_plugin_descriptor(f, 0)->id, kStereoId);
    EXPECT_STREQ(f->get_plugin_descriptor(f, 0)->name, "Sonivex Stereo");
    EXPECT_STREQ(f->get_plugin_descriptor(f, 1)->id, kMonoId);
    EXPECT_STREQ(f->get_plugin_descriptor(f, 1)->features[0], "audio-effect");
    // One past the last index has to give null, and so do an unknown factory id and an unknown
    // plug-in id below.
    EXPECT_EQ(f->get_plugin_descriptor(f, 2), nullptr);
    EXPECT_EQ(entry()->get_factory("clap.no-such-factory"), nullptr);
    clap_host_t host{};
    host.clap_version = {1, 0, 0};
    EXPECT_EQ(f->create_plugin(f, &host, "no.such.plugin"), nullptr);
}

TEST(Params, ListTheTableWithTheHostsBypassFlag) {
    for (int channels : {2, 1}) {
        Host h(idFor(channels));
        ASSERT_TRUE(h.created());
        EXPECT_EQ(h.channels(), channels);
        const auto* params = h.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
        // The count depends on the layout, so both layouts are walked with the count the shared
        // table gives for them.
        ASSERT_EQ(params->count(h.plugin()), static_cast<uint32_t>(shell::parameterCount(channels)));
        for (uint32_t i = 0; i < params->count(h.plugin()); ++i) {
            clap_param_info_t info;
            ASSERT_TRUE(params->get_info(h.plugin(), i, &info));
            // The id the plug-in reports is used directly as an index into the table, so ids and
            // table positions have to stay the same.
            const shell::DawParameter& d = shell::kDawParameters[info.id];
            EXPECT_STREQ(info.name, d.name);
            EXPECT_EQ(info.min_value, d.minimum);
            EXPECT_EQ(info.max_value, d.maximum);
            EXPECT_EQ(info.default_value, d.defaultValue);
            EXPECT_EQ(h.value(info.id), d.defaultValue);
            EXPECT_EQ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, info.id == shell::kIdBypass) << info.name;
            EXPECT_EQ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, d.toggle) << info.name;
            EXPECT_NE(info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        }
        // An index equal to the count is the first invalid one and has to be refused.
        clap_param_info_t info;
        EXPECT_FALSE(params->get_info(h.plugin(), params->count(h.plugin()), &info));
    }
}

TEST(Params, TextGoesBothWays) {
    Host h(kStereoId);
    const auto* params = h.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    char text[64];
    ASSERT_TRUE(params->value_to_text(h.plugin(), shell::kIdVolume, 0.25, text, sizeof text));
    EXPECT_STREQ(text, "0.250");
    ASSERT_TRUE(params->value_to_text(h.plugin(), shell::kIdBypass, 1.0, text, sizeof text));
    EXPECT_STREQ(text, "On");
    // Starts at a value neither text stands for, so a parser that reports success without writing
    // its result is caught.
    double v = -1;
    ASSERT_TRUE(params->text_to_value(h.plugin(), shell::kIdBass, "0.75", &v));
    EXPECT_EQ(v, 0.75);
    ASSERT_TRUE(params->text_to_value(h.plugin(), shell::kIdLimit, "Off", &v));
    EXPECT_EQ(v, 0.0);
    // Text that is no number has to be refused, and on the next line so does an id outside the
    // table.
    EXPECT_FALSE(params->text_to_value(h.plugin(), shell::kIdBass, "loud", &v));
    EXPECT_FALSE(params->value_to_text(h.plugin(), 99, 0.5, text, sizeof text));
}

// ---- the sound against the renderer -----------------------------------------

struct StaticCase {
    int channels;
    const char* preset;  // nullptr: the defaults, nothing loaded
    int block;
};
// GoogleTest finds this by argument-dependent lookup and uses it to print the case, for example
// stereo-jazz-512.
void PrintTo(const StaticCase& c, std::ostream* os) {
    *os << layoutName(c.channels) << "-" << (c.preset ? c.preset : "default") << "-" << c.block;
}

class Static : public ::testing::TestWithParam<StaticCase> {};

TEST_P(Static, OutputIsTheRenderersBitForBit) {
    const StaticCase& c = GetParam();
    const std::vector<float> in = input(c.channels);
    // A missing input file reads as empty, so this size check is what reports it; stereo expects
    // 60000 samples.
    ASSERT_EQ(in.size(), static_cast<size_t>(kFrames * c.channels)) << "no input: the references fixture did not run";
    const std::vector<float> want =
        readFloats(referencePath(std::string(layoutName(c.channels)) + "-" + (c.preset ? c.preset : "default") + ".raw"));
    // The reference may run longer than the input. Only its first in.size() samples are compared
    // below.
    ASSERT_GE(want.size(), in.size());

    Host h(idFor(c.channels));
    ASSERT_TRUE(h.activate(44100.0));
    // The preset is loaded after activation and before the first block, so it has to be in force
    // from frame 0. The load should cause exactly one rescan, which tells the host to read the
    // values again.
    if (c.preset != nullptr) {
        const auto* load = h.extension<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);
        ASSERT_NE(load, nullptr);
        ASSERT_TRUE(load->from_location(h.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, c.preset));
        EXPECT_EQ(h.rescans, 1);
    }
    const std::vector<float> out = h.run(in, c.block);
    // Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 count as different,
    // and a NaN matches only the same NaN.
    EXPECT_EQ(bits(out), bits(std::vector<float>(want.begin(), want.begin() + static_cast<long>(in.size()))));
}

// Two layouts, six settings and three block sizes make 36 cases. None of the block sizes divides
// 30000, so each case also ends on a short block: 4096 goes in seven times and leaves 1328 frames.
std::vector<StaticCase> staticCases() {
    std::vector<StaticCase> cases;
    for (int channels : {2, 1})
        for (const char* preset : {static_cast<const char*>(nullptr), "classical", "hiphop", "jazz", "rock", "techno"})
            for (int block : {37, 512, 4096}) cases.push_back({channels, preset, block});
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Clap, Static, ::testing::ValuesIn(staticCases()));

// ---- automation against LiveEngine driven by hand ---------------------------------

// Absolute frames: each control, the bypass both ways, the limiter both
// ways, two changes on one frame, one on a block boundary.
const std::vector<Event> kAutomation = {
    {100, shell::kIdBass, 0.9},     {2000, shell::kIdExciter, 0.05}, {2000, shell::kIdStereo, 1.0},
    {4096, shell::kIdVolume, 0.65}, {6000, shell::kIdBypass, 1.0},   {9000, shell::kIdLimit, 1.0},
    {14000, shell::kIdBypass, 0.0}, {20000, shell::kIdLimit, 0.0},   {24000, shell::kIdVolume, 0.4},
};

// Builds the expected sound without the plug-in: the engine runs up to each event's frame, the
// change is applied, and the run goes on. Cuts fall on the block boundaries as well, as they do in
// the host's run.
std::vector<float> liveByHand(const std::vector<float>& interleaved, int channels, int block) {
    LiveEngine live;
    EXPECT_TRUE(live.prepare(44100, channels));
    const int frames = static_cast<int>(interleaved.size()) / channels;
    std::vector<std::vector<float>> planar(channels, std::vector<float>(frames));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) planar[c][i] = interleaved[i * channels + c];
    long done = 0;
    // Processes from where the last call stopped up to the given frame. With blocks of 512 and a
    // change at 2000, the pieces after frame 100 end at 512, 1024, 1536 and 2000. When the frame
    // is already reached nothing is processed, so two changes on one frame both apply before the
    // next sample.
    auto runTo = [&](long frame) {
        while (done < frame) {
            // The next block boundary after done: for blocks of 512, done at 100 gives 512 and
            // done at 512 gives 1024, so a piece is at least one frame long.
            const long end = std::min(frame, (done / block + 1) * block);
            const float* ip[2];
            float* op[2];
            // Input and output point at the same samples, so each piece is processed in place and
            // the planar buffers end up holding the result.
            for (int c = 0; c < channels; ++c) ip[c] = op[c] = planar[c].data() + done;
            live.process(ip, op, static_cast<int>(end - done));
            done = end;
        }
    };
    // Relies on the list being in ascending frame order, because runTo cannot go back.
    for (const Event& e : kAutomation) {
        runTo(e.frame);
        // Bypass and limiter are switches read against 0.5. The remaining ids serve directly as
        // engine parameter numbers, and the stereo width is left out for mono.
        if (e.id == shell::kIdBypass) live.setBypass(e.value > 0.5);
        else if (e.id == shell::kIdLimit) live.setLimit(e.value > 0.5);
        else if (channels == 2 || e.id != shell::kIdStereo) live.setParameter(static_cast<int>(e.id), static_cast<float>(e.value));
    }
    // The last change is at 24000, so the final 6000 frames are still to be run here.
    runTo(frames);
    std::vector<float> out(interleaved.size());
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) out[i * channels + c] = planar[c][i];
    return out;
}

class Automation : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(Automation, EventsLandOnTheirFramesAsLiveEngineDrivenByHand) {
    const auto [channels, block] = GetParam();
    const std::vector<float> in = music(channels, kFrames, 5);
    Host h(idFor(channels));
    ASSERT_TRUE(h.activate(44100.0));
    std::vector<Event> events;
    // The mono run leaves out the stereo width event, in step with liveByHand.
    for (const Event& e : kAutomation)
        if (channels == 2 || e.id != shell::kIdStereo) events.push_back(e);
    const std::vector<float> out = h.run(in, block, events);
    EXPECT_EQ(bits(out), bits(liveByHand(in, channels, block)));
    // The limiter moved the latency twice; the plug-in asked once for a
    // restart (the host here never gave it one).
    EXPECT_EQ(h.restartRequests, 1);
    // The expected value is the float 0.4f widened to double. The double 0.4 that was sent is not
    // equal to it, so this pins down that the value went through a float.
    EXPECT_EQ(h.value(shell::kIdVolume), 0.4f);
}

// Two layouts by three block sizes, six runs of the same event list.
INSTANTIATE_TEST_SUITE_P(Clap, Automation,
                         ::testing::Combine(::testing::Values(2, 1), ::testing::Values(37, 512, 4096)));

// ---- state -----------------------------------------------------------------------

TEST(State, ComesBackInAnotherInstanceAndDamageIsRefused) {
    Host a(kStereoId);
    ASSERT_TRUE(a.activate(48000.0));
    // 0.125 and 0.875 are exact in binary, so they pass through float storage unchanged and can be
    // compared with ==.
    a.flush({{0, shell::kIdBass, 0.125}, {0, shell::kIdStereo, 0.875}, {0, shell::kIdBypass, 1.0},
             {0, shell::kIdLimit, 1.0}});
    const std::vector<uint8_t> blob = a.save();
    ASSERT_GT(blob.size(), shell::kStateHeaderBytes);

    Host b(kStereoId);
    // This instance has not been activated, so loading a state and reading the values back has to
    // work without running audio.
    ASSERT_TRUE(b.load(blob));
    EXPECT_EQ(b.rescans, 1);
    for (uint32_t id = 0; id < shell::kIdCount; ++id) EXPECT_EQ(b.value(id), a.value(id)) << id;

    // A mono instance takes a stereo one's state, all but the width.
    Host m(kMonoId);
    ASSERT_TRUE(m.load(blob));
    EXPECT_EQ(m.value(shell::kIdBass), 0.125);

    Host c(kStereoId);
    std::vector<uint8_t> damaged = blob;
    // Flips a single bit in the middle of an otherwise good state. The two loads after it try an
    // empty state and 100000 bytes of filler.
    damaged[damaged.size() / 2] ^= 1;
    EXPECT_FALSE(c.load(damaged));
    EXPECT_FALSE(c.load({}));
    EXPECT_FALSE(c.load(std::vector<uint8_t>(100000, 'S')));
    // A refused load must leave no partial change: each value is still its default, and the host
    // was not asked to rescan.
    for (uint32_t id = 0; id < shell::kIdCount; ++id) EXPECT_EQ(c.value(id), shell::kDawParameters[id].defaultValue);
    EXPECT_EQ(c.rescans, 0);
}

// ---- latency ---------------------------------------------------------------------

TEST(Latency, TheLimiterAsksForARestartThenReportsItsLookahead) {
    Host h(kStereoId);
    ASSERT_TRUE(h.activate(44100.0));
    const auto* latency = h.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->get(h.plugin()), static_cast<uint32_t>(kLatency));
    const std::vector<float> in = music(2, 8192, 3);
    // The limiter goes on while the plug-in is active. That only raises a restart request; the new
    // latency is checked after the restart.
    h.run(in, 512, {{0, shell::kIdLimit, 1.0}});
    ASSERT_EQ(h.restartRequests, 1);
    ASSERT_TRUE(h.restart());
    EXPECT_EQ(h.latencyChanged, 1);
    // The expected lookahead is taken from an engine prepared at the same rate and layout, so the
    // test holds no fixed frame count.
    LiveEngine live;
    ASSERT_TRUE(live.prepare(44100, 2));
    const uint32_t limited = static_cast<uint32_t>(kLatency + live.limiterLookaheadFrames());
    EXPECT_GT(limited, static_cast<uint32_t>(kLatency));
    EXPECT_EQ(latency->get(h.plugin()), limited);
    // And back.
    h.run(in, 512, {{0, shell::kIdLimit, 0.0}});
    EXPECT_EQ(h.restartRequests, 2);
    ASSERT_TRUE(h.restart());
    EXPECT_EQ(h.latencyChanged, 2);
    EXPECT_EQ(latency->get(h.plugin()), static_cast<uint32_t>(kLatency));
    // A restart with nothing changed tells the host nothing.
    ASSERT_TRUE(h.restart());
    EXPECT_EQ(h.latencyChanged, 2);

    const auto* tail = h.extension<clap_plugin_tail_t>(CLAP_EXT_TAIL);
    ASSERT_NE(tail, nullptr);
    // The tail has to cover at least the latency, or a host that stops after the tail would cut
    // off delayed sound.
    EXPECT_GE(tail->get(h.plugin()), static_cast<uint32_t>(kLatency));
}

// A seek: the host resets on the audio thread, the plug-in asks for the
// main thread to ready its spare engine, and what follows is what a fresh
// instance makes.
TEST(Reset, StartsOverAsAFreshInstanceAndAsksForTheMainThread) {
    // Two different signals, so anything left over from the first would show in the output of the
    // second.
    const std::vector<float> before = music(2, 5000, 1), after = music(2, 5000, 2);
    Host fresh(kStereoId);
    ASSERT_TRUE(fresh.activate(44100.0));
    // The reference run uses the same block size as the runs below, on an instance that has heard
    // nothing before.
    const std::vector<float> want = fresh.run(after, 512);
    Host h(kStereoId);
    ASSERT_TRUE(h.activate(44100.0));
    // Two rounds, because one reset could succeed on a spare engine made at activation; the second
    // shows that on_main_thread readied another. The callback count is cumulative, so it equals
    // the round number.
    for (int round = 1; round <= 2; ++round) {
        h.run(before, 512);
        h.plugin()->reset(h.plugin());
        EXPECT_EQ(h.callbackRequests, round);
        h.plugin()->on_main_thread(h.plugin());
        EXPECT_EQ(bits(h.run(after, 512)), bits(want)) << round;
    }
}

// The host's main thread saves, reads values and loads a state while the
// audio thread processes events: nothing torn, nothing lost (TSan's tree
// runs this too).
TEST(Threads, TheMainThreadSavesAndLoadsWhileAudioRuns) {
    Host h(kStereoId);
    ASSERT_TRUE(h.activate(44100.0));
    Host other(kStereoId);
    // Built by an instance that is not activated: the flush alone sets the exciter, and the saved
    // state carries it.
    other.flush({{0, shell::kIdExciter, 0.75}});
    const std::vector<uint8_t> blob = other.save();
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> a(256), b(256), c(256), d(256);
        for (int i = 0; !done.load(); ++i) {
            // Bass steps through 0.0 to 0.9, one value a block. The exciter is left alone, so only
            // the load can change it.
            h.process({a.data(), b.data()}, {c.data(), d.data()}, 256, {{0, shell::kIdBass, (i % 10) / 10.0}});
        }
    });
    for (int i = 0; i < 200; ++i) {
        const std::vector<uint8_t> saved = h.save();
        shell::State s = shell::defaultState();
        // EXPECT rather than ASSERT inside the loop: an early return would destroy a thread that
        // is still joinable, which ends the process.
        EXPECT_TRUE(shell::readState(saved.data(), saved.size(), s));
        EXPECT_LE(h.value(shell::kIdBass), 1.0);
        // The load falls in the middle of the 200 rounds, so states are saved under load both
        // before and after it.
        if (i == 100) {
            EXPECT_TRUE(h.load(blob));
        }
    }
    done = true;
    // The join comes before the last read and before the host is destroyed, so the audio thread
    // can no longer be using the plug-in. The final 0.75 shows that later audio blocks did not
    // undo the load.
    audio.join();
    EXPECT_EQ(h.value(shell::kIdExciter), 0.75);
}

// ---- rates ---------------------------------------------------------------------

TEST(Rates, ThoseTheEngineCannotTakePassAudioThroughWithNoLatency) {
    // One rate is very high, the other low and fractional. Activation still has to succeed for
    // both, with a latency of zero.
    for (double rate : {384000.0, 1234.568}) {
        for (int channels : {2, 1}) {
            Host h(idFor(channels));
            ASSERT_TRUE(h.activate(rate)) << rate;
            EXPECT_EQ(h.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY)->get(h.plugin()), 0u);
            const std::vector<float> in = music(channels, 5000, 9);
            // The output equals the input in spite of the bass change, yet the parameter keeps its
            // new value for the host to read.
            EXPECT_EQ(bits(h.run(in, 512, {{100, shell::kIdBass, 1.0}})), bits(in)) << rate;
            EXPECT_EQ(h.value(shell::kIdBass), 1.0);
        }
    }
}

// ---- silence -------------------------------------------------------------------

TEST(Silence, ASilentOutputBlockIsFlaggedConstant) {
    Host h(kStereoId);
    ASSERT_TRUE(h.activate(44100.0));
    // Vectors of float start at zero, so the input is silent.
    std::vector<float> a(256), b(256), oa(256), ob(256);
    const clap_process_status status = h.process({a.data(), b.data()}, {oa.data(), ob.data()}, 256);
    EXPECT_EQ(status, CLAP_PROCESS_CONTINUE);
    // One bit a channel: 3 is binary 11, both outputs marked constant.
    EXPECT_EQ(h.lastConstantMask, 3u);
    const std::vector<float> loud = music(2, 4096, 1);
    // The 4096 frames fit in a single block, so the mask read next belongs to a block full of
    // music.
    h.run(loud, 4096);
    EXPECT_EQ(h.lastConstantMask, 0u);
}

// ---- presets as a host discovers them -------------------------------------------------

struct Found {
    // Collects what the discovery callbacks report. Names and keys grow together, so equal
    // positions belong to the same preset.
    std::vector<std::string> names, keys, plugins;
    std::vector<uint32_t> flags;
    std::vector<clap_preset_discovery_location_t> locations;
};

TEST(Presets, TheDiscoveryFactoryListsTheFiveForBothPlugins) {
    const auto* f = static_cast<const clap_preset_discovery_factory_t*>(
        entry()->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->count(f), 1u);
    const auto* desc = f->get_descriptor(f, 0);
    Found found;
    clap_preset_discovery_indexer_t indexer{};
    indexer.clap_version = {1, 2, 0};
    indexer.name = "test";
    // The callbacks are plain C function pointers and their lambdas cannot capture, so the
    // collector travels through this pointer, and again through receiver_data below. It has to
    // outlive the provider's calls.
    indexer.indexer_data = &found;
    indexer.declare_filetype = [](const clap_preset_discovery_indexer_t*, const clap_preset_discovery_filetype_t*) {
        return true;
    };
    indexer.declare_location = [](const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_location_t* l) {
        // Copies the struct but not the strings it points to, so the location is used before the
        // provider is destroyed.
        static_cast<Found*>(i->indexer_data)->locations.push_back(*l);
        return true;
    };
    indexer.declare_soundpack = [](const clap_preset_discovery_indexer_t*, const clap_preset_discovery_soundpack_t*) {
        return true;
    };
    indexer.get_extension = [](const clap_preset_discovery_indexer_t*, const char*) -> const void* { return nullptr; };
    const auto* provider = f->create(f, &indexer, desc->id);
    ASSERT_NE(provider, nullptr);
    // The location is declared during init, so this has to run before get_metadata, which is given
    // that location.
    ASSERT_TRUE(provider->init(provider));
    ASSERT_EQ(found.locations.size(), 1u);
    EXPECT_EQ(found.locations[0].kind, static_cast<uint32_t>(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN));

    clap_preset_discovery_metadata_receiver_t r{};
    r.receiver_data = &found;
    r.on_error = [](const clap_preset_discovery_metadata_receiver_t*, int32_t, const char*) {};
    r.begin_preset = [](const clap_preset_discovery_metadata_receiver_t* r, const char* name, const char* key) {
        auto& s = *static_cast<Found*>(r->receiver_data);
        s.names.push_back(name);
        s.keys.push_back(key);
        return true;
    };
    r.add_plugin_id = [](const clap_preset_discovery_metadata_receiver_t* r, const clap_universal_plugin_id_t* id) {
        // Joins the ABI name and the plug-in id with a colon, so a right id under a wrong ABI also
        // fails the comparison below.
        static_cast<Found*>(r->receiver_data)->plugins.push_back(std::string(id->abi) + ":" + id->id);
    };
    r.set_soundpack_id = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
    r.set_flags = [](const clap_preset_discovery_metadata_receiver_t* r, uint32_t flags) {
        static_cast<Found*>(r->receiver_data)->flags.push_back(flags);
    };
    r.add_creator = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
    r.set_description = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
    r.set_timestamps = [](const clap_preset_discovery_metadata_receiver_t*, clap_timestamp, clap_timestamp) {};
    r.add_feature = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
    r.add_extra_info = [](const clap_preset_discovery_metadata_receiver_t*, const char*, const char*) {};
    ASSERT_TRUE(provider->get_metadata(provider, found.locations[0].kind, found.locations[0].location, &r));
    provider->destroy(provider);

    EXPECT_EQ(found.names, (std::vector<std::string>{"classical", "hiphop", "jazz", "rock", "techno"}));
    // Five presets, each naming two plug-ins, make ten entries, with stereo before mono for the
    // first preset.
    ASSERT_EQ(found.plugins.size(), 10u);
    EXPECT_EQ(found.plugins[0], std::string("clap:") + kStereoId);
    EXPECT_EQ(found.plugins[1], std::string("clap:") + kMonoId);
    for (uint32_t flags : found.flags) EXPECT_EQ(flags, static_cast<uint32_t>(CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT));

    // Each load key sets the preset's values, and nothing else.
    Host h(kMonoId);
    const auto* load = h.extension<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);
    for (size_t p = 0; p < found.keys.size(); ++p) {
        ASSERT_TRUE(load->from_location(h.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, found.keys[p].c_str()));
        EXPECT_EQ(h.value(shell::kIdBass), kPresets[p][kParameterBass]);
        EXPECT_EQ(h.value(shell::kIdVolume), kPresets[p][kParameterVolume]);
    }
    // An unknown key is refused, and on the next line so is a known key with the wrong kind of
    // location.
    EXPECT_FALSE(load->from_location(h.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "polka"));
    EXPECT_FALSE(load->from_location(h.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/x", "rock"));
}

}  // namespace
}  // namespace sonivex::claptest

int main(int argc, char** argv) {
    // Handled before GoogleTest sees the arguments: it writes the stereo and mono inputs and exits
    // without running a test.
    if (argc == 3 && std::strcmp(argv[1], "--write-input") == 0) {
        sonivex::claptest::writeInput(argv[2], 2);
        sonivex::claptest::writeInput(argv[2], 1);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
