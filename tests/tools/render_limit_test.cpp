// sonivex-render --limit: the output limiter on a real file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/common/tool_test_util.h"

namespace sonivex::tooltest {
namespace {

// Drives the renderer as a child process on generated files and compares renders made with --limit
// to renders made without it. The first test takes one loud and one quiet float file through two
// presets; the second takes loud music through several sample formats and channel counts. Both
// read the written output back and bring it to a common scale where full scale is 1.0, so peaks,
// rounding and gains can be compared across formats. The unlimited render acts as the control: it
// has to reach full scale, or the limited one would prove nothing.
const std::string kRender = SONIVEX_RENDER_PATH;

// Copies with memcpy because a byte buffer promises no float alignment; bytes beyond the last
// whole group of four are dropped by the division.
std::vector<float> floats(const Bytes& b) {
    std::vector<float> v(b.size() / 4);
    std::memcpy(v.data(), b.data(), v.size() * 4);
    return v;
}

// Does not clamp, so a gain of 3 gives samples beyond full scale, which a float WAV can carry. The
// input must be 32-bit float with a size that is a multiple of four, since the copy back takes
// that many bytes from the floats.
Bytes scaled(const Bytes& pcm, float gain) {
    std::vector<float> v = floats(pcm);
    for (float& x : v) x *= gain;
    Bytes out(pcm.size());
    std::memcpy(out.data(), v.data(), out.size());
    return out;
}

// A loud file comes out with no sample above -0.3 dBFS (without --limit the
// same file clamps at full scale); a quiet one comes out byte for byte as
// without --limit (both lined up with the input; the limiter's look-ahead is
// taken off with the pipeline's latency).
TEST(RenderLimit, HoldsTheCeilingAndLeavesQuietFilesAlone) {
    // -0.3 dB as a factor: 10^(-0.015), about 0.966.
    const float ceiling = std::pow(10.0f, -0.3f / 20);
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        TempDir dir;
        const Bytes music = musicPcm(32, channels, 30000, 41);
        writeHostFile(dir.file("loud.wav"), SF_FORMAT_WAV, 32, channels, 44100, scaled(music, 3.0f));
        writeHostFile(dir.file("quiet.wav"), SF_FORMAT_WAV, 32, channels, 44100, scaled(music, 0.1f));
        for (const char* preset : {"classical", "techno"}) {
            SCOPED_TRACE(preset);
            ASSERT_EQ(run(kRender, {"--bits", "32", "--preset", preset, "--volume", "0.8", dir.file("loud.wav"),
                                    dir.file("plain.raw")})
                          .exitCode,
                      0);
            ASSERT_EQ(run(kRender, {"--bits", "32", "--limit", "--preset", preset, "--volume", "0.8",
                                    dir.file("loud.wav"), dir.file("limited.raw")})
                          .exitCode,
                      0);
            float plainPeak = 0, limitedPeak = 0;
            for (float x : floats(readBytes(dir.file("plain.raw")))) plainPeak = std::max(plainPeak, std::fabs(x));
            for (float x : floats(readBytes(dir.file("limited.raw")))) limitedPeak = std::max(limitedPeak, std::fabs(x));
            // Exactly 1.0 shows that the unlimited render hit the clamp, so the limiter had
            // something to hold back.
            EXPECT_EQ(plainPeak, 1.0f);
            EXPECT_LE(limitedPeak, ceiling);
            // A lower bound too, as silence or a much too low gain would also stay under the
            // ceiling.
            EXPECT_GT(limitedPeak, 0.9f);

            ASSERT_EQ(run(kRender, {"--bits", "32", "--preset", preset, dir.file("quiet.wav"),
                                    dir.file("q-plain.raw")})
                          .exitCode,
                      0);
            ASSERT_EQ(run(kRender, {"--bits", "32", "--limit", "--preset", preset, dir.file("quiet.wav"),
                                    dir.file("q-limited.raw")})
                          .exitCode,
                      0);
            const Bytes a = readBytes(dir.file("q-plain.raw")), b = readBytes(dir.file("q-limited.raw"));
            float peak = 0;
            for (float x : floats(a)) peak = std::max(peak, std::fabs(x));
            // The byte comparison below holds just for a file the limiter has no reason to touch,
            // so this is checked first.
            ASSERT_LT(peak, ceiling);
            EXPECT_EQ(a.size(), music.size());
            EXPECT_TRUE(a == b);
        }
    }
}

// The index counts samples across the channels, not frames. Integers are divided by the size of
// the negative full scale, so 16-bit -32768 gives -1.0 and 32767 gives a value one step below 1.0.
double sampleValue(const Bytes& pcm, int bits, size_t i) {
    switch (bits) {
        case 8: return (pcm[i] - 128) / 128.0;
        case 16: {
            int16_t s;
            std::memcpy(&s, pcm.data() + 2 * i, 2);
            return s / 32768.0;
        }
        case 24: {
            // The three little-endian bytes go into the top of a 32-bit word, and the shift back
            // by 8 then carries the sign down: FF FF FF becomes FFFFFF00 and then -1.
            const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(pcm[3 * i]) << 8 |
                                                   static_cast<uint32_t>(pcm[3 * i + 1]) << 16 |
                                                   static_cast<uint32_t>(pcm[3 * i + 2]) << 24) >>
                              8;
            return s / 8388608.0;
        }
        default: {
            float f;
            std::memcpy(&f, pcm.data() + 4 * i, 4);
            return f;
        }
    }
}

