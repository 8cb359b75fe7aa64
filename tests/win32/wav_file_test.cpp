// The WAV reading that the test host and the Windows renderer feed the
// plug-in with: host formats only, bytes untouched, odd files handled.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/win32/wav_file.h"

namespace sonivex::test {
namespace {

using Bytes = std::vector<unsigned char>;

// These helpers build the input files byte by byte instead of calling encodeWav, so the reading
// cases do not depend on the encoder being right.
void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void putId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// The size field holds the body's length without the pad byte: a 5-byte body states 5 but takes 8
// + 5 + 1 = 14 bytes, and the parser has to step over all of them.
Bytes chunk(const char* id, const Bytes& body, bool pad = true) {
    Bytes c;
    putId(c, id);
    put32(c, static_cast<uint32_t>(body.size()));
    c.insert(c.end(), body.begin(), body.end());
    if (pad && (body.size() & 1)) c.push_back(0);
    return c;
}

// Leaving blockAlign out derives it, 2 * 16 / 8 = 4 for 16-bit stereo. The refused cases pass
// their own where the derived value would not fit or where a wrong one is the point.
Bytes fmtBody(int tag, int channels, int rate, int bits, int blockAlign = -1) {
    Bytes f;
    put16(f, static_cast<uint32_t>(tag));
    put16(f, static_cast<uint32_t>(channels));
    put32(f, static_cast<uint32_t>(rate));
    const int align = blockAlign >= 0 ? blockAlign : channels * bits / 8;
    put32(f, static_cast<uint32_t>(rate * align));
    put16(f, static_cast<uint32_t>(align));
    put16(f, static_cast<uint32_t>(bits));
    return f;
}

// A 40-byte format body: the 16 basic bytes, the extension size of 22 and the extension. bits is
// the size each sample takes up and validBits how much of it is used; the parser wants them equal.
// The four bytes written after validBits are not looked at by parseWav.
Bytes extensibleBody(int subTag, int channels, int bits, int validBits) {
    Bytes f = fmtBody(0xFFFE, channels, 44100, bits);
    put16(f, 22);
    put16(f, static_cast<uint32_t>(validBits));
    put32(f, channels == 2 ? 3u : 4u);
    put16(f, static_cast<uint32_t>(subTag));
    const unsigned char tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    f.insert(f.end(), tail, tail + 14);
    return f;
}

Bytes riff(const std::vector<Bytes>& chunks, int sizeCorrection = 0) {
    Bytes body;
    putId(body, "WAVE");
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes file;
    putId(file, "RIFF");
    // Taken from the chunks passed in, so bytes a caller appends later are not counted. parseWav
    // goes by the buffer's length and does not read this field.
    put32(file, static_cast<uint32_t>(static_cast<int>(body.size()) + sizeCorrection));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Gives 11, 48, 85 and so on, modulo 256. As 37 is odd, no value repeats within 256 bytes, so a
// shifted or lost byte shows. A shorter run is the start of a longer one, which lets samples(8) be
// the expected result for a file holding samples(10).
Bytes samples(int count) {
    Bytes s;
    for (int i = 0; i < count; ++i) s.push_back(static_cast<unsigned char>(i * 37 + 11));
    return s;
}

// One file with what parseWav has to report for it; pcm is what should remain after any incomplete
// last frame is dropped.
struct Readable {
    const char* name;
    Bytes file;
    int bits;
    int channels;
    int rate;
    Bytes pcm;
};

class WavReadable : public ::testing::TestWithParam<Readable> {};

TEST_P(WavReadable, GivesTheDataChunkBytesAsTheyAre) {
    const Readable& c = GetParam();
    const WavAudio audio = parseWav(c.file.data(), c.file.size());
    EXPECT_EQ(audio.bitsPerSample, c.bits);
    EXPECT_EQ(audio.channels, c.channels);
    EXPECT_EQ(audio.sampleRate, c.rate);
    EXPECT_EQ(audio.pcm, c.pcm);
}

// The two headers are written by hand because chunk() would state the true size. With 4-byte
// frames, 11 bytes are read and 8 kept.
Bytes truncatedData() {
    // A streaming writer's header: the data chunk claims more than follows.
    Bytes f = riff({chunk("fmt ", fmtBody(1, 2, 44100, 16))});
    putId(f, "data");
    put32(f, 0xFFFFFFFFu);
    const Bytes s = samples(11);  // two whole frames and three bytes of a third
    f.insert(f.end(), s.begin(), s.end());
    return f;
}

// Beyond the plain formats, the cases cover skipping: "fact" stands between format and data, and
// the 5-byte "LIST" needs its pad byte stepped over or the data header would be read one byte
// early. Data ahead of the format is kept until the format is known, and a data chunk of length 0
// is accepted with no samples. The last argument turns each name into part of the test's name, so
// names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Files, WavReadable,
    ::testing::Values(
        Readable{"pcm8mono", riff({chunk("fmt ", fmtBody(1, 1, 22050, 8)), chunk("data", samples(7))}), 8, 1, 22050,
                 samples(7)},
        Readable{"pcm16stereo", riff({chunk("fmt ", fmtBody(1, 2, 44100, 16)), chunk("data", samples(16))}), 16, 2,
                 44100, samples(16)},
        Readable{"float32mono", riff({chunk("fmt ", fmtBody(3, 1, 48000, 32)), chunk("data", samples(12))}), 32, 1,
                 48000, samples(12)},
        Readable{"extensibleFloatStereo",
                 riff({chunk("fmt ", extensibleBody(3, 2, 32, 32)), chunk("fact", samples(4)), chunk("data", samples(24))}),
                 32, 2, 44100, samples(24)},
        Readable{"oddChunkPaddedBeforeData",
                 riff({chunk("fmt ", fmtBody(1, 1, 44100, 8)), chunk("LIST", samples(5)), chunk("data", samples(3))}), 8,
                 1, 44100, samples(3)},
        Readable{"dataBeforeFormat", riff({chunk("data", samples(8)), chunk("fmt ", fmtBody(1, 2, 44100, 16))}), 16, 2,
                 44100, samples(8)},
        Readable{"partialFrameDropped", riff({chunk("fmt ", fmtBody(1, 2, 44100, 16)), chunk("data", samples(10))}), 16,
                 2, 44100, samples(8)},
        Readable{"dataSizeBeyondTheFile", truncatedData(), 16, 2, 44100, samples(8)},
        Readable{"emptyData", riff({chunk("fmt ", fmtBody(1, 2, 44100, 16)), chunk("data", {})}), 16, 2, 44100, {}}),
    [](const ::testing::TestParamInfo<Readable>& info) { return std::string(info.param.name); });

// A file parseWav must refuse; name also becomes part of the test's name.
struct Refused {
    const char* name;
    Bytes file;
};

class WavRefused : public ::testing::TestWithParam<Refused> {};

// Only a WavError passes. Another exception type escapes the handler and fails the test, and a
// normal return runs into FAIL.
TEST_P(WavRefused, ThrowsWithAReason) {
    const Bytes& f = GetParam().file;
    try {
        parseWav(f.data(), f.size());
        FAIL() << "accepted";
    } catch (const WavError& e) {
        EXPECT_STRNE(e.what(), "");
    }
}

// Only the four-byte mark at the front changes and the chunks stay valid, so the refusal can come
// from nothing but that mark.
Bytes notRiff() {
    Bytes f = riff({chunk("fmt ", fmtBody(1, 2, 44100, 16)), chunk("data", samples(4))});
    f[0] = 'R', f[1] = 'I', f[2] = 'F', f[3] = 'X';
    return f;
}

// The header promises 16 bytes and 10 follow. Unlike a data chunk, a format chunk cut short is
// refused, not read as far as it goes.
Bytes formatChunkBeyondTheFile() {
    Bytes f = riff({});
    putId(f, "fmt ");
    put32(f, 16);
    const Bytes partial = fmtBody(1, 2, 44100, 16);
    f.insert(f.end(), partial.begin(), partial.begin() + 10);
    return f;
}

// Apart from the fault under test the files are kept plausible, so the intended check is the one
// that refuses them. For pcm20 the derived alignment would be 2 * 20 / 8 = 5, so 6 is passed, the
// size of two 3-byte samples. The padded extensible case has 24 valid bits in 32 and is stopped at
// that mismatch, before the sub-format is judged.
INSTANTIATE_TEST_SUITE_P(
    Files, WavRefused,
    ::testing::Values(
        Refused{"empty", {}},
        Refused{"notRiff", notRiff()},
        Refused{"noFormat", riff({chunk("data", samples(4))})},
        Refused{"noData", riff({chunk("fmt ", fmtBody(1, 2, 44100, 16))})},
        Refused{"shortFormat", riff({chunk("fmt ", samples(12)), chunk("data", samples(4))})},
        Refused{"formatBeyondTheFile", formatChunkBeyondTheFile()},
        Refused{"pcm20", riff({chunk("fmt ", fmtBody(1, 2, 44100, 20, 6)), chunk("data", samples(6))})},
        Refused{"pcm32Integer", riff({chunk("fmt ", fmtBody(1, 2, 44100, 32)), chunk("data", samples(8))})},
        Refused{"float64", riff({chunk("fmt ", fmtBody(3, 1, 44100, 64)), chunk("data", samples(8))})},
        Refused{"float16bits", riff({chunk("fmt ", fmtBody(3, 1, 44100, 16)), chunk("data", samples(8))})},
        Refused{"adpcm", riff({chunk("fmt ", fmtBody(2, 2, 44100, 4, 2048)), chunk("data", samples(8))})},
        Refused{"nineChannels", riff({chunk("fmt ", fmtBody(1, 9, 44100, 16)), chunk("data", samples(18))})},
        Refused{"noChannels", riff({chunk("fmt ", fmtBody(1, 0, 44100, 16, 2)), chunk("data", samples(6))})},
        Refused{"zeroRate", riff({chunk("fmt ", fmtBody(1, 2, 0, 16)), chunk("data", samples(4))})},
        Refused{"blockAlignWrong", riff({chunk("fmt ", fmtBody(1, 2, 44100, 16, 2)), chunk("data", samples(4))})},
        Refused{"extensiblePaddedSamples",
                riff({chunk("fmt ", extensibleBody(1, 2, 32, 24)), chunk("data", samples(8))})},
        Refused{"extensibleUnknownSubFormat",
                riff({chunk("fmt ", extensibleBody(0x55, 2, 16, 16)), chunk("data", samples(8))})}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// Five frames of each format. 8-bit and 24-bit mono come to 5 and 15 bytes, so the round trip also
// shows that the pad byte is not read back as a sample.
TEST(WavEncode, WhatIsWrittenReadsBackTheSame) {
    for (int bits : {8, 16, 24, 32})
        for (int channels : {1, 2, 6, 8}) {
            WavAudio audio;
            audio.bitsPerSample = bits;
            audio.channels = channels;
            audio.sampleRate = 32000;
            audio.pcm = samples(bits / 8 * channels * 5);
            const Bytes file = encodeWav(audio);
            const WavAudio back = parseWav(file.data(), file.size());
            EXPECT_EQ(back.bitsPerSample, bits);
            EXPECT_EQ(back.channels, channels);
            EXPECT_EQ(back.sampleRate, 32000);
            EXPECT_EQ(back.pcm, audio.pcm) << bits << " bits, " << channels << " channels";
        }
}

TEST(WavEncode, OddDataIsPaddedAndTheRiffSizeCoversIt) {
    WavAudio audio;
    audio.bitsPerSample = 8;
    audio.channels = 1;
    audio.pcm = samples(3);
    const Bytes file = encodeWav(audio);
    // Asserted, not just expected, because the size bytes are read by index next. The 4 is three
    // data bytes and one pad.
    ASSERT_EQ(file.size(), 44u + 4u);
    const uint32_t riffSize = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<uint32_t>(file[7]) << 24);
    // The RIFF size leaves out its own 8-byte header: 48 - 8 = 40, pad included.
    EXPECT_EQ(riffSize, file.size() - 8);
}

}  // namespace
}  // namespace sonivex::test
