/*
 * Pins the sample converters to exact results at 8, 16 and 32 bits. Small helpers pack one value
 * into bytes and decode it, or encode it and read the bytes back with the clip flag, and the tests
 * compare the results with tables, without a tolerance. When SONIVEX_PAIRS is set, a last test
 * holds the two-lane encoder to the bytes of the scalar one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/sample_format.h"

using namespace sonivex;

namespace {

float decode8(uint8_t b) { return decodeSample(&b, 1); }
float decode16(int16_t s) {
    unsigned char p[2];
    std::memcpy(p, &s, 2);
    return decodeSample(p, 2);
}
float decode32(float f) {
    unsigned char p[4];
    std::memcpy(p, &f, 4);
    return decodeSample(p, 4);
}

struct Encoded {
    double stored;
    bool clip;
};

// The buffer starts as 0xAA so that a byte the encoder leaves unwritten shows up as a wrong value,
// not a plausible zero. A double holds each 8-bit, 16-bit and float result exactly, so one field
// serves all three widths.
Encoded encode(int bits, float v) {
    unsigned char p[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    const bool clip = encodeSample(p, bits / 8, v);
    if (bits == 8) return {static_cast<double>(p[0]), clip};
    if (bits == 16) {
        int16_t s;
        std::memcpy(&s, p, 2);
        return {static_cast<double>(s), clip};
    }
    float f;
    std::memcpy(&f, p, 4);
    return {static_cast<double>(f), clip};
}

}  // namespace

TEST(SampleFormat, DecodeOffsetHasItsBitPattern) {
    uint32_t bits;
    // Compared as bits, so that a change in the last place of the constant fails too.
    std::memcpy(&bits, &kDecodeOffset, 4);
    EXPECT_EQ(bits, 0x2B8CBCCCu);
}

TEST(SampleFormat, DecodesEachFormat) {
    // The offset shows only in the rows for zero. It is about 1e-12, far below the float spacing
    // at 0.5 and above, so the other rows are plain fractions: 255 gives (255 - 128) / 128 =
    // 0.9921875. The 1.5 row shows that decoding does not clamp floats.
    struct Row {
        float got, want;
    } rows[] = {
        {decode8(128), kDecodeOffset},
        {decode8(0), -1.0f},
        {decode8(255), 0.9921875f},
        {decode16(-32768), -1.0f},
        {decode16(0), kDecodeOffset},
        {decode16(32767), 0.999969482421875f},
        {decode32(0.0f), kDecodeOffset},
        {decode32(-0.5f), -0.5f},
        {decode32(1.5f), 1.5f},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(SampleFormat, NonFiniteFloatInputDecodesAsSilence) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float f : bad) EXPECT_EQ(decode32(f), decode32(0.0f));
}

namespace {

struct EncodeRow {
    int bits;
    float v;
    double stored;
    bool clip;
};

void expectEncodes(const std::vector<EncodeRow>& rows) {
    for (const EncodeRow& r : rows) {
        const Encoded e = encode(r.bits, r.v);
        EXPECT_EQ(e.stored, r.stored) << r.bits << " bits, v = " << r.v;
        EXPECT_EQ(e.clip, r.clip) << r.bits << " bits, v = " << r.v;
    }
}

}  // namespace

TEST(SampleFormat, EncodesWithClampingAndClipCounting) {
    // The 8-bit rows fit v * 128 + 128.5 cut to a whole number, with a clip above 255: 0.98828125
    // lands on exactly 255 and does not clip, while 0.99 reaches 255.22 and does. The 16-bit rows
    // cut toward zero, so 1.9 steps give 1 and -1.9 give -1. Rows clamped at the bottom expect no
    // clip flag.
    expectEncodes({
        {8, 0.0f, 128, false},
        {8, 0.98f, 253, false},
        {8, 0.9921875f, 255, true},
        {8, 0.99f, 255, true},
        {8, 0.98828125f, 255, false},
        {8, -1.0f, 0, false},
        {8, -1.1f, 0, false},
        {16, 1.0f, 32767, true},
        {16, 0.999969482421875f, 32767, false},
        {16, -1.0f, -32768, false},
        {16, -1.5f, -32768, false},
        {16, 0.5f, 16384, false},
        {16, -0.00002f, 0, false},
        {16, 1.9f / 32768, 1, false},
        {16, -1.9f / 32768, -1, false},
        {32, 1.5f, 1.0, true},
        {32, -1.5f, -1.0, false},
        {32, 0.25f, 0.25, false},
        {32, 1.0f, 1.0, false},
    });
}

TEST(SampleFormat, NanIsEncodedAsSilenceAndInfinityIsClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    expectEncodes({
        {8, nan, 128, false}, {16, nan, 0, false},    {32, nan, 0.0, false},
        {8, inf, 255, true},  {16, inf, 32767, true}, {32, -inf, -1.0, false},
    });
}

TEST(SampleFormat, SupportedFormats) {
    for (int bits : {0, 8, 16, 24, 32, 64})
        for (int channels : {-1, 0, 1, 2, 3, 6})
            EXPECT_EQ(isSupportedFormat(bits, channels),
                      (bits == 8 || bits == 16 || bits == 32) && (channels == 1 || channels == 2))
                << bits << " bits, " << channels << " channels";
}

#if SONIVEX_PAIRS
// The stereo encoder against the scalar one, both lanes, at every edge the
// scalar branches draw: the clamps, the clip, NaN, infinities, the zeros
// and values a step either side of each bound.
TEST(SampleFormat, PairEncoderWritesWhatTheScalarOneWrites) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values = {0.0f, -0.0f, nan, inf, -inf, 1.0f, -1.0f, 0.5f, -0.5f, 1e-30f, -1e-30f, 3.0f, -3.0f};
    for (float bound : {1.0f, -1.0f, 32767.0f / 32768, -32768.0f / 32768, 127.0f / 128, -128.5f / 128, -1.0f / 256})
        for (int steps = -3; steps <= 3; ++steps) {
            // Zero steps keep the bound itself; the others reach up to three adjacent floats on
            // either side.
            float v = bound;
            for (int i = 0; i < std::abs(steps); ++i) v = std::nextafter(v, steps > 0 ? inf : -inf);
            values.push_back(v);
        }
    for (int bytes : {1, 2, 4})
        for (float left : values)
            for (float right : values) {
                unsigned char scalar[8] = {}, paired[8] = {};
                const bool clip = encodeSample(scalar, bytes, left);
                // The right channel's clip flag is dropped, because the pair encoder is expected
                // to report the left one alone.
                encodeSample(scalar + bytes, bytes, right);
                const pair::F v = pair::makeF(left, right);
                const bool pairClip = bytes == 1 ? encodePair<1>(paired, v)
                                      : bytes == 2 ? encodePair<2>(paired, v)
                                                   : encodePair<4>(paired, v);
                EXPECT_EQ(std::memcmp(scalar, paired, 2 * bytes), 0) << bytes << " " << left << " " << right;
                EXPECT_EQ(clip, pairClip) << bytes << " " << left;
            }
}
#endif