// Loses nothing for 8, 16 and 24 bits, since a float's significand holds 24 bits; the float render
// therefore starts from the same values as the integer one.
Bytes asFloats(const Bytes& pcm, int bits) {
    const size_t n = pcm.size() / static_cast<size_t>(bits / 8);
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(sampleValue(pcm, bits, i));
    Bytes out(n * 4);
    std::memcpy(out.data(), v.data(), out.size());
    return out;
}

// --limit at every host format and channel count: the same limited float
// path, rounded to the format at the end; the ceiling held where the plain
// render clips at full scale; every channel taken down by the same gain.
struct FormatCase {
    int bits;
    int channels;
};

class LimitFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LimitFormats, HoldTheCeilingWithOneGainForAllChannels) {
    const FormatCase& c = GetParam();
    const double ceiling = std::pow(10.0, -0.3 / 20);
    TempDir dir;
    const int frames = 20000;
    // Loud music, and on the channels past the pair a louder burst of its
    // own in the middle, which the pair must give way to as well.
    Bytes music = musicPcm(c.bits, c.channels, frames, 43);
    const size_t width = static_cast<size_t>(c.bits / 8);
    // The inner loop runs for the cases with more than two channels, which are 16-bit or float, so
    // no other width is written here. A peak of 0.99 lies above the ceiling of about 0.966.
    for (int f = 8000; f < 9000; ++f)
        for (int ch = 2; ch < c.channels; ++ch) {
            const double v = 0.99 * std::sin(2 * M_PI * 200.0 * f / 44100);
            unsigned char* p = music.data() + (static_cast<size_t>(f) * c.channels + ch) * width;
            if (c.bits == 16) {
                const int16_t s = static_cast<int16_t>(std::lround(v * 32767));
                std::memcpy(p, &s, 2);
            } else if (c.bits == 32) {
                const float x = static_cast<float>(v);
                std::memcpy(p, &x, 4);
            }
        }
    const std::vector<std::string> hot = {"--preset", "techno", "--volume", "1", "--quiet"};
    const std::string bits = std::to_string(c.bits);
    writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, c.bits, c.channels, 44100, music);
    writeHostFile(dir.file("in-float.wav"), SF_FORMAT_WAV, 32, c.channels, 44100, asFloats(music, c.bits));
    // Puts the shared options in front and the two paths at the end, so the third argument from
    // the end must be the value of --bits. For --limit --bits 32 there are ten arguments, and
    // index 7 is the 32 that selects float reading.
    auto render = [&](std::vector<std::string> args, const std::string& in, const std::string& out) {
        args.insert(args.begin(), hot.begin(), hot.end());
        args.insert(args.end(), {in, dir.file(out)});
        const auto r = run(kRender, args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return readHostFile(dir.file(out), args[args.size() - 3] == "32" ? 32 : c.bits).pcm;
    };
    const Bytes plain = render({"--bits", bits}, dir.file("in.wav"), "plain.wav");
    const Bytes limited = render({"--limit", "--bits", bits}, dir.file("in.wav"), "limited.wav");
    const Bytes viaFloat = render({"--limit", "--bits", "32"}, dir.file("in-float.wav"), "float.wav");
    const Bytes plainFloat = render({"--bits", "32"}, dir.file("in-float.wav"), "plain-float.wav");
    ASSERT_EQ(limited.size(), music.size());
    ASSERT_EQ(viaFloat.size(), music.size() / (c.bits / 8) * 4);

    const size_t n = music.size() / static_cast<size_t>(c.bits / 8);
    double plainPeak = 0, limitedPeak = 0;
    size_t notRounded = 0;
    // One quantisation step of the format; the float case borrows the 24-bit step as its
    // tolerance.
    const double step = c.bits == 8 ? 1 / 128.0 : c.bits == 16 ? 1 / 32768.0 : 1 / 8388608.0;
    for (size_t i = 0; i < n; ++i) {
        plainPeak = std::max(plainPeak, std::fabs(sampleValue(plain, c.bits, i)));
        const double v = sampleValue(limited, c.bits, i);
        limitedPeak = std::max(limitedPeak, std::fabs(v));
        // Rounding to the nearest step moves a sample by at most half a step, so a larger distance
        // means the integer render took another path than the float one.
        notRounded += std::fabs(v - sampleValue(viaFloat, 32, i)) > step / 2;
    }
    // The highest positive integer sample is one step short of 1.0, as 32767/32768 is for 16 bits.
    EXPECT_GE(plainPeak, 1.0 - step);
    EXPECT_LE(limitedPeak, ceiling + step / 2);
    EXPECT_GT(limitedPeak, 0.9);
    EXPECT_EQ(notRounded, 0u);

    // One gain for every channel of a frame: limited over unlimited is the
    // same wherever the float path's unlimited render is not clamped.
    size_t frameGainsApart = 0, lowered = 0;
    for (int f = 0; f < frames; ++f) {
        // Both start outside the expected range of gains; high stays 0 when no channel of the
        // frame is usable, and the frame is then skipped.
        double low = 2, high = 0;
        for (int ch = 0; ch < c.channels; ++ch) {
            const size_t i = static_cast<size_t>(f) * c.channels + ch;
            const double a = sampleValue(plainFloat, 32, i), b = sampleValue(viaFloat, 32, i);
            // Dividing by a tiny sample would magnify rounding errors, and a clamped sample no
            // longer tells the gain.
            if (std::fabs(a) < 0.05 || std::fabs(a) >= 1.0) continue;
            low = std::min(low, b / a);
            high = std::max(high, b / a);
        }
        if (high == 0) continue;
        lowered += low < 0.999;
        frameGainsApart += high - low > 1e-5;
    }
    // Keeps the next check from passing on a render in which the limiter hardly acted.
    EXPECT_GT(lowered, 100u);
    EXPECT_EQ(frameGainsApart, 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, LimitFormats,
                         ::testing::Values(FormatCase{16, 6}, FormatCase{8, 1}, FormatCase{24, 2}, FormatCase{16, 8},
                                           FormatCase{32, 3}),
                         [](const auto& info) {
                             return std::to_string(info.param.bits) + "bit_" + std::to_string(info.param.channels) +
                                    "ch";
                         });

}  // namespace
}  // namespace sonivex::tooltest
