// lv2apply, the stock lilv host for files, against the renderer.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>

#include "engine/engine.h"
#include "engine/parameters.h"
#include "engine/presets.h"
#include "tests/lv2/lv2_host.h"
#include "tests/common/tool_test_util.h"

namespace sonivex::lv2test {
namespace {

using tooltest::Bytes;
using tooltest::TempDir;

// The shortest decimal that reads back as the same float, so the value handed over on the command
// line loses nothing; to_chars also ignores the locale, which could otherwise turn the point into
// a comma.
std::string text(float v) {
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

struct ApplyCase {
    const char* name;
    int channels;
    int preset;        // -1: lv2apply gets no control values, the ports keep their defaults
    bool enabled = true;
};

// gtest finds this by argument-dependent lookup; without it a failing case would be shown as the
// raw bytes of the struct.
void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }

class Lv2Apply : public ::testing::TestWithParam<ApplyCase> {};

// Both programs process the same input file with matching settings, and their output samples must
// then agree byte for byte.
TEST_P(Lv2Apply, RendersWhatTheRendererRenders) {
    const ApplyCase& c = GetParam();
    TempDir dir;
    const int frames = 20000;
    tooltest::writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 32, c.channels, 44100,
                            tooltest::musicPcm(32, c.channels, frames, 29));

    std::vector<std::string> apply = {"-i", dir.file("in.wav"), "-o", dir.file("lv2.wav")};
    std::vector<std::string> render = {"--quiet", "--bits", "32", "--player-stream"};
    if (c.preset >= 0) {
        render.insert(render.end(), {"--preset", kPresetNames[c.preset]});
        for (int p = 0; p < kParameterCount; ++p) {
            // The mono plug-in is given no value for this parameter, though the renderer still
            // gets the whole preset by name.
            if (c.channels == 1 && p == kParameterStereo) continue;
            apply.insert(apply.end(), {"-c", kParameters[p].symbol,
                                       text(kPresets[c.preset][p])});
        }
    }
    if (!c.enabled) {
        apply.insert(apply.end(), {"-c", "enabled", "0"});
        render.push_back("--bypass");
    }
    apply.push_back(c.channels == 2 ? kStereoUri : kMonoUri);
    render.insert(render.end(), {dir.file("in.wav"), dir.file("ref.wav")});

    // Set before the run so that the child process inherits it; the 1 replaces a value already in
    // the environment, so lilv searches this path alone.
    setenv("LV2_PATH", SONIVEX_LV2_PATH, 1);
    const auto a = tooltest::run(SONIVEX_LV2APPLY, apply);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    const auto r = tooltest::run(SONIVEX_RENDER_PATH, render);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const auto got = tooltest::readHostFile(dir.file("lv2.wav"), 32);
    EXPECT_EQ(got.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(got.info.channels, c.channels);
    EXPECT_EQ(got.info.frames, frames);
    Bytes expected = tooltest::readHostFile(dir.file("ref.wav"), 32).pcm;
    if (!c.enabled) {
        // The renderer's bypass has no latency; the plug-in's keeps the
        // reported 1024 frames so that a host's compensation stays right.
        const size_t shift = static_cast<size_t>(kPipelineLatencyFrames * c.channels * 4);
        // Zero bytes are 0.0f samples. With 1024 frames, stereo shifts by 1024 * 2 * 4 = 8192
        // bytes and mono by 4096; the resize below then cuts the same amount off the end.
        expected.insert(expected.begin(), shift, 0);
    }
    // The player's stream goes on past the input; lv2apply's file is as long as its input.
    expected.resize(static_cast<size_t>(frames * c.channels * 4));
    EXPECT_TRUE(got.pcm == expected);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, Lv2Apply,
    ::testing::Values(ApplyCase{"stereo_defaults", 2, -1}, ApplyCase{"stereo_techno", 2, 4},
                      ApplyCase{"mono_defaults", 1, -1}, ApplyCase{"mono_techno", 1, 4},
                      ApplyCase{"stereo_disabled", 2, 4, false},
                      ApplyCase{"mono_disabled", 1, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonivex::lv2test
