// The sound, pinned: SHA-256 digests of the engine's output for every preset
// and host format, and a few measurements that say what moved when a digest
// does. `make sound-digests` writes the digests anew after a deliberate
// change of the sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/presets.h"
#include "tests/sound/sha256.h"
#include "tools/democlip/groove.h"

namespace sonivex::sound {

bool regenerate = false;

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 3 * kRate;
constexpr int kHostBlock = 576;
constexpr double kPi = 3.14159265358979323846;
constexpr double kStereoCornerHz = StereoStage::kHighPassHz;

// Host PCM of the groove: stereo as synthesised, mono from its left channel.
std::vector<std::uint8_t> testSignal(int bits, int channels) {
    static const std::vector<float> groove = democlip::renderGroove(kFrames, 0.25);
    std::vector<std::uint8_t> pcm(static_cast<size_t>(kFrames) * channels * bits / 8);
    for (int f = 0; f < kFrames; ++f)
        for (int c = 0; c < channels; ++c) {
            const double v = groove[2 * f + c];
            const size_t at = static_cast<size_t>(f * channels + c) * bits / 8;
            if (bits == 8) {
                pcm[at] = static_cast<std::uint8_t>(std::lround(v * 127) + 128);
            } else if (bits == 16) {
                const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
                std::memcpy(&pcm[at], &s, 2);
            } else {
                const auto x = static_cast<float>(v);
                std::memcpy(&pcm[at], &x, 4);
            }
        }
    return pcm;
}

struct Case {
    std::string name;
    int preset;  // -1: bypass
    int bits, channels;
};

std::vector<Case> cases() {
    std::vector<Case> all;
    for (int preset = -1; preset < kPresetCount; ++preset)
        for (int bits : {8, 16, 32})
            for (int channels : {1, 2}) {
                const std::string who = preset < 0 ? "bypass" : kPresetNames[preset];
                all.push_back({who + "-" + std::to_string(bits) + "bit-" + (channels == 1 ? "mono" : "stereo"),
                               preset, bits, channels});
            }
    return all;
}

std::string digestOf(const Case& c) {
    auto engine = std::make_unique<Engine>();
    if (c.preset >= 0)
        for (int i = 0; i < kParameterCount; ++i) engine->setParameter(i, kPresets[c.preset][i]);
    engine->setBypass(c.preset < 0);
    std::vector<std::uint8_t> pcm = testSignal(c.bits, c.channels);
    const size_t frameBytes = static_cast<size_t>(c.bits / 8 * c.channels);
    for (int at = 0; at < kFrames; at += kHostBlock)
        engine->process(pcm.data() + at * frameBytes, std::min(kHostBlock, kFrames - at), c.bits, c.channels, kRate);
    return sha256Hex(pcm.data(), pcm.size());
}

std::map<std::string, std::string> readDigests() {
    std::map<std::string, std::string> digests;
    std::ifstream in(SONIVEX_DIGESTS_FILE);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, hex;
        if (fields >> name >> hex) digests[name] = hex;
    }
    return digests;
}

TEST(SoundDigests, EveryPresetAndFormatStillSoundsTheSame) {
    if (regenerate) {
        std::ofstream out(SONIVEX_DIGESTS_FILE);
        out << "# SHA-256 of the engine's output for the test groove (3 s, -12 dBFS, host blocks of 576).\n"
               "# Written by `make sound-digests`; a change here is a change of the sound.\n";
        for (const Case& c : cases()) out << c.name << ' ' << digestOf(c) << '\n';
        ASSERT_TRUE(out.good()) << "cannot write " << SONIVEX_DIGESTS_FILE;
        std::printf("wrote %s\n", SONIVEX_DIGESTS_FILE);
        return;
    }
    const auto digests = readDigests();
    ASSERT_FALSE(digests.empty()) << "no digests in " << SONIVEX_DIGESTS_FILE;
    for (const Case& c : cases()) {
        const auto found = digests.find(c.name);
        ASSERT_NE(found, digests.end()) << c.name << " has no digest";
        EXPECT_EQ(digestOf(c), found->second) << c.name << ": the sound moved";
    }
}

