// sonivex-democlip: the clip the README's first command renders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/common/tool_test_util.h"

namespace sonivex::tooltest {
namespace {

// Runs the clip generator as a separate process in a fresh temporary folder and judges it by exit
// code, error text and the files it leaves. Good runs are read back as 16-bit PCM and checked for
// format, length, level and repeatability, and one clip goes on through the renderer. Bad
// arguments come from a table of cases that all share one test body.
const std::string kDemoclip = SONIVEX_DEMOCLIP_PATH;
const std::string kRender = SONIVEX_RENDER_PATH;

// The byte count must be even: the vector holds half as many samples as there are bytes, and the
// copy writes every byte.
std::vector<int16_t> samples(const Bytes& pcm) {
    std::vector<int16_t> s(pcm.size() / 2);
    std::memcpy(s.data(), pcm.data(), pcm.size());
    return s;
}

// For amplitude ratios, not powers: 0.25 gives about -12.04. Zero gives minus infinity, which
// fails the lower bounds below.
double dB(double linear) { return 20.0 * std::log10(linear); }

TEST(Democlip, WritesATwelveSecondStereoGrooveAtMinusThreeDecibels) {
    TempDir dir;
    const RunResult r = run(kDemoclip, {dir.file("demo.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const HostFile clip = readHostFile(dir.file("demo.wav"), 16);
    EXPECT_EQ(clip.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(clip.info.channels, 2);
    EXPECT_EQ(clip.info.samplerate, 44100);
    EXPECT_EQ(clip.info.frames, 12 * 44100);

    const std::vector<int16_t> s = samples(clip.pcm);
    int peak = 0;
    double sumSquares = 0, side = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Taken as int because the magnitude of -32768 does not fit in 16 bits.
        peak = std::max(peak, std::abs(static_cast<int>(s[i])));
        sumSquares += static_cast<double>(s[i]) * s[i];
        // Samples interleave left and right, so an even index is a left sample and the next one
        // its right partner.
        if (i % 2 == 0) side += std::abs(static_cast<double>(s[i]) - s[i + 1]);
    }
    EXPECT_NEAR(dB(peak / 32768.0), -12.0, 0.1);
    // Music, not a test tone at the peak: a sensible loudness, and the two
    // channels differ (panned hats and chords).
    const double rms = std::sqrt(sumSquares / static_cast<double>(s.size())) / 32768.0;
    EXPECT_GT(dB(rms), -25.0);
    EXPECT_LT(dB(rms), -10.0);
    EXPECT_GT(side, 0.0);

    // Every run gives the same file.
    ASSERT_EQ(run(kDemoclip, {dir.file("again.wav")}).exitCode, 0);
    // Compares whole files, so the header has to repeat as well as the samples.
    EXPECT_EQ(readBytes(dir.file("again.wav")), readBytes(dir.file("demo.wav")));
}

TEST(Democlip, SecondsSetsTheLength) {
    TempDir dir;
    ASSERT_EQ(run(kDemoclip, {dir.file("short.wav"), "--seconds", "2.5"}).exitCode, 0);
    // 2.5 s at 44100 frames a second is 110250 frames.
    EXPECT_EQ(readHostFile(dir.file("short.wav"), 16).info.frames, 110250);
}

TEST(Democlip, RendersThroughTheDefaultPreset) {
    TempDir dir;
    ASSERT_EQ(run(kDemoclip, {dir.file("demo.wav"), "--seconds", "3"}).exitCode, 0);
    const RunResult r = run(kRender, {dir.file("demo.wav"), dir.file("demo-sonivex.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const HostFile in = readHostFile(dir.file("demo.wav"), 16);
    const HostFile out = readHostFile(dir.file("demo-sonivex.wav"), 16);
    EXPECT_EQ(out.info.frames, in.info.frames);
    EXPECT_NE(out.pcm, in.pcm);
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;  // "@out" is a name in the test folder
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of
    // its raw bytes.
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class DemoclipRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DemoclipRefuses, BadArgumentsWithOneLine) {
    TempDir dir;
    std::vector<std::string> args;
    // The case table is built before any test folder exists, so the real path can only be put in
    // here.
    for (const auto& a : GetParam().args) args.push_back(a == "@out" ? dir.file("demo.wav") : a);
    const RunResult r = run(kDemoclip, args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(r.err.rfind("sonivex-democlip: error: ", 0), 0u) << r.err;
    EXPECT_TRUE(dir.entries().empty());
}

// "nan" is its own case because it parses as a number yet compares false with any limit. The names
// become part of the test names, so they keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemoclipRefuses,
    ::testing::Values(RefusalCase{"no_output", {}},
                      RefusalCase{"zero_seconds", {"@out", "--seconds", "0"}},
                      RefusalCase{"negative_seconds", {"@out", "--seconds", "-1"}},
                      RefusalCase{"nan_seconds", {"@out", "--seconds", "nan"}},
                      RefusalCase{"too_long", {"@out", "--seconds", "1000"}},
                      RefusalCase{"not_a_number", {"@out", "--seconds", "long"}},
                      RefusalCase{"folder_missing", {"/nonexistent-folder/demo.wav"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonivex::tooltest
