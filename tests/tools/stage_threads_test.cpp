// The renderer's three stage threads against the engine's own block loop:
// the same bytes for every layout, host block size and rate, run after run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/presets.h"
#include "tests/common/tool_test_util.h"
#include "tools/render/stage_threads.h"

namespace sonivex::tooltest {
namespace {

// Plays the same generated music through two engines with equal settings, one driven block by
// block with process, the other through StageThreads in longer runs, and requires equal bytes.
// Each ThreadCase fixes one sample format, rate, block size and rate-matching choice, and the
// parameterised test runs once for each. A separate test checks which formats and states
// prepareDirect accepts.
struct ThreadCase {
    const char* name;
    int bits, channels, rate, block;
    bool matchRate;
};

class StageThreadsCase : public ::testing::TestWithParam<ThreadCase> {};

// Each call builds a fresh engine, so the serial pass leaves no state behind for the threaded one.
std::unique_ptr<Engine> engineFor(const ThreadCase& c) {
    auto engine = std::make_unique<Engine>();
    for (int i = 0; i < kParameterCount; ++i) engine->setParameter(i, kPresets[4][i]);
    engine->setMatchRate(c.matchRate);
    return engine;
}

TEST_P(StageThreadsCase, GiveTheEnginesOwnBytes) {
    const ThreadCase& c = GetParam();
    constexpr int kRun = 9000;  // runs that end inside a host block and a chunk
    const Bytes input = musicPcm(c.bits, c.channels, 3 * kRun + 123, 7);
    const size_t frameBytes = static_cast<size_t>(c.bits / 8 * c.channels);
    const int frames = static_cast<int>(input.size() / frameBytes);

    Bytes want = input;
    auto serial = engineFor(c);
    // The last block may be short: 27123 frames in blocks of 576 leave 51 after 47 whole ones.
    for (int at = 0; at < frames; at += c.block)
        serial->process(want.data() + at * frameBytes, std::min(c.block, frames - at), c.bits, c.channels, c.rate);

    Bytes got = input;
    auto threaded = engineFor(c);
    // Asserted, so that no stages are built on an engine that refused the format.
    ASSERT_TRUE(threaded->prepareDirect(c.bits, c.channels, c.rate));
    {
        render::StageThreads stages(*threaded, c.bits, c.channels, c.rate, kRun);
        // Runs of whole blocks, handed over as the renderer does: each comes
        // back finished, in order, when the next one has been handed over.
        const int run = std::max(c.block, kRun / c.block * c.block);
        // Both lists hold pointers into got, which must not be resized while the stages work on
        // it.
        std::vector<unsigned char*> handed, back;
        for (int at = 0; at < frames; at += run) {
            unsigned char* pcm = got.data() + at * frameBytes;
            handed.push_back(pcm);
            // The pointer also serves as the tag that comes back, one call late; the first call
            // returns null.
            if (void* finished = stages.handOver(pcm, std::min(run, frames - at), c.block, pcm))
                back.push_back(static_cast<unsigned char*>(finished));
        }
        // No later hand-over returns the last run, so finish does; a second finish has nothing
        // left.
        back.push_back(static_cast<unsigned char*>(stages.finish()));
        EXPECT_EQ(stages.finish(), nullptr);
        EXPECT_EQ(back, handed);
    }
    EXPECT_EQ(got, want);
    // Equality alone would also pass if both paths left the input untouched.
    EXPECT_NE(got, input);
}

// The names become test name suffixes, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, StageThreadsCase,
    ::testing::Values(ThreadCase{"stereo16_576", 16, 2, 44100, 576, false},
                      ThreadCase{"stereo16_block1", 16, 2, 44100, 1, false},
                      ThreadCase{"stereo16_block1000", 16, 2, 44100, 1000, false},
                      ThreadCase{"mono8_576", 8, 1, 44100, 576, false},
                      ThreadCase{"stereo32_block7", 32, 2, 44100, 7, false},
                      ThreadCase{"mono32_block9000", 32, 1, 44100, 9000, false},
                      ThreadCase{"stereo16_48k_tuned", 16, 2, 48000, 576, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StageThreads, OnlyFormatsTheStagesTakeGoDirect) {
    auto engine = std::make_unique<Engine>();
    EXPECT_TRUE(engine->prepareDirect(16, 2, 44100));
    EXPECT_FALSE(engine->prepareDirect(24, 2, 44100));
    EXPECT_FALSE(engine->prepareDirect(16, 6, 44100));
    // The format accepted above is now refused, so bypass alone decides.
    engine->setBypass(true);
    EXPECT_FALSE(engine->prepareDirect(16, 2, 44100));
}

}  // namespace
}  // namespace sonivex::tooltest
