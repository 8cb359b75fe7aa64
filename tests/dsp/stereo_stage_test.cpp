/*
 * Feeds float frames to the stereo stage and pins down what it writes: plain scaling, the delayed
 * copy that widens a stereo pair, the clip indicator with its counters, and float output with and
 * without the clamp. The 16-bit tests share one helper that hands the samples over in chunks, so
 * the state of a stage carries on from chunk to chunk and from call to call. The indicator's hold
 * tests rely on this: they light it in one call and count frames in the next. Comparisons of two
 * settings or histories use separate stages, so neither side inherits state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/clip_indicator.h"
#include "engine/stereo_stage.h"
#include "stage_test_util.h"

using namespace sonivex;
using namespace sonivex::test;

namespace {

// Runs the stage over floats and returns the 16-bit PCM it wrote.
std::vector<int16_t> encode16(StereoStage& stage, const std::vector<float>& in, int channels,
                              int chunk = 576, int rate = 44100) {
    // The stage takes a pointer it may write through, so it works on a copy and the input stays
    // intact for the comparisons afterwards.
    std::vector<float> buffer(in);
    // The filler 0x5555 (21845) makes a sample the stage did not write stand out, where a zero
    // would pass for silence.
    std::vector<int16_t> pcm(in.size(), 0x5555);
    const int frames = static_cast<int>(in.size()) / channels;
    for (int start = 0; start < frames; start += chunk) {
        const int n = std::min(chunk, frames - start);
        // The length is in bytes: 576 stereo frames are 1152 samples, so 2304 bytes.
        stage.process(reinterpret_cast<unsigned char*>(pcm.data() + start * channels), n * channels * 2,
                      16, channels, rate, buffer.data() + start * channels);
    }
    return pcm;
}

class StereoStageTest : public ::testing::Test {
protected:
    std::unique_ptr<StereoStage> stage = std::make_unique<StereoStage>();
};

}  // namespace

TEST_F(StereoStageTest, AFreshStagePassesAtUnityAndWidensFromAlmostTenMillisecondsOn) {
    // An impulse on identical channels: at once, the input itself in both;
    // its widening copy first 9.9 ms (436.59 frames at 44.1 kHz) later,
    // added to the left and taken from the right.
    std::vector<float> in(2 * 1000);
    in[0] = in[1] = 0.5f;
    const auto out = encode16(*stage, in, 2);
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[1], 16384);
    for (int i = 1; i < 436; ++i) {
        ASSERT_EQ(out[2 * i], 0) << i;
        ASSERT_EQ(out[2 * i + 1], 0) << i;
    }
    // The delay of 436.59 frames falls between two whole frames, so the impulse must show in both
    // 436 and 437. The two channels cancel to within the one step that cutting to integers can
    // cost.
    for (int i = 436; i <= 437; ++i) {
        EXPECT_GT(out[2 * i], 1000) << i;
        EXPECT_NEAR(out[2 * i] + out[2 * i + 1], 0, 1) << i;
    }
}

TEST_F(StereoStageTest, SettersMapTheSliders) {
    // The gain is not the slider value itself: 0.25 gives 0.5 here, and 0.5 gives unity in the
    // next test.
    stage->setVolume(0.25f);
    EXPECT_EQ(stage->gainLeft(), 0.5f);
    EXPECT_EQ(stage->gainRight(), 0.5f);
    stage->setAmount(0.3f);
    EXPECT_EQ(stage->amount(), 0.3f);
    EXPECT_EQ(stage->amountTarget(), 0.3f);
}

TEST_F(StereoStageTest, WithoutAmountTheOutputIsTheScaledInput) {
    stage->setAmount(0.0f);
    stage->setVolume(0.5f);
    std::vector<float> in(2 * 3000);
    // The values run from -1000 to 1000 in whole steps of 1/32768, which a float holds exactly, so
    // the comparison below can demand equality.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>((static_cast<int>(i * 37 % 2001) - 1000) / 32768.0);
    const auto out = encode16(*stage, in, 2);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], static_cast<int16_t>(in[i] * 32768)) << i;
}

TEST_F(StereoStageTest, IdenticalChannelsAreWidenedOnceTheRingHasFilled) {
    std::vector<float> in(2 * 3000);
    for (int i = 0; i < 3000; ++i) in[2 * i] = in[2 * i + 1] = static_cast<float>(sine(i, 300, 0.3));
    const auto out = encode16(*stage, in, 2);
    int differing = 0;
    for (int i = 0; i < 3000; ++i) {
        if (i < 436) {
            ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
        } else if (out[2 * i] != out[2 * i + 1]) {
            ++differing;
            // Symmetric around the input: left = in + a y, right = in - a y.
            ASSERT_NEAR(out[2 * i] + out[2 * i + 1], 2 * in[2 * i] * 32768, 2.5) << i;
        }
    }
    // 2564 frames follow the first 436. Symmetry is checked just where the channels differ, so
    // without this count a stage that never widened would pass.
    EXPECT_GT(differing, 2000);
}

TEST_F(StereoStageTest, DirectCurrentLeavesNoLastingWidening) {
    // Two seconds at 44.1 kHz give the filter time to settle on the constant level.
    std::vector<float> in(2 * 88200);
    for (int i = 0; i < 88200; ++i) {
        in[2 * i] = 0.4f;
        in[2 * i + 1] = 0.2f;
    }
    const auto out = encode16(*stage, in, 2);
    // 0.4 and 0.2 scale to 13107.2 and 6553.6 and are cut to 13107 and 6553, so what is left of
    // the widening must be smaller than one step.
    EXPECT_EQ(out[out.size() - 2], static_cast<int16_t>(0.4f * 32768));
    EXPECT_EQ(out[out.size() - 1], static_cast<int16_t>(0.2f * 32768));
}

TEST_F(StereoStageTest, MonoIsOnlyScaled) {
    stage->setVolume(0.25f);
    std::vector<float> in(5000);
    for (int i = 0; i < 5000; ++i) in[i] = static_cast<float>(sine(i, 200, 0.8));
    const auto out = encode16(*stage, in, 1);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(out[i], static_cast<int16_t>(static_cast<float>(0.5 * in[i]) * 32768.0f)) << i;
    // The ring and filter did not move: stereo afterwards starts from silence.
    auto fresh = std::make_unique<StereoStage>();
    // The same volume on both stages leaves their history as the one thing that could make the
    // outputs differ.
    fresh->setVolume(0.25f);
    // 1000 frames outlast the delay, so mono samples left in the ring would come out in this run.
    std::vector<float> stereo(2 * 1000, 0.25f);
    EXPECT_EQ(encode16(*stage, stereo, 2), encode16(*fresh, stereo, 2));
}

TEST_F(StereoStageTest, FifthCountedClipLightsTheIndicator) {
    stage->setAmount(0.0f);
    // Only positive overflows on the left count. The second case has a silent frame after its
    // first clip and still lights, so the five need not be consecutive.
    struct Case {
        const char* what;
        std::vector<float> frames;  // stereo pairs
        bool lit;
    } cases[] = {
        {"four left overflows", {1.5f, 0, 1.5f, 0, 1.5f, 0, 1.5f, 0}, false},
        {"five left overflows", {1.5f, 0, 0, 0, 1.5f, 0, 1.5f, 0, 1.5f, 0, 1.5f, 0}, true},
        {"right overflows", {0, 1.5f, 0, 1.5f, 0, 1.5f, 0, 1.5f, 0, 1.5f, 0, 1.5f}, false},
        {"bottom overflows", {-1.5f, 0, -1.5f, 0, -1.5f, 0, -1.5f, 0, -1.5f, 0, -1.5f, 0}, false},
    };
    for (Case& c : cases) {
        auto s = std::make_unique<StereoStage>();
        s->setAmount(0.0f);
        encode16(*s, c.frames, 2);
        EXPECT_EQ(s->clipIndicator().clipIndicatorLit.load(), c.lit) << c.what;
        EXPECT_EQ(s->clipIndicator().request.load(), c.lit ? kIndicatorLit : kIndicatorNoRequest) << c.what;
        // The fifth clip puts the count back to zero. Of the unlit cases the one starting with 'f'
        // keeps its 4, and the right and bottom cases never counted.
        EXPECT_EQ(s->clipCount(), c.lit ? 0 : static_cast<int>(c.what[0] == 'f' ? 4 : 0)) << c.what;
    }
}

TEST_F(StereoStageTest, IndicatorClearsAfter4000FurtherFrames) {
    std::vector<float> clips(5, 1.5f);
    encode16(*stage, clips, 1);
    ASSERT_TRUE(stage->clipIndicator().clipIndicatorLit);
    // Clearing the request here means the dark request checked at the end can only come from the
    // stage switching the indicator off.
    stage->clipIndicator().request = kIndicatorNoRequest;
    // The frame that lit it counts too.
    encode16(*stage, std::vector<float>(3999, 0.0f), 1);
    // One lighting frame and 3999 silent ones make 4000, and the indicator is still lit; it takes
    // the next frame to clear it.
    EXPECT_TRUE(stage->clipIndicator().clipIndicatorLit);
    EXPECT_EQ(stage->holdCount(), 4000);
    encode16(*stage, std::vector<float>(1, 0.0f), 1);
    EXPECT_FALSE(stage->clipIndicator().clipIndicatorLit);
    EXPECT_EQ(stage->clipIndicator().request.load(), kIndicatorDark);
    EXPECT_EQ(stage->holdCount(), 0);
}

TEST_F(StereoStageTest, FurtherFifthClipRestartsTheHold) {
    encode16(*stage, std::vector<float>(5, 1.5f), 1);
    encode16(*stage, std::vector<float>(3000, 0.0f), 1);
    encode16(*stage, std::vector<float>(5, 1.5f), 1);
    // Had the hold run on from the first lighting, it would be far past 4000 by now (1 + 3000 + 5
    // + 3990). Restarted at the second fifth clip, it stands at 3991.
    encode16(*stage, std::vector<float>(3990, 0.0f), 1);
    EXPECT_TRUE(stage->clipIndicator().clipIndicatorLit);
}

TEST_F(StereoStageTest, ResetClipStateClearsFlagAndCounters) {
    encode16(*stage, std::vector<float>(5, 1.5f), 1);
    // The first five clips left the count at zero, so these two give the reset a count to clear.
    encode16(*stage, std::vector<float>(2, 1.5f), 1);
    ASSERT_TRUE(stage->clipIndicator().clipIndicatorLit);
    stage->clipIndicator().request = kIndicatorNoRequest;
    stage->resetClipState();
    EXPECT_FALSE(stage->clipIndicator().clipIndicatorLit);
    EXPECT_EQ(stage->clipCount(), 0);
    EXPECT_EQ(stage->holdCount(), 0);
    // The control is the controller's business, not the stage's.
    EXPECT_EQ(stage->clipIndicator().request.load(), kIndicatorNoRequest);
}

TEST_F(StereoStageTest, OtherSampleRatesChangeNothing) {
    std::vector<float> in(2 * 4000);
    for (int i = 0; i < 4000; ++i) {
        in[2 * i] = static_cast<float>(sine(i, 500, 0.5));
        in[2 * i + 1] = static_cast<float>(sine(i, 700, 0.5));
    }
    auto at48k = std::make_unique<StereoStage>();
    EXPECT_EQ(encode16(*at48k, in, 2, 576, 48000), encode16(*stage, in, 2, 576, 44100));
    // The delay is fixed in frames and not in time: at 48 kHz the same 436.59 frames last about
    // 9.1 ms.
    EXPECT_FLOAT_EQ(at48k->delayCurrent(), 436.59f);
    EXPECT_EQ(at48k->sampleRate(), 48000);
}

TEST_F(StereoStageTest, AmountSetBetweenCallsTakesEffectAtOnce) {
    stage->setAmount(0.2f);
    std::vector<float> in(2 * 100, 0.1f);
    encode16(*stage, in, 2);
    EXPECT_FLOAT_EQ(stage->amount(), 0.2f);
}

// With the float clamp off, a loud stream leaves as computed: bit for bit
// the clamped output wherever that stayed under full scale, past it (on the
// same side) wherever it was clamped, nothing counted as a clip, and the
// paired loop gives the scalar one's bits.
TEST(StereoStageFloatClamp, OffKeepsWhatWentPastFullScale) {
    std::vector<float> in(2 * 44100);
    // Left carries 90 Hz and right 130 Hz, so the channels go past full scale at different
    // moments.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(sine(static_cast<int>(i / 2), 90 + 40 * (i % 2), 0.9));
    // A new stage and a new copy of the input for each run, so that the clamp setting and the
    // choice of loop are the only differences.
    const auto run = [&](bool clamp, bool portable) {
        auto stage = std::make_unique<StereoStage>();
        stage->setVolume(0.8f);
        stage->setFloatClamp(clamp);
        std::vector<float> buffer(in), out(in.size());
        for (size_t at = 0; at < in.size(); at += 2 * 500) {
            const int n = static_cast<int>(std::min<size_t>(2 * 500, in.size() - at));
            auto* pcm = reinterpret_cast<unsigned char*>(out.data() + at);
            if (portable) stage->processPortable(pcm, n * 4, 32, 2, 44100, buffer.data() + at);
            else stage->process(pcm, n * 4, 32, 2, 44100, buffer.data() + at);
        }
        return std::pair{out, stage->clipIndicator().clipIndicatorLit.load()};
    };
    const auto [clamped, litClamped] = run(true, false);
    const auto [free, litFree] = run(false, false);
    const auto [freePortable, litPortable] = run(false, true);
    int over = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        if (std::fabs(clamped[i]) < 1.0f) {
            ASSERT_EQ(std::memcmp(&clamped[i], &free[i], sizeof(float)), 0) << i;
        } else {
            // A product of at least 1 needs equal signs, so this checks the side as well as the
            // size.
            ASSERT_GE(free[i] * clamped[i], 1.0f) << i;
            over += std::fabs(free[i]) > 1.0f;
        }
    }
    // Makes sure the loop above really met clamped samples and did not just compare quiet ones.
    EXPECT_GT(over, 1000);
    EXPECT_TRUE(litClamped);
    EXPECT_FALSE(litFree);
    // Comparing bytes is stricter than comparing floats: it also tells 0.0 from -0.0.
    EXPECT_EQ(std::memcmp(free.data(), freePortable.data(), free.size() * sizeof(float)), 0);
    EXPECT_FALSE(litPortable);
}
