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

const std::string kRender = SONIVEX_RENDER_PATH;

// Copies through memcpy because a byte buffer gives no promise of float alignment. Up to three
// bytes at the end that make no whole float are dropped.
std::vector<float> floats(const Bytes& b) {
    std::vector<float> v(b.size() / 4);
    std::memcpy(v.data(), b.data(), v.size() * 4);
    return v;
}

// The input must be whole floats: the copy back takes out.size() bytes from v, which holds that
// many only when the size is a multiple of 4. Nothing is clamped, so a gain of 3 can carry samples
// beyond full scale.
Bytes scaled(const Bytes& pcm, float gain) {
    std::vector<float> v = floats(pcm);
    for (float& x : v) x *= gain;
    Bytes out(pcm.size());
    std::memcpy(out.data(), v.data(), out.size());
    return out;
}

// A loud file comes out with no sample above -0.3 dBFS (without --limit the
// same file clamps at full scale); a quiet one comes out byte for byte as
// without --limit, once both are aligned.
TEST(RenderLimit, HoldsTheCeilingAndLeavesQuietFilesAlone) {
    // 10 to the power of -0.3 / 20 is about 0.966, so the ceiling lies a little under the 1.0 at
    // which the plain render clamps.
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
            // Exactly 1.0 proves that this file does hit the clamp without the limiter. Were it
            // quieter, the ceiling check below would pass without any limiting.
            EXPECT_EQ(plainPeak, 1.0f);
            EXPECT_LE(limitedPeak, ceiling);
            // The lower bound fails a limiter that keeps under the ceiling merely by turning the
            // sound far down.
            EXPECT_GT(limitedPeak, 0.9f);

            ASSERT_EQ(run(kRender, {"--bits", "32", "--align", "--preset", preset, dir.file("quiet.wav"),
                                    dir.file("q-plain.raw")})
                          .exitCode,
                      0);
            ASSERT_EQ(run(kRender, {"--bits", "32", "--align", "--limit", "--preset", preset, dir.file("quiet.wav"),
                                    dir.file("q-limited.raw")})
                          .exitCode,
                      0);
            const Bytes a = readBytes(dir.file("q-plain.raw")), b = readBytes(dir.file("q-limited.raw"));
            float peak = 0;
            for (float x : floats(a)) peak = std::max(peak, std::fabs(x));
            // The comparison means something only if the plain render stays below the ceiling by
            // itself; otherwise the limiter would be right to change it. Hence an ASSERT before
            // the bytes are compared.
            ASSERT_LT(peak, ceiling);
            EXPECT_EQ(a.size(), music.size());
            EXPECT_TRUE(a == b);
        }
    }
}

// What the limiter cannot take is refused with one line, before any output.
TEST(RenderLimit, RefusesWhatItsFloatPathCannotTake) {
    TempDir dir;
    writeHostFile(dir.file("in16.wav"), SF_FORMAT_WAV, 16, 2, 44100, musicPcm(16, 2, 2000, 3));
    writeHostFile(dir.file("in6.wav"), SF_FORMAT_WAV, 32, 6, 44100, musicPcm(32, 6, 2000, 3));
    // Each pair holds a command line and a phrase its error must contain. The first gives a 16-bit
    // file without --bits 32, the second has the right sample width but six channels, so each is
    // refused for one reason alone.
    for (const auto& [args, says] :
         {std::pair{std::vector<std::string>{"--limit", dir.file("in16.wav"), dir.file("out.wav")}, "--bits 32"},
          std::pair{std::vector<std::string>{"--limit", "--bits", "32", dir.file("in6.wav"), dir.file("out.wav")},
                    "mono or stereo"}}) {
        const auto r = run(kRender, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
    }
}

}  // namespace
}  // namespace sonivex::tooltest