TEST(SoundDigests, BypassDigestIsTheInputsOwn) {
    // Bypass must hand back exactly the input, so its digest is the input's:
    // a check that the digests themselves digest what they should.
    const auto pcm = testSignal(16, 2);
    Case bypass{"", -1, 16, 2};
    EXPECT_EQ(digestOf(bypass), sha256Hex(pcm.data(), pcm.size()));
}

TEST(Sha256, KnownVectors) {
    const std::string abc = "abc";
    EXPECT_EQ(sha256Hex(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(nullptr, 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(sha256Hex(reinterpret_cast<const std::uint8_t*>(two.data()), two.size()),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Level of a steady sine after a crossover band, in dB.
template <typename Band>
double bandGainDb(AllpassCrossover crossover, double hz, Band band) {
    crossover.reset();
    double in = 0, out = 0;
    const int settle = 20000, measure = 20000;
    for (int n = 0; n < settle + measure; ++n) {
        const float x = static_cast<float>(0.5 * std::sin(2 * kPi * hz * n / kRate));
        float low, high;
        crossover.split(x, 0, low, high);
        if (n >= settle) {
            in += static_cast<double>(x) * x;
            const float y = band(low, high);
            out += static_cast<double>(y) * y;
        }
    }
    return 10 * std::log10(out / in);
}

// Where a band falls to -3 dB, by bisection over a monotonic stretch.
template <typename Band>
double minus3DbPoint(const AllpassCrossover& crossover, double lowHz, double highHz, Band band) {
    const bool rising = bandGainDb(crossover, highHz, band) > bandGainDb(crossover, lowHz, band);
    for (int i = 0; i < 40; ++i) {
        const double mid = std::sqrt(lowHz * highHz);
        const bool above = bandGainDb(crossover, mid, band) > -3.0103;
        if (above == rising) highHz = mid; else lowHz = mid;
    }
    return std::sqrt(lowHz * highHz);
}

TEST(SoundMeasures, BassSplitsAt150Hz) {
    auto engine = std::make_unique<Engine>();
    const double hz = minus3DbPoint(engine->bass().crossover(), 50, 500, [](float low, float) { return low; });
    EXPECT_NEAR(hz, 150.0, 1.5);
}

TEST(SoundMeasures, ExciterSplitsAt2500Hz) {
    auto engine = std::make_unique<Engine>();
    const double hz = minus3DbPoint(engine->exciter().crossover(), 800, 8000, [](float, float high) { return high; });
    EXPECT_NEAR(hz, 2500.0, 25.0);
}

TEST(SoundMeasures, StereoCopyIsDelayed436Point59Frames) {
    // Identical channels and an impulse: the widening is the only difference
    // between them, and its first two samples straddle the fractional delay.
    auto engine = std::make_unique<Engine>();
    StereoStage& stage = engine->stereo();
    stage.setAmount(1.0f);
    stage.setVolume(0.5f);
    constexpr int frames = 600;
    std::vector<float> buffer(2 * frames, 0.0f);
    buffer[0] = buffer[1] = 0.5f;
    std::vector<float> out(2 * frames);
    stage.process(reinterpret_cast<unsigned char*>(out.data()), frames * 8, 32, 2, kRate, buffer.data());
    int first = -1;
    for (int n = 0; n < frames && first < 0; ++n)
        if (out[2 * n] != out[2 * n + 1]) first = n;
    ASSERT_EQ(first, 436);
    const double a = out[2 * first] - out[2 * first + 1];
    const double b = out[2 * first + 2] - out[2 * first + 3];
    EXPECT_NEAR(first + b / (a + b), 436.59, 0.01);
}

// The widening copy's high-pass, as the engine tunes it for a rate: with
// identical channels the side signal is the high-passed, delayed mid, so
// its ratio to the mid is the filter's gain. A least-squares fit of each to
// the tone needs no whole number of cycles. A noise floor 50 dB under the
// tone, as any recording has, keeps the rounding of the filter's float
// states from locking to a pure tone: at 192 kHz its poles sit so close to
// 1 that such rounding alone moves a bare tone's level by 1 % either way.
double stereoHighPassCorner(int rate) {
    auto engine = std::make_unique<Engine>();
    engine->setMatchRate(true);
    EXPECT_TRUE(engine->prepareDirect(32, 2, rate));
    EXPECT_EQ(engine->stereo().designRate(), rate);
    StereoStage& stage = engine->stereo();
    stage.setAmount(1.0f);
    stage.setVolume(0.5f);
    const auto gainAt = [&](double hz) {
        const long settle = rate / 2, measure = 3L * rate;
        double ss = 0, sc = 0, cc = 0, midS = 0, midC = 0, sideS = 0, sideC = 0;
        std::vector<float> buffer(2 * kChunkFrames), out(2 * kChunkFrames);
        std::minstd_rand random(7);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        for (long start = 0; start < settle + measure; start += kChunkFrames) {
            for (int i = 0; i < kChunkFrames; ++i)
                buffer[2 * i] = buffer[2 * i + 1] =
                    static_cast<float>(0.25 * std::sin(2 * kPi * hz * (start + i) / rate) + 0.001 * noise(random));
            stage.process(reinterpret_cast<unsigned char*>(out.data()), kChunkFrames * 8, 32, 2, rate, buffer.data());
            for (int i = 0; i < kChunkFrames; ++i) {
                const long n = start + i;
                if (n < settle) continue;
                const double s = std::sin(2 * kPi * hz * n / rate), c = std::cos(2 * kPi * hz * n / rate);
                const double mid = 0.5 * (out[2 * i] + out[2 * i + 1]), side = 0.5 * (out[2 * i] - out[2 * i + 1]);
                ss += s * s, sc += s * c, cc += c * c;
                midS += mid * s, midC += mid * c, sideS += side * s, sideC += side * c;
            }
        }
        const auto amplitude = [&](double ys, double yc) {
            const double det = ss * cc - sc * sc;
            const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
            return std::hypot(a, b);
        };
        return amplitude(sideS, sideC) / amplitude(midS, midC);
    };
    // -3 dB against the pass band, far above the corner but low enough in
    // it that the delay's linear interpolation takes nothing off (at 2 kHz
    // it would take 1 %); bisection, the gain rising with frequency.
    const double passBand = gainAt(500);
    double low = 5, high = 40;
    for (int i = 0; i < 14; ++i) {
        const double mid = std::sqrt(low * high);
        if (gainAt(mid) / passBand > std::sqrt(0.5)) high = mid; else low = mid;
    }
    return std::sqrt(low * high);
}

TEST(SoundMeasures, StereoHighPassStaysAt13HzAtEveryTunedRate) {
    for (int rate : {44100, 88200, 96000, 192000})
        EXPECT_NEAR(stereoHighPassCorner(rate), kStereoCornerHz, 0.01 * kStereoCornerHz) << rate;
}

TEST(SoundMeasures, VolumeHalfIsUnityGain) {
    auto engine = std::make_unique<Engine>();
    StereoStage& stage = engine->stereo();
    stage.setVolume(0.5f);
    stage.setAmount(0.0f);
    std::vector<float> buffer(2 * 1000), out(2 * 1000);
    for (int n = 0; n < 2000; ++n) buffer[n] = static_cast<float>(0.7 * std::sin(0.01 * n));
    stage.process(reinterpret_cast<unsigned char*>(out.data()), 1000 * 8, 32, 2, kRate, buffer.data());
    EXPECT_EQ(out, buffer);
}

}  // namespace
}  // namespace sonivex::sound

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--regenerate") == 0) sonivex::sound::regenerate = true;
    return RUN_ALL_TESTS();
}
