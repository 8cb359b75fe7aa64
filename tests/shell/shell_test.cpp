// The core the DAW plug-ins share: the parameter list against the engine's
// table, the saved state and how it refuses damage, the block cut at each
// event against LiveEngine driven by hand, and the rate guard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/live_engine.h"
#include "engine/parameters.h"
#include "shell/parameters.h"
#include "shell/presets.h"
#include "shell/shell_engine.h"
#include "shell/state.h"

namespace sonivex::shell {
namespace {

// The fixed seed gives the same samples on each run, so both sides of a comparison can be fed
// identical input. Callers that need two channels ask for frames * channels values and treat the
// vector as planar, one whole channel after the other.
std::vector<float> noise(int frames, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(static_cast<size_t>(frames));
    for (float& x : v) x = d(gen);
    return v;
}

// Comparing the bit patterns is stricter than comparing floats: 0.0 and -0.0 count as different,
// and a NaN equals itself when its bits match.
std::vector<std::uint32_t> bits(const std::vector<float>& v) {
    std::vector<std::uint32_t> b(v.size());
    std::memcpy(b.data(), v.data(), v.size() * 4);
    return b;
}

TEST(Parameters, KeepTheirIdsAndFollowTheEnginesTable) {
    // Saved sessions refer to these numbers.
    EXPECT_EQ(kDawParameters[kIdBass].symbol, std::string("bass"));
    EXPECT_EQ(kIdBass, 0u);
    EXPECT_EQ(kIdExciter, 1u);
    EXPECT_EQ(kIdStereo, 2u);
    EXPECT_EQ(kIdVolume, 3u);
    EXPECT_EQ(kIdBypass, 4u);
    EXPECT_EQ(kIdLimit, 5u);
    // Each id is also the index of its own row, which is what lets the tests write
    // kDawParameters[kIdBass].
    for (int i = 0; i < kIdCount; ++i) EXPECT_EQ(kDawParameters[i].id, static_cast<std::uint32_t>(i));
    // The first kParameterCount rows mirror the engine's table in the same order. The limits are
    // narrowed to float before comparing, since the engine's side holds them in that precision.
    for (int i = 0; i < kParameterCount; ++i) {
        const DawParameter& p = kDawParameters[i];
        EXPECT_STREQ(p.name, kParameters[i].name);
        EXPECT_EQ(static_cast<float>(p.minimum), kParameters[i].minimum);
        EXPECT_EQ(static_cast<float>(p.maximum), kParameters[i].maximum);
        EXPECT_EQ(static_cast<float>(p.defaultValue), kParameters[i].defaultValue);
        EXPECT_FALSE(p.toggle);
    }
    EXPECT_TRUE(kDawParameters[kIdBypass].bypass);
    EXPECT_TRUE(kDawParameters[kIdLimit].toggle);
    EXPECT_FALSE(kDawParameters[kIdLimit].bypass);
}

// In mono, position and id part ways: position 2 holds kIdVolume, whose id is 3, because the
// stereo control is skipped. parameterAt goes by position and findParameter by id, and both answer
// null for what the layout lacks.
TEST(Parameters, MonoLeavesTheStereoControlOut) {
    EXPECT_EQ(parameterCount(2), 6);
    EXPECT_EQ(parameterCount(1), 5);
    std::vector<std::uint32_t> mono;
    for (int i = 0; i < parameterCount(1); ++i) mono.push_back(parameterAt(1, i)->id);
    EXPECT_EQ(mono, (std::vector<std::uint32_t>{kIdBass, kIdExciter, kIdVolume, kIdBypass, kIdLimit}));
    EXPECT_EQ(parameterAt(1, 5), nullptr);
    EXPECT_EQ(findParameter(1, kIdStereo), nullptr);
    EXPECT_EQ(findParameter(2, 6), nullptr);
}

TEST(Parameters, HostValuesAreClampedAndTogglesRounded) {
    const DawParameter& bass = kDawParameters[kIdBass];
    EXPECT_EQ(clampValue(bass, -3.0), 0.0);
    EXPECT_EQ(clampValue(bass, 7.0), 1.0);
    // An ordinary minimum and maximum comparison does not catch NaN, so it has its own result, the
    // default.
    EXPECT_EQ(clampValue(bass, std::nan("")), bass.defaultValue);
    EXPECT_EQ(clampValue(kDawParameters[kIdLimit], 0.49), 0.0);
    // The threshold itself counts as on: 0.49 gives 0 and 0.5 gives 1.
    EXPECT_EQ(clampValue(kDawParameters[kIdLimit], 0.5), 1.0);
}

// The skin path must not be empty, because the damage test overwrites its first character at
// offset 38.
State sampleState() {
    State s = defaultState();
    s.values[kParameterBass] = 0.7f;
    s.values[kParameterVolume] = 0.25f;
    s.bypass = true;
    s.limit = true;
    s.panelSize = 2;
    std::strcpy(s.skin, "/home/user/skins/blue.bmp");
    return s;
}

// Starts from a buffer of the largest size and trims it to the length writeState reports, so a
// refused write would come out as an empty vector.
std::vector<unsigned char> blob(const State& s) {
    std::vector<unsigned char> b(kStateMaxBytes);
    b.resize(writeState(s, b.data(), b.size()));
    return b;
}

// The values are compared byte for byte, but the skin only up to its terminator: what lies in the
// array behind it is not part of the state.
bool same(const State& a, const State& b) {
    return std::memcmp(a.values, b.values, sizeof a.values) == 0 && a.bypass == b.bypass &&
           a.limit == b.limit && a.panelSize == b.panelSize && std::strcmp(a.skin, b.skin) == 0;
}

TEST(State, RoundTripsEveryField) {
    const State s = sampleState();
    const std::vector<unsigned char> b = blob(s);
    ASSERT_GT(b.size(), kStateHeaderBytes);
    State back = defaultState();
    ASSERT_TRUE(readState(b.data(), b.size(), back));
    EXPECT_TRUE(same(back, s));
    // The longest path fits the largest blob.
    State longest = s;
    std::memset(longest.skin, 'x', kSkinPathCapacity - 1);
    longest.skin[kSkinPathCapacity - 1] = '\0';
    EXPECT_EQ(blob(longest).size(), kStateMaxBytes);
    // With no room at all the writer must report 0 instead of touching the null buffer.
    EXPECT_EQ(writeState(longest, nullptr, 0), 0u);
}

// Imitates a newer writer: one unknown byte at the end, a higher version at offset 4, and the
// payload length and checksum brought into line. The reader has to take the fields it knows and
// ignore the rest.
TEST(State, ALaterVersionThatAppendsIsRead) {
    std::vector<unsigned char> b = blob(sampleState());
    b.push_back(42);
    b[4] = 2;
    const std::uint32_t payload = static_cast<std::uint32_t>(b.size() - kStateHeaderBytes);
    // Only the low byte of the length is rewritten, which is enough while the payload stays below
    // 256 bytes. A much longer sample path would need the next byte as well.
    b[8] = static_cast<unsigned char>(payload);
    // Computed after the other edits, because it has to match them. The four bytes go in lowest
    // first, so 0x11223344 is stored as 44 33 22 11.
    const std::uint32_t crc = stateChecksum(b.data(), b.size());
    for (int i = 0; i < 4; ++i) b[12 + i] = static_cast<unsigned char>(crc >> (8 * i));
    State back = defaultState();
    ASSERT_TRUE(readState(b.data(), b.size(), back));
    EXPECT_TRUE(same(back, sampleState()));
}

// Damage of every kind, each refused with the target left as it was.
TEST(State, RefusesDamageAndKeepsWhatItHad) {
    const std::vector<unsigned char> good = blob(sampleState());
    std::vector<std::vector<unsigned char>> bad;
    // Every shorter length, from an empty blob to one that lacks just its last byte.
    for (size_t n = 0; n < good.size(); ++n) bad.emplace_back(good.begin(), good.begin() + n);
    // One flipped bit in each byte in turn, header and checksum included.
    for (size_t i = 0; i < good.size(); ++i) {
        std::vector<unsigned char> b = good;
        b[i] ^= 0x10;
        bad.push_back(b);
    }
    std::vector<unsigned char> longer = good;
    // Here the extra byte is not declared in the payload length, unlike in the later-version test,
    // so the blob has to be refused.
    longer.push_back(0);
    bad.push_back(longer);
    // Values that are out of range, or not numbers, with a correct checksum.
    auto resealed = [&](size_t at, std::vector<unsigned char> bytes) {
        // Each case starts again from the good blob and so has a single fault. With the checksum
        // made right again, only the check of the field itself can refuse it.
        std::vector<unsigned char> b = good;
        std::memcpy(b.data() + at, bytes.data(), bytes.size());
        const std::uint32_t crc = stateChecksum(b.data(), b.size());
        for (int i = 0; i < 4; ++i) b[12 + i] = static_cast<unsigned char>(crc >> (8 * i));
        return b;
    };
    // Floats are stored low byte first: these bytes are 0x7fc00000, a quiet NaN, and those of the
    // next case 0x40000000, which is 2.0.
    bad.push_back(resealed(16, {0x00, 0x00, 0xc0, 0x7f}));  // NaN bass
    bad.push_back(resealed(16, {0x00, 0x00, 0x00, 0x40}));  // bass 2.0
    bad.push_back(resealed(32, {2}));                       // bypass 2
    bad.push_back(resealed(34, {4}));                       // size 4
    bad.push_back(resealed(36, {0xff, 0xff}));              // a path longer than the blob
    bad.push_back(resealed(38, {0}));                       // a terminator inside the path
    bad.push_back(resealed(4, {0, 0}));                     // version 0

    // The target starts from the defaults, which differ from the sample state, so a reader that
    // copied some fields before finding the fault would be noticed.
    const State before = defaultState();
    for (size_t i = 0; i < bad.size(); ++i) {
        State s = before;
        EXPECT_FALSE(readState(bad[i].data(), bad[i].size(), s)) << "case " << i;
        EXPECT_TRUE(same(s, before)) << "case " << i;
    }
    State s = before;
    EXPECT_FALSE(readState(nullptr, 0, s));
}

// Neither engine is activated: the controls can be set, saved and restored before any sample rate
// is known.
TEST(State, TheEngineKeepsAndTakesTheControls) {
    ShellEngine e(2);
    e.setValue(kIdExciter, 0.9);
    e.setValue(kIdBypass, 1.0);
    const State s = e.state();
    EXPECT_EQ(s.values[kParameterExciter], 0.9f);
    EXPECT_TRUE(s.bypass);
    EXPECT_FALSE(s.limit);
    ShellEngine other(2);
    other.applyState(s);
    for (std::uint32_t id = 0; id < kIdCount; ++id) EXPECT_EQ(other.value(id), e.value(id)) << id;
}

TEST(Presets, SetTheFourControlsUnderTheLv2Names) {
    ShellEngine e(2);
    // The limiter is no part of a preset. It is switched on first so that the check below can show
    // the preset left it alone.
    e.setValue(kIdLimit, 1.0);
    ASSERT_TRUE(applyPreset(e, 4));
    EXPECT_STREQ(presetName(4), "techno");
    EXPECT_STREQ(presetName(1), "hiphop");
    for (int i = 0; i < kParameterCount; ++i) EXPECT_EQ(e.value(kDawParameters[i].id), kPresets[4][i]);
    EXPECT_EQ(e.value(kIdLimit), 1.0);
    EXPECT_FALSE(applyPreset(e, 5));
    EXPECT_EQ(presetName(-1), nullptr);
}

// A change at every kind of control, some at the same frame, some on a
// block boundary; frames are absolute.
struct Change {
    long frame;
    // One of the kId numbers. For the four engine controls it doubles as the engine's parameter
    // index, which byHand relies on.
    std::uint32_t id;
    double value;
};
// Must stay sorted by frame, since byHand walks the list once and cannot go back. Frame 300 has
// two changes, 1024 falls on a boundary of 512-frame blocks, and 4096 and 12288 on boundaries of
// both 512 and 4096. The limiter is switched on while bypass is active.
const std::vector<Change> kChanges = {
    {0, kIdBass, 0.8},       {300, kIdExciter, 0.1}, {300, kIdStereo, 0.9}, {1024, kIdVolume, 0.7},
    {2000, kIdBypass, 1.0},  {4096, kIdLimit, 1.0},  {9000, kIdBypass, 0.0}, {12288, kIdLimit, 0.0},
    {15000, kIdVolume, 0.3}, {17001, kIdBass, 0.1},
};

// LiveEngine by hand on the host's grid of blocks: each change made between
// two process calls, the block cut at exactly its frame.
std::vector<float> byHand(const std::vector<float>& in, int channels, int frames, int block) {
    LiveEngine live;
    EXPECT_TRUE(live.prepare(48000, channels));
    std::vector<float> out(in.size());
    std::vector<const float*> ip(channels);
    std::vector<float*> op(channels);
    long done = 0;
    // Processes the frames from done up to upTo. In the planar buffers channel c begins at c *
    // frames, so the pointers advance by done within each channel.
    auto run = [&](long upTo) {
        for (int c = 0; c < channels; ++c) {
            ip[c] = in.data() + c * frames + done;
            op[c] = out.data() + c * frames + done;
        }
        live.process(ip.data(), op.data(), static_cast<int>(upTo - done));
        done = upTo;
    };
    // Stops at the host's block ends as well as at the wanted frame. With blocks of 512, going
    // from 300 to 1024 makes two calls, 300 to 512 and 512 to 1024. When the frame is already
    // reached nothing runs, so two changes at one frame follow each other directly.
    auto runTo = [&](long frame) {
        while (done < frame) run(std::min(frame, (done / block + 1) * block));
    };
    for (const Change& c : kChanges) {
        runTo(c.frame);
        if (c.id == kIdBypass) live.setBypass(c.value > 0.5);
        else if (c.id == kIdLimit) live.setLimit(c.value > 0.5);
        else if (channels == 2 || c.id != kIdStereo) live.setParameter(static_cast<int>(c.id), static_cast<float>(c.value));
    }
    // Plays what remains after the last change, up to the end of the input.
    runTo(frames);
    return out;
}

// The parameters are the channel count and the host's block size.
class Blocks : public ::testing::TestWithParam<std::tuple<int, int>> {};

// Gives ShellEngine whole blocks with their events and expects the same bits as byHand, which cuts
// the blocks itself. In mono the stereo change is still queued here while byHand leaves it out, so
// the shell must ignore it for the two to agree.
TEST_P(Blocks, ChangesLandOnTheirFramesAsLiveEngineDrivenByHand) {
    const auto [channels, block] = GetParam();
    const int frames = 20000;
    std::vector<float> in = noise(frames * channels, 7);
    ShellEngine shell(channels);
    ASSERT_TRUE(shell.activate(48000));
    // In passthrough the engine would not be exercised, so the comparison could not test the
    // cutting.
    ASSERT_FALSE(shell.passthrough());
    std::vector<float> out(in.size());
    for (int start = 0; start < frames; start += block) {
        const int n = std::min(block, frames - start);
        // Holds more than the ten changes in the list, so no block can overflow it and the result
        // of add needs no check.
        EventQueue<16> events;
        // Events carry frames relative to their block. With blocks of 37, frame 300 belongs to the
        // block starting at 296 and becomes offset 4. The range excludes its end, so a change on a
        // boundary goes to the later block as offset 0 and is delivered once.
        for (const Change& c : kChanges)
            if (c.frame >= start && c.frame < start + n)
                events.add({static_cast<int>(c.frame - start), c.id, c.value});
        const float* ip[2];
        float* op[2];
        for (int c = 0; c < channels; ++c) {
            ip[c] = in.data() + c * frames + start;
            op[c] = out.data() + c * frames + start;
        }
        shell.process(ip, op, n, events);
    }
    EXPECT_EQ(bits(out), bits(byHand(in, channels, frames, block)));
}

// Blocks of 37 frames put the changes at uneven offsets, while blocks of 4096 gather several in
// one call: the first holds five.
INSTANTIATE_TEST_SUITE_P(Shell, Blocks,
                         ::testing::Combine(::testing::Values(1, 2), ::testing::Values(37, 512, 4096)));

TEST(Events, TheQueueKeepsFrameOrderAndSkipsNothingBelowCapacity) {
    EventQueue<4> q;
    EXPECT_TRUE(q.add({9, kIdBass, 0.1}));
    EXPECT_TRUE(q.add({2, kIdVolume, 0.2}));
    EXPECT_TRUE(q.add({9, kIdExciter, 0.3}));
    EXPECT_TRUE(q.add({0, kIdLimit, 1.0}));
    // A full queue refuses the newcomer even though its frame would sort ahead of others, and what
    // it already holds stays as it was.
    EXPECT_FALSE(q.add({1, kIdLimit, 0.0}));
    std::vector<std::uint32_t> order;
    for (int i = 0; i < q.size(); ++i) {
        ParameterEvent e;
        q.get(i, e);
        order.push_back(e.id);
    }
    // Sorted by frame, with ties in the order they were added: bass before exciter, both at frame
    // 9.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{kIdLimit, kIdVolume, kIdBass, kIdExciter}));
}

TEST(Rates, ThoseTheEngineCannotTakePassAudioThroughUntouched) {
    // One rate too high, two too low and one that is not a whole number. Activation still succeeds
    // for each, so the host gets working audio without processing.
    for (double rate : {384000.0, 1234.568, 4000.0, 44100.5}) {
        ShellEngine e(2);
        ASSERT_TRUE(e.activate(rate)) << rate;
        EXPECT_TRUE(e.passthrough()) << rate;
        EXPECT_EQ(e.latencyFrames(), 0) << rate;
        const std::vector<float> in = noise(2 * 1000, 3);
        // Filled with a value the noise cannot contain, so a sample that was never written would
        // show.
        std::vector<float> out(in.size(), 9.0f);
        const float* ip[2] = {in.data(), in.data() + 1000};
        float* op[2] = {out.data(), out.data() + 1000};
        EventQueue<2> events;
        events.add({500, kIdBass, 1.0});
        e.process(ip, op, 1000, events);
        EXPECT_EQ(bits(out), bits(in)) << rate;
        // The value is still kept, for the host and the saved state.
        EXPECT_EQ(e.value(kIdBass), 1.0);
    }
    for (double rate : {8000.0, 44100.0, 192000.0}) {
        ShellEngine e(1);
        ASSERT_TRUE(e.activate(rate));
        EXPECT_FALSE(e.passthrough()) << rate;
        EXPECT_EQ(e.latencyFrames(), kPipelineLatencyFrames);
    }
}

// A reset as after a seek: what follows is what a fresh engine with the same
// controls makes, whether the spare engine took over (twice, readied between)
// or, with no spare ready, the engine was reset in place.
TEST(Reset, StartsOverAsAFreshEngineWithTheSameControls) {
    const std::vector<float> before = noise(2 * 3000, 1), after = noise(2 * 3000, 2);
    // Plays one planar stereo buffer as a single block without events; the right channel starts
    // halfway through.
    auto play = [](ShellEngine& e, const std::vector<float>& in) {
        std::vector<float> out(in.size());
        const float* ip[2] = {in.data(), in.data() + in.size() / 2};
        float* op[2] = {out.data(), out.data() + out.size() / 2};
        e.process(ip, op, static_cast<int>(in.size() / 2));
        return out;
    };
    ShellEngine fresh(2);
    ASSERT_TRUE(fresh.activate(44100));
    fresh.setValue(kIdBass, 0.8);
    const std::vector<float> want = play(fresh, after);

    ShellEngine e(2);
    ASSERT_TRUE(e.activate(44100));
    EXPECT_TRUE(e.spareReady());
    // Readied after the first reset only: the third finds no spare.
    int round = 0;
    // The first reset uses the spare made by activate, the second the one readied at the end of
    // round one. Nothing is readied after round two, so the third returns false, yet the sound
    // must be the same.
    for (bool spare : {true, true, false}) {
        e.setValue(kIdBass, 0.2);
        play(e, before);
        // Set just before the reset and after the spare was made, so the engine that takes over
        // must receive the current value, not the one from when it was readied.
        e.setValue(kIdBass, 0.8);
        EXPECT_EQ(e.reset(), spare);
        EXPECT_FALSE(e.spareReady());
        EXPECT_EQ(bits(play(e, after)), bits(want));
        if (++round == 1) e.refreshSpare();
    }
}

TEST(Silence, IsZeroInEveryChannel) {
    // Negative zero counts as silence too, although its bits differ from those of zero.
    std::vector<float> a(64, 0.0f), b(64, -0.0f);
    const float* both[2] = {a.data(), b.data()};
    EXPECT_TRUE(silent(both, 2, 64));
    // Only the last frame of the second channel is touched, and by a tiny amount: the scan must
    // reach the end and apply no threshold.
    b[63] = 1e-30f;
    EXPECT_FALSE(silent(both, 2, 64));
    EXPECT_TRUE(silent(both, 1, 64));
}

}  // namespace
}  // namespace sonivex::shell
