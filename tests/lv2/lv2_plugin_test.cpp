// The plug-ins through our own lilv host: against the renderer, with blocks
// of any size, two instances at once, the bypass cross-fade, the output ports
// and the rates the plug-in refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "engine/engine.h"
#include "engine/parameters.h"
#include "engine/presets.h"
#include "tests/lv2/lv2_host.h"
#include "tests/common/tool_test_util.h"

namespace sonivex::lv2test {
namespace {

using tooltest::Bytes;
using tooltest::TempDir;

constexpr int kLatency = kPipelineLatencyFrames;

std::string text(float v) {
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::vector<float> music(int channels, int frames, uint32_t seed) {
    const Bytes pcm = tooltest::musicPcm(32, channels, frames, seed);
    std::vector<float> v(pcm.size() / 4);
    std::memcpy(v.data(), pcm.data(), pcm.size());
    return v;
}

struct Values {
    float v[kParameterCount];
};

Values preset(int i) {
    Values s;
    for (int p = 0; p < kParameterCount; ++p) s.v[p] = kPresets[i][p];
    return s;
}

// What sonivex-render --bits 32 --match-rate --player-stream makes of the same samples, from
// a float WAV. At 44100 Hz the option changes nothing (lv2apply's tests hold
// the plug-in to the renderer without it).
std::vector<float> rendered(const std::vector<float>& input, int channels, int rate,
                            const Values& values) {
    TempDir dir;
    Bytes pcm(input.size() * 4);
    std::memcpy(pcm.data(), input.data(), pcm.size());
    tooltest::writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 32, channels, rate, pcm);
    std::vector<std::string> args = {"--quiet", "--bits", "32", "--match-rate", "--player-stream"};
    for (int p = 0; p < kParameterCount; ++p) {
        args.push_back(std::string("--") + kParameters[p].symbol);
        args.push_back(text(values.v[p]));
    }
    args.push_back(dir.file("in.wav"));
    args.push_back(dir.file("out.raw"));
    const auto r = tooltest::run(SONIVEX_RENDER_PATH, args);
    if (r.exitCode != 0) throw std::runtime_error("sonivex-render failed: " + r.err);
    const Bytes out = tooltest::readBytes(dir.file("out.raw"));
    // The player's stream goes on past the input by the latency; a host's
    // run is as long as its input.
    std::vector<float> v(input.size());
    if (out.size() < v.size() * 4) throw std::runtime_error("sonivex-render wrote less than its input");
    std::memcpy(v.data(), out.data(), v.size() * 4);
    return v;
}

void setValues(Host& host, const Values& values) {
    for (int p = 0; p < kParameterCount; ++p)
        if (host.channels() == 2 || p != kParameterStereo)
            host.set(kParameters[p].symbol, values.v[p]);
}

// Bit patterns, so that -0.0 against +0.0 and NaN count as different.
std::vector<uint32_t> bits(const std::vector<float>& v) {
    std::vector<uint32_t> b(v.size());
    std::memcpy(b.data(), v.data(), v.size() * 4);
    return b;
}

std::vector<int> randomBlocks(uint32_t seed, int count) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> size(1, 8192);
    std::vector<int> blocks;
    for (int i = 0; i < count; ++i) blocks.push_back(size(gen));
    return blocks;
}

struct BlockCase {
    const char* name;
    std::vector<int> blocks;
    bool inPlace;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class BlockSizes : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockSizes, GiveTheRenderersOutputBitForBit) {
    const BlockCase& c = GetParam();
    for (const auto& [uri, channels] : {std::pair{kStereoUri, 2}, std::pair{kMonoUri, 1}}) {
        SCOPED_TRACE(uri);
        const std::vector<float> input = music(channels, 30000, 7);
        const Values values = preset(3);
        Host host(uri, 44100);
        ASSERT_TRUE(host.instantiated());
        setValues(host, values);
        EXPECT_EQ(bits(host.process(input, c.blocks, c.inPlace)),
                  bits(rendered(input, channels, 44100, values)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, BlockSizes,
    ::testing::Values(BlockCase{"one_frame", {1}, true}, BlockCase{"prime", {997}, false},
                      BlockCase{"largest", {8192}, true},
                      BlockCase{"random_in_place", randomBlocks(1, 64), true},
                      BlockCase{"random_separate", randomBlocks(2, 64), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two instances with different values run at the same time on two threads,
// each with its own random host cycles, and neither hears the other.
class Rates : public ::testing::TestWithParam<int> {};

TEST_P(Rates, TwoInstancesAtOnceEachMatchTheRenderer) {
    const int rate = GetParam();
    const std::vector<float> input = music(2, 40000, 11);
    const Values a = preset(0), b = {{0.9f, 0.15f, 1.0f, 0.55f}};
    Host first(kStereoUri, rate), second(kStereoUri, rate);
    ASSERT_TRUE(first.instantiated() && second.instantiated());
    setValues(first, a);
    setValues(second, b);
    std::vector<float> outA, outB;
    std::thread ta([&] { outA = first.process(input, randomBlocks(3, 40), true); });
    std::thread tb([&] { outB = second.process(input, randomBlocks(4, 40), false); });
    ta.join();
    tb.join();
    EXPECT_EQ(bits(outA), bits(rendered(input, 2, rate, a)));
    EXPECT_EQ(bits(outB), bits(rendered(input, 2, rate, b)));
    EXPECT_NE(bits(outA), bits(outB));
}

INSTANTIATE_TEST_SUITE_P(Hosts, Rates, ::testing::Values(44100, 48000, 96000));

// A change of bass or exciter takes effect at the start of the cycle that
// carries it and glides from there, exactly as the engine's own setter
// does. (Stereo and volume ramp instead: the live engine's tests hold them.)
TEST(Controls, ChangesGlideAsTheEnginesOwnParameters) {
    const std::vector<float> input = music(2, 12000, 5);
    Host host(kStereoUri, 44100);
    ASSERT_TRUE(host.instantiated());
    auto engine = std::make_unique<Engine>();
    engine->setMatchRate(true);
    for (int p = 0; p < kParameterCount; ++p) engine->setParameter(p, kParameters[p].defaultValue);

    std::vector<float> expected = input;
    std::vector<float> got;
    const int blocks[] = {3000, 4000, 5000};
    int offset = 0;
    for (int i = 0; i < 3; ++i) {
        if (i == 1) {
            host.set("bass", 1.0f);
            host.set("exciter", 0.9f);
            engine->setParameter(kParameterBass, 1.0f);
            engine->setParameter(kParameterExciter, 0.9f);
        }
        if (i == 2) {
            host.set("bass", 0.1f);
            engine->setParameter(kParameterBass, 0.1f);
        }
        std::vector<float> part(input.begin() + offset * 2, input.begin() + (offset + blocks[i]) * 2);
        const std::vector<float> out = host.process(part, {blocks[i]}, true);
        got.insert(got.end(), out.begin(), out.end());
        engine->process(reinterpret_cast<unsigned char*>(expected.data() + offset * 2), blocks[i], 32,
                        2, 44100);
        offset += blocks[i];
    }
    EXPECT_EQ(bits(got), bits(expected));
}

// A move of stereo and volume in a host glides: no sample step larger than
// 1.5 times what either setting plays steadily there, and later the new
// setting's sound to within -60 dB (the stereo stage's filters take a while
// to forget the old one entirely).
TEST(Controls, StereoAndVolumeGlideToTheirNewValues) {
    const std::vector<float> input = music(2, 40000, 6);
    Host host(kStereoUri, 44100);
    host.set("stereo", 0.1f);
    host.set("volume", 0.3f);
    std::vector<float> got;
    const int at = 15000;
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            host.set("stereo", 0.9f);
            host.set("volume", 0.6f);
        }
        std::vector<float> part(input.begin() + (i == 0 ? 0 : at) * 2, input.begin() + (i == 0 ? at : 40000) * 2);
        const std::vector<float> out = host.process(part, {256}, true);
        got.insert(got.end(), out.begin(), out.end());
    }
    const Values before = {{kParameters[0].defaultValue, kParameters[1].defaultValue, 0.1f, 0.3f}};
    const Values after = {{kParameters[0].defaultValue, kParameters[1].defaultValue, 0.9f, 0.6f}};
    const std::vector<float> low = rendered(input, 2, 44100, before);
    const std::vector<float> high = rendered(input, 2, 44100, after);
    auto largestStep = [](const std::vector<float>& v, int from, int to) {
        float step = 0;
        for (int f = from + 1; f < to; ++f)
            for (int c = 0; c < 2; ++c) step = std::max(step, std::fabs(v[f * 2 + c] - v[(f - 1) * 2 + c]));
        return step;
    };
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + at * 2, low.begin()));
    const int from = at + kLatency - 64, to = at + kLatency + 2000;
    EXPECT_LE(largestStep(got, from, to), 1.5f * std::max(largestStep(low, from, to), largestStep(high, from, to)));
    float farthest = 0;
    for (int f = at + kLatency + 15000; f < 40000; ++f)
        for (int c = 0; c < 2; ++c) farthest = std::max(farthest, std::fabs(got[f * 2 + c] - high[f * 2 + c]));
    EXPECT_LT(farthest, 1e-3f);
}

// Values beyond a port's range are held at its ends, as a slider's are.
TEST(Controls, OutOfRangeValuesAreClampedToThePortsRange) {
    const std::vector<float> input = music(2, 6000, 9);
    Host wild(kStereoUri, 44100), tame(kStereoUri, 44100);
    wild.set("bass", 7.0f);
    wild.set("volume", -3.0f);
    tame.set("bass", 1.0f);
    tame.set("volume", 0.0f);
    EXPECT_EQ(bits(wild.process(input, {512}, true)), bits(tame.process(input, {512}, true)));
}

std::vector<float> delayedInput(const std::vector<float>& input, int channels) {
    std::vector<float> d(input.size(), 0.0f);
    std::copy(input.begin(), input.end() - kLatency * channels, d.begin() + kLatency * channels);
    return d;
}

TEST(Bypass, OffFromTheStartGivesTheInputDelayedByTheLatency) {
    for (const auto& [uri, channels] : {std::pair{kStereoUri, 2}, std::pair{kMonoUri, 1}}) {
        SCOPED_TRACE(uri);
        const std::vector<float> input = music(channels, 9000, 13);
        Host host(uri, 44100);
        host.set("enabled", 0.0f);
        EXPECT_EQ(bits(host.process(input, randomBlocks(8, 20), true)),
                  bits(delayedInput(input, channels)));
        EXPECT_EQ(host.get("latency"), 1024.0f);
    }
}

// On, off, on: after the switch off (its fade and the unwinding of the
// phase it matches) the output is the dry signal exactly, and after the
// switch back on it is exactly what an instance left on all along plays,
// because the engine never stopped. The level during a switch is the live
// engine's tests' business.
TEST(Bypass, SwitchingCrossFadesAndComesBackAsIfItHadBeenOn) {
    const int rate = 44100, fade = 441;
    // The whole way of a switch: two fades and the phase's 0.6 s between.
    const int way = 2 * fade + 26460;
    const int total = 80000;
    const std::vector<float> input = music(2, total, 17);
    const std::vector<float> wet = rendered(input, 2, rate, preset(4));
    const std::vector<float> dry = delayedInput(input, 2);
    Host host(kStereoUri, rate);
    setValues(host, preset(4));
    const int offAt = 6000, onAt = 40000;
    std::vector<float> got;
    for (const auto& [from, to, enabled] :
         {std::tuple{0, offAt, 1.0f}, std::tuple{offAt, onAt, 0.0f}, std::tuple{onAt, total, 1.0f}}) {
        host.set("enabled", enabled);
        std::vector<float> part(input.begin() + from * 2, input.begin() + to * 2);
        const std::vector<float> out = host.process(part, {300}, false);
        got.insert(got.end(), out.begin(), out.end());
    }
    ASSERT_EQ(got.size(), wet.size());
    auto range = [&](int from, int to) {
        return std::pair{static_cast<size_t>(from) * 2, static_cast<size_t>(to) * 2};
    };
    auto same = [&](const std::vector<float>& ref, int from, int to) {
        const auto [a, b] = range(from, to);
        return std::equal(got.begin() + a, got.begin() + b, ref.begin() + a,
                          [](float x, float y) { return std::memcmp(&x, &y, 4) == 0; });
    };
    EXPECT_TRUE(same(wet, 0, offAt));
    EXPECT_TRUE(same(dry, offAt + way, onAt));
    EXPECT_TRUE(same(wet, onAt + way, total));
    int mixed = 0;
    for (int start : {offAt, onAt}) {
        const auto [a, b] = range(start, start + way);
        for (size_t i = a; i < b; ++i)
            if (got[i] != wet[i] && got[i] != dry[i]) ++mixed;
    }
    // Not a jump: the switches are made of neither signal alone.
    EXPECT_GT(mixed, 2 * fade);
}

// The clip port shows the engine's indicator, lit state and hold alike,
// cycle by cycle.
TEST(Ports, ClipFollowsTheIndicatorAndLatencyIsReported) {
    std::vector<float> input = music(2, 34048, 19);
    // Loud for a while, then quiet long enough for the hold to run out.
    for (size_t i = 0; i < input.size(); ++i) input[i] *= i < 24000 ? 2.5f : 0.01f;
    Host host(kStereoUri, 44100);
    host.set("volume", 1.0f);
    auto engine = std::make_unique<Engine>();
    engine->setMatchRate(true);
    for (int p = 0; p < kParameterCount; ++p)
        engine->setParameter(p, p == kParameterVolume ? 1.0f : kParameters[p].defaultValue);
    std::vector<float> reference = input;
    bool sawLit = false, sawDarkAfterLit = false;
    for (int offset = 0; offset < 34048; offset += 256) {
        std::vector<float> part(input.begin() + offset * 2, input.begin() + (offset + 256) * 2);
        host.process(part, {256}, true);
        engine->process(reinterpret_cast<unsigned char*>(reference.data() + offset * 2), 256, 32, 2,
                        44100);
        const bool lit = engine->clipIndicator().clipIndicatorLit.load();
        ASSERT_EQ(host.get("clip"), lit ? 1.0f : 0.0f) << "at frame " << offset;
        ASSERT_EQ(host.get("latency"), 1024.0f);
        sawDarkAfterLit = sawDarkAfterLit || (sawLit && !lit);
        sawLit = sawLit || lit;
    }
    EXPECT_TRUE(sawLit);
    EXPECT_TRUE(sawDarkAfterLit);
}

// The limit port: off by default; on, it holds a loud stream under
// -0.3 dBFS and reports its look-ahead in the latency, and a quiet stream
// comes out bit for bit what the renderer makes of it, only that much later.
TEST(Ports, LimitHoldsTheCeilingAndAddsItsLookaheadToTheLatency) {
    const float ceiling = std::pow(10.0f, -0.3f / 20);
    for (const auto& [uri, channels] : {std::pair{kStereoUri, 2}, std::pair{kMonoUri, 1}}) {
        SCOPED_TRACE(uri);
        Host plain(uri, 44100);
        EXPECT_EQ(plain.get("limit"), 0.0f);
        std::vector<float> loud = music(channels, 20000, 29);
        for (float& x : loud) x *= 3.0f;
        Host host(uri, 44100);
        host.set("volume", 0.8f);
        host.set("limit", 1.0f);
        const std::vector<float> out = host.process(loud, {256}, true);
        const float lookahead = host.get("latency") - 1024.0f;
        EXPECT_GT(lookahead, 0.0f);
        EXPECT_LE(lookahead, 384.0f);
        float peak = 0;
        for (float x : out) peak = std::max(peak, std::fabs(x));
        EXPECT_LE(peak, ceiling);
        EXPECT_GT(peak, 0.9f);

        std::vector<float> quiet = music(channels, 20000, 31);
        for (float& x : quiet) x *= 0.1f;
        Host clean(uri, 44100);
        clean.set("limit", 1.0f);
        std::vector<float> expected(quiet.size(), 0.0f);
        const std::vector<float> r = rendered(quiet, channels, 44100, preset(0));
        const size_t shift = static_cast<size_t>(lookahead) * channels;
        std::copy(r.begin(), r.end() - static_cast<long>(shift), expected.begin() + static_cast<long>(shift));
        EXPECT_EQ(bits(clean.process(quiet, {300}, true)), bits(expected));
    }
}

TEST(Instantiate, RefusesRatesOutsideEightTo192Kilohertz) {
    const std::pair<double, bool> cases[] = {{7999.0, false}, {8000.0, true},   {44100.0, true},
                                             {192000.0, true}, {192001.0, false}, {0.0, false}};
    for (const auto& uri : {kStereoUri, kMonoUri})
        for (const auto& [rate, ok] : cases) {
            Host host(uri, rate);
            EXPECT_EQ(host.instantiated(), ok) << uri << " at " << rate;
        }
}

// A host activates again after a stop: the instance starts over as a new one.
TEST(Instantiate, ActivatingAgainStartsFromScratch) {
    const std::vector<float> input = music(2, 5000, 23);
    Host host(kStereoUri, 44100);
    const std::vector<float> first = host.process(input, {700}, true);
    // Leave the enabled state off and back on while stopped: no fade either.
    host.set("enabled", 0.0f);
    host.process(input, {700}, true);
    host.set("enabled", 1.0f);
    host.reactivate();
    EXPECT_EQ(bits(host.process(input, {700}, true)), bits(first));
}

}  // namespace
}  // namespace sonivex::lv2test

namespace sonivex::lv2test {
namespace {

// When the values reach the plug-in, relative to the activations.
enum class ValuesArrive { BeforeActivate, AfterActivate, BetweenTheFirstCycles };

struct HostOrder {
    const char* name;
    bool flushDenormals;  // the host's thread flushes denormals and reads them as zero
    ValuesArrive values;
};

std::ostream& operator<<(std::ostream& os, const HostOrder& o) { return os << o.name; }

class ArdourOrder : public ::testing::TestWithParam<HostOrder> {};

#if defined(__SSE__)
// Flush-to-zero and denormals-are-zero in the calling thread, as Ardour's
// default "denormal model" sets them; the thread's own mode comes back after.
class HostFloatMode {
public:
    explicit HostFloatMode(bool flush) : saved_(_mm_getcsr()) {
        if (flush) _mm_setcsr(saved_ | 0x8040u);
    }
    ~HostFloatMode() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
};
#endif

// Ardour 7's calls around a headless export, as traced: instantiate and
// activate, one cycle, deactivate and activate, one cycle, deactivate and
// activate again, then 94976 frames of silence (its two-second export
// pre-roll and the latency pre-roll after it, at 44.1 kHz) before the
// session's first sample, all in cycles of 1024 frames. What comes out must
// be the renderer's output for the same silence and the same file, bit for
// bit, whatever the thread's denormal mode and whenever the values arrive.
TEST_P(ArdourOrder, GivesTheRenderersBitsForTheSameInput) {
#if !defined(__SSE__)
    GTEST_SKIP() << "the denormal mode is set through SSE's control register";
#else
    const HostOrder& order = GetParam();
    constexpr int kPreroll = 94976;
    const std::vector<float> clip = music(2, 40000, 31);
    std::vector<float> input(static_cast<std::size_t>(kPreroll) * 2, 0.0f);
    input.insert(input.end(), clip.begin(), clip.end());
    const Values values = preset(4);
    const std::vector<float> expected = rendered(input, 2, 44100, values);

    Host host(kStereoUri, 44100);
    std::vector<float> output;
    {
        const HostFloatMode mode(order.flushDenormals);
        if (order.values == ValuesArrive::BeforeActivate) setValues(host, values);
        host.reactivate();
        if (order.values == ValuesArrive::AfterActivate) setValues(host, values);
        const std::vector<float> cycle(1024 * 2, 0.0f);
        host.process(cycle, {1024}, true);
        if (order.values == ValuesArrive::BetweenTheFirstCycles) setValues(host, values);
        host.reactivate();
        host.process(cycle, {1024}, true);
        host.reactivate();
        output = host.process(input, {1024}, true);
    }
    ASSERT_EQ(output.size(), expected.size());
    EXPECT_EQ(bits(output), bits(expected));
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ArdourOrder,
    ::testing::Values(HostOrder{"values_before_activate", false, ValuesArrive::BeforeActivate},
                      HostOrder{"values_after_activate", false, ValuesArrive::AfterActivate},
                      HostOrder{"values_between_cycles", false, ValuesArrive::BetweenTheFirstCycles},
                      HostOrder{"ftz_daz_values_before_activate", true, ValuesArrive::BeforeActivate},
                      HostOrder{"ftz_daz_values_after_activate", true, ValuesArrive::AfterActivate},
                      HostOrder{"ftz_daz_values_between_cycles", true, ValuesArrive::BetweenTheFirstCycles}),
    [](const ::testing::TestParamInfo<HostOrder>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonivex::lv2test
