// sonivex-render, run as a user runs it, on files made here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "engine/presets.h"
#include "engine/engine.h"
#include "tests/common/tool_test_util.h"

namespace sonivex::tooltest {
namespace {

// Runs the renderer as a child process on files made in a temporary folder, then judges its exit
// code, its messages and the bytes it leaves behind. Where effects are applied, the expected bytes
// come from pipelineOutput, which the tests call directly with the settings the options should
// amount to; under --bypass the expected bytes are the input or its converted values.
// Parameterised suites cover formats, conversions, settings, alignment, failures, messages and
// fatal signals. Single tests cover threading boundaries, terminals, pipes, permissions and the
// manual page. Each test builds its own folder, so none depends on what another left.
const std::string kRender = SONIVEX_RENDER_PATH;

// The four values go in by position, so their order has to follow the members of Settings: bass,
// exciter, stereo, volume. The index is not checked; the cases below use 0 for classical, 1 for
// hiphop, 2 for jazz, 3 for rock and 4 for techno.
Settings presetSettings(int index) {
    return {kPresets[index][kParameterBass], kPresets[index][kParameterExciter],
            kPresets[index][kParameterStereo], kPresets[index][kParameterVolume]};
}

// Works on its own copy, so the settings handed in stay as they were.
Settings tunedToTheRate(Settings s) {
    s.matchRate = true;
    return s;
}

// Bytes of one sample on every channel; 24-bit stereo gives 6.
size_t frameBytes(int bits, int channels) { return static_cast<size_t>(bits / 8 * channels); }

// A host sample as a fraction of full scale.
double hostValue(const Bytes& pcm, int bits, size_t index) {
    // Eight-bit host samples are unsigned around 128, so 128 gives 0 and 0 gives -1. A width other
    // than 8 or 16 is read as float, which means 24-bit data must not be passed here.
    if (bits == 8) return (pcm[index] - 128) / 128.0;
    if (bits == 16) {
        int16_t s;
        std::memcpy(&s, pcm.data() + 2 * index, 2);
        return s / 32768.0;
    }
    float f;
    std::memcpy(&f, pcm.data() + 4 * index, 4);
    return f;
}

// Counts newline characters, so a last line without one is not counted. The tests that demand one
// line of stderr thereby demand its newline as well.
int countLines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// --- bypass: what goes in comes out, for every host format -----------------

struct BypassCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    int bits;
    int channels;
    // Names the container alone; the sample width comes from the bits member.
    int inputMajor;
    const char* inputExt;
    const char* outputExt;  // container written by the renderer
    int outputFormat;       // and the format it must choose for it
    // GoogleTest finds this through argument-dependent lookup and prints the name instead of a
    // dump of the object's bytes.
    friend void PrintTo(const BypassCase& c, std::ostream* os) { *os << c.name; }
};

class BypassRoundTrip : public ::testing::TestWithParam<BypassCase> {};

// Renders the same input twice. The raw output shows the samples without any header in the way;
// the container output shows that rate, channels, length and sample format are written correctly
// too. The second run uses blocks of 37 frames, and as 3001 is 81 times 37 plus 4, it ends in a
// short block of 4 frames.
TEST_P(BypassRoundTrip, ReturnsTheInputBitForBit) {
    const BypassCase& c = GetParam();
    TempDir dir;
    const int frames = 3001;
    Bytes pcm = musicPcm(c.bits, c.channels, frames, 7);
    if (c.bits == 32) {
        // Values a float host may hand over: beyond full scale, signed zero,
        // a denormal, infinities and a NaN. Bypass must not touch any of them.
        const float odd[] = {1.5f,
                             -2.0f,
                             -0.0f,
                             1e-40f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};
        // Byte 40 is sample 10, so the seven values replace samples 10 to 16 and leave ordinary
        // music on both sides of them.
        std::memcpy(pcm.data() + 40, odd, sizeof odd);
    }
    const std::string in = dir.file(std::string("in.") + c.inputExt);
    writeHostFile(in, c.inputMajor, c.bits, c.channels, 44100, pcm);

    const std::string raw = dir.file("out.raw");
    const std::string bits = std::to_string(c.bits);
    RunResult r = run(kRender, {"--bypass", "--bits", bits, in, raw});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Compares bytes, not floats: a NaN is unequal to itself, and -0.0 equals 0.0, so a comparison
    // by value would fail on the first and miss a change of the second.
    EXPECT_EQ(readBytes(raw), pcm);

    const std::string file = dir.file(std::string("out.") + c.outputExt);
    r = run(kRender, {"--bypass", "--bits", bits, "--block", "37", in, file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const HostFile back = readHostFile(file, c.bits);
    EXPECT_EQ(back.info.channels, c.channels);
    EXPECT_EQ(back.info.samplerate, 44100);
    EXPECT_EQ(back.info.frames, frames);
    EXPECT_EQ(back.pcm, pcm);
    // The same host width maps to different file formats: 8 bits are stored unsigned in WAV but
    // signed in AIFF and FLAC, so the format has to follow the container.
    EXPECT_EQ(back.info.format, c.outputFormat);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BypassRoundTrip,
    ::testing::Values(BypassCase{"u8_mono_wav", 8, 1, SF_FORMAT_WAV, "wav", "wav",
                                 SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
                      BypassCase{"u8_stereo_wav", 8, 2, SF_FORMAT_WAV, "wav", "wav",
                                 SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
                      BypassCase{"s8_stereo_aiff", 8, 2, SF_FORMAT_AIFF, "aiff", "aiff",
                                 SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
                      BypassCase{"s16_mono_wav", 16, 1, SF_FORMAT_WAV, "wav", "wav",
                                 SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                      BypassCase{"s16_stereo_wav", 16, 2, SF_FORMAT_WAV, "wav", "wav",
                                 SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                      BypassCase{"s16_stereo_flac", 16, 2, SF_FORMAT_FLAC, "flac", "flac",
                                 SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                      BypassCase{"s8_mono_flac", 8, 1, SF_FORMAT_FLAC, "flac", "flac",
                                 SF_FORMAT_FLAC | SF_FORMAT_PCM_S8},
                      BypassCase{"f32_mono_wav", 32, 1, SF_FORMAT_WAV, "wav", "wav",
                                 SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                      BypassCase{"f32_stereo_wav", 32, 2, SF_FORMAT_WAV, "wav", "wav",
                                 SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                      BypassCase{"f32_stereo_aiff", 32, 2, SF_FORMAT_AIFF, "aiff", "aiff",
                                 SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
                      BypassCase{"s24_stereo_flac", 24, 2, SF_FORMAT_FLAC, "flac", "flac",
                                 SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                      BypassCase{"s24_six_wav", 24, 6, SF_FORMAT_WAV, "wav", "wav",
                                 SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                      BypassCase{"s16_eight_wav", 16, 8, SF_FORMAT_WAV, "wav", "wav",
                                 SF_FORMAT_WAV | SF_FORMAT_PCM_16}),
    [](const auto& info) { return std::string(info.param.name); });

// --- conversion of files whose format differs from the host's ----------------

struct ConversionCase {
    const char* name;
    // Holds container and sample format together, in contrast to the bypass cases, because here
    // the file's format differs from the host's on purpose.
    int fileFormat;
    bool floatSamples;         // fixture given as floats, else as ints in the file's own scale
    int fileBits;              // scale of the ints: 8, 16 or 24
    std::vector<double> file;  // the file's sample values
    // Passed to --bits, and it also decides how the output bytes are read back: 8 as unsigned
    // bytes, 16 as signed integers, otherwise as float.
    int hostBits;
    std::vector<double> host;  // expected host values (8-bit unsigned as 0..255)
    friend void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

// Writes the listed values into a mono file, renders it to raw samples and compares them one by
// one. Bypass keeps the effects out, so what is left to see is the conversion from the file's
// format to the host's.
TEST_P(Conversion, ScalesRoundsAndClamps) {
    const ConversionCase& c = GetParam();
    TempDir dir;
    const std::string in = dir.file("in.wav");
    if (c.floatSamples) {
        writeFloatFile(in, c.fileFormat, 1, 44100,
                       std::vector<float>(c.file.begin(), c.file.end()));
    } else {
        std::vector<int> v;
        // libsndfile takes ints with the sample in the top bits, so the value is scaled up to 32
        // bits: a 24-bit 127 becomes 127 * 256 = 32512. The lowest 24-bit value, -8388608, lands
        // exactly on the smallest int.
        for (double x : c.file) v.push_back(static_cast<int>(x) * (1 << (32 - c.fileBits)));
        writeIntFile(in, c.fileFormat, 1, 44100, v);
    }
    const std::string out = dir.file("out.raw");
    const RunResult r = run(kRender, {"--bypass", "--bits", std::to_string(c.hostBits), in, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes got = readBytes(out);
    // One host sample for each file value, as the file is mono and bypass adds no latency. It is
    // an assertion because the loop below reads that many samples.
    ASSERT_EQ(got.size(), c.host.size() * static_cast<size_t>(c.hostBits / 8));
    for (size_t i = 0; i < c.host.size(); ++i) {
        double v = 0;
        if (c.hostBits == 8) {
            v = got[i];
        } else if (c.hostBits == 16) {
            int16_t s;
            std::memcpy(&s, got.data() + 2 * i, 2);
            v = s;
        } else {
            float f;
            std::memcpy(&f, got.data() + 4 * i, 4);
            v = f;
        }
        // Exact equality is meant: rounding and clamping have one right answer. An expected value
        // can't be NaN, since it would never compare equal.
        EXPECT_EQ(v, c.host[i]) << "sample " << i << " (file value " << c.file[i] << ")";
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// From 24 to 16 bits one step is 256, so 127 rounds to 0, 128 is a tie and goes to the even 0, 129
// gives 1, and 384 is 1.5 steps and goes to 2. The top value 8388607 would round to 32768 and is
// held at 32767. Floats scale by 32768, so 3/65536 is 1.5 steps and also gives 2. To 8 bits they
// scale by 128 around 128, so 3/256 gives 130.
INSTANTIATE_TEST_SUITE_P(
    FileToHost, Conversion,
    ::testing::Values(
        // 24-bit to 16: nearest step, ties to even, never past the top.
        ConversionCase{"pcm24_to_16",
                       SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                       false,
                       24,
                       {0, 127, 128, 129, 384, -128, -129, -384, 8388607, -8388608},
                       16,
                       {0, 0, 0, 1, 2, 0, -1, -2, 32767, -32768}},
        // float to 16: clamped, not wrapped; NaN is silence.
        ConversionCase{
            "float_to_16",
            SF_FORMAT_WAV | SF_FORMAT_FLOAT,
            true,
            0,
            {0.0, 0.5, 1.0, 1.5, -1.0, -1.5, kNaN, kInf, -kInf, 1.0 / 65536, 3.0 / 65536, -0.25},
            16,
            {0, 16384, 32767, 32767, -32768, -32768, 0, 32767, -32768, 0, 2, -8192}},
        ConversionCase{"float_to_8",
                       SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                       true,
                       0,
                       {0.0, 0.5, 1.0, 2.0, -1.0, -3.0, kNaN, -0.5, 1.0 / 256, 3.0 / 256},
                       8,
                       {128, 192, 255, 255, 0, 0, 128, 64, 128, 130}},
        ConversionCase{"pcm16_to_8",
                       SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                       false,
                       16,
                       {0, 127, 128, 129, 384, -128, -129, 32767, -32768},
                       8,
                       {128, 128, 128, 129, 130, 128, 127, 255, 0}},
        ConversionCase{"pcm16_to_32",
                       SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                       false,
                       16,
                       {0, 1, -1, 16384, 32767, -32768},
                       32,
                       {0, 1.0 / 32768, -1.0 / 32768, 0.5, 32767.0 / 32768, -1.0}},
        ConversionCase{"pcm24_to_32",
                       SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                       false,
                       24,
                       {1, -8388608, 8388607},
                       32,
                       {1.0 / 8388608, -1.0, 8388607.0 / 8388608}},
        ConversionCase{"u8_to_16",
                       SF_FORMAT_WAV | SF_FORMAT_PCM_U8,
                       false,
                       8,
                       {0, 1, -1, 127, -128},
                       16,
                       {0, 256, -256, 32512, -32768}},
        ConversionCase{"u8_to_32",
                       SF_FORMAT_WAV | SF_FORMAT_PCM_U8,
                       false,
                       8,
                       {0, 64, -128, 127},
                       32,
                       {0, 0.5, -1.0, 127.0 / 128}},
        ConversionCase{"double_to_32",
                       SF_FORMAT_WAV | SF_FORMAT_DOUBLE,
                       true,
                       0,
                       {0.25, -1.5, 1.0 / 3},
                       32,
                       {0.25, -1.5, static_cast<float>(1.0 / 3)}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- processing: the output is the pipeline's, with the panel's settings ----

struct ProcessCase {
    const char* name;
    // Placed in front of the options the test adds itself, so a case lists just what it wants to
    // try.
    std::vector<std::string> options;
    // What the options have to amount to once preset and overrides are combined; the pipeline is
    // fed with these directly.
    Settings settings;
    int bits;
    int channels;
    int rate;
    friend void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.name; }
};

class Processing : public ::testing::TestWithParam<ProcessCase> {};

// Feeds the same samples to the renderer and to the pipeline in this process and expects equal
// bytes. That covers the parsing of the options, the reading of the file and the cutting into
// blocks in one comparison.
TEST_P(Processing, EqualsThePipelineFedDirectly) {
    const ProcessCase& c = GetParam();
    TempDir dir;
    const int frames = 9000;
    const Bytes pcm = musicPcm(c.bits, c.channels, frames, 11);
    const std::string in = dir.file("in.wav");
    writeHostFile(in, SF_FORMAT_WAV, c.bits, c.channels, c.rate, pcm);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--quiet", "--bits", std::to_string(c.bits), in, dir.file("out.raw")});
    const RunResult r = run(kRender, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With --quiet even the 48000 Hz cases must print nothing, though such a rate otherwise brings
    // a note.
    EXPECT_EQ(r.err, "");
    const Bytes got = readBytes(dir.file("out.raw"));
    EXPECT_EQ(got, pipelineOutput(pcm, c.bits, c.channels, c.rate, c.settings, 576));
    // Makes sure the effects were at work: if both sides handed the input through, the comparison
    // above would still pass.
    EXPECT_NE(got, pcm);
}

// The override cases show that a given slider replaces the preset's value and the others keep
// theirs: --volume 0.65 alone leaves classical's 0.3, 0.35 and 0.25. Both --surround and --stereo
// set the third value. The techno case overrides all four sliders, so nothing of the preset
// remains in its expected settings.
INSTANTIATE_TEST_SUITE_P(
    Settings, Processing,
    ::testing::Values(
        ProcessCase{"default_is_classical", {}, presetSettings(0), 16, 2, 44100},
        ProcessCase{"hiphop", {"--preset", "hiphop"}, presetSettings(1), 16, 2, 44100},
        ProcessCase{"preset_capitalised", {"--preset", "Rock"}, presetSettings(3), 16, 2, 44100},
        ProcessCase{"preset_as_the_panel_shows_it", {"--preset", "HIP HOP"}, presetSettings(1), 16, 2, 44100},
        ProcessCase{"preset_after_equals", {"--preset=TeChNo"}, presetSettings(4), 16, 2, 44100},
        ProcessCase{"jazz_8bit_mono", {"--preset", "jazz"}, presetSettings(2), 8, 1, 44100},
        ProcessCase{"rock_float", {"--preset", "rock"}, presetSettings(3), 32, 2, 44100},
        ProcessCase{"techno_overridden",
                    {"--preset", "techno", "--bass", "0.9", "--exciter", "0", "--surround", "1",
                     "--volume", "0.3"},
                    {0.9f, 0.0f, 1.0f, 0.3f},
                    16,
                    2,
                    44100},
        ProcessCase{
            "override_one", {"--volume", "0.65"}, {0.3f, 0.35f, 0.25f, 0.65f}, 16, 1, 44100},
        ProcessCase{"stereo_option", {"--stereo", "0.8"}, {0.3f, 0.35f, 0.8f, 0.5f}, 16, 2, 44100},
        ProcessCase{"rate_48000_quiet", {}, presetSettings(0), 16, 2, 48000},
        ProcessCase{"bits_24", {"--preset", "rock"}, presetSettings(3), 24, 2, 44100},
        ProcessCase{"bits_24_mono", {}, presetSettings(0), 24, 1, 44100},
        ProcessCase{"six_channels", {"--preset", "jazz"}, presetSettings(2), 16, 6, 44100},
        ProcessCase{"eight_channels_24", {}, presetSettings(0), 24, 8, 48000},
        ProcessCase{"match_rate_96000",
                    {"--match-rate"},
                    tunedToTheRate(presetSettings(0)),
                    16,
                    2,
                    96000}),
    [](const auto& info) { return std::string(info.param.name); });

// A rate other than 44100 Hz is no error: the run succeeds, one line on stderr names the file's
// rate and the rate the filters are tuned for, and the output keeps the file's rate. The samples
// equal the pipeline's without matchRate, so the note changes nothing in the processing.
TEST(Render, OtherRatesAreProcessedWithANote) {
    TempDir dir;
    const Bytes pcm = musicPcm(16, 2, 4000, 3);
    writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 16, 2, 48000, pcm);
    const RunResult r = run(kRender, {dir.file("in.wav"), dir.file("out.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(countLines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("48000 Hz"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tuned for 44100 Hz"), std::string::npos) << r.err;
    const HostFile back = readHostFile(dir.file("out.wav"), 16);
    EXPECT_EQ(back.info.samplerate, 48000);
    EXPECT_EQ(back.pcm, pipelineOutput(pcm, 16, 2, 48000, presetSettings(0), 576));

    // At 44100 Hz there is nothing to say.
    writeHostFile(dir.file("in44.wav"), SF_FORMAT_WAV, 16, 2, 44100, pcm);
    EXPECT_EQ(run(kRender, {dir.file("in44.wav"), dir.file("out44.wav")}).err, "");
}

// --- block sizes and latency ------------------------------------------------

TEST(Render, BlockSizeDoesNotChangeTheOutput) {
    TempDir dir;
    const Bytes pcm = musicPcm(16, 2, 10000, 5);
    writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 16, 2, 44100, pcm);
    for (bool player : {false, true}) {
        // Worked out once with blocks of 576 and then used for every block size below, so the
        // sizes are also compared with one another.
        const Bytes expected =
            pipelineOutput(pcm, 16, 2, 44100, presetSettings(0), 576, player ? Stream::kPlayer : Stream::kAligned);
        // From one frame at a time up to 1048576, the largest size the option accepts, which takes
        // the 10000 frames in a single block. Of the sizes between, 37, 576 and 4096 do not divide
        // 10000, so those runs end in a short block.
        for (int block : {1, 37, 576, 1000, 4096, 1 << 20}) {
            std::vector<std::string> args = {"--block", std::to_string(block), dir.file("in.wav"),
                                             dir.file("out.raw")};
            if (player) args.insert(args.begin(), "--player-stream");
            const RunResult r = run(kRender, args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(readBytes(dir.file("out.raw")), expected)
                << "block " << block << " player stream " << player;
        }
    }
}

// Streams of up to two runs (64 Ki frames each) are rendered on one thread,
// longer ones with the reader, the writer and the stages on threads of their
// own, and with one core allowed (taskset) without the stage threads: the
// same bytes every way, on both sides of each boundary.
TEST(Render, ShortAndLongStreamsGiveTheSameBytesOnEveryPath) {
    TempDir dir;
    constexpr int kRun = 1 << 16;
    const std::string taskset = "/usr/bin/taskset";
    // Without taskset the one-core runs are skipped, while the rest of the test still counts.
    const bool haveTaskset = access(taskset.c_str(), X_OK) == 0;
    // The pipeline's latency adds 1024 frames: 131072 - 1024 input frames make exactly two runs in
    // all, and one frame more spills into a third. The third length exceeds two runs by its input
    // alone, and the last ends part-way through a run.
    for (int frames : {2 * kRun - 1024, 2 * kRun - 1023, 2 * kRun + 1, 3 * kRun + 123}) {
        const Bytes pcm = musicPcm(16, 2, frames, 9);
        writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 16, 2, 44100, pcm);
        for (bool player : {false, true}) {
            for (int block : {576, 1000}) {
                SCOPED_TRACE(std::to_string(frames) + " frames, block " + std::to_string(block) +
                             (player ? ", player stream" : ""));
                const Bytes expected = pipelineOutput(pcm, 16, 2, 44100, presetSettings(3), block,
                                                      player ? Stream::kPlayer : Stream::kAligned);
                std::vector<std::string> args = {"--preset", "rock", "--block", std::to_string(block),
                                                 dir.file("in.wav"), dir.file("out.raw")};
                if (player) args.insert(args.begin(), "--player-stream");
                RunResult r = run(kRender, args);
                ASSERT_EQ(r.exitCode, 0) << r.err;
                EXPECT_EQ(readBytes(dir.file("out.raw")), expected);
                if (!haveTaskset) continue;
                // Turns the command into taskset -c 0, the renderer and its arguments. The
                // renderer's path has to come right after the core list, before its own options.
                args.insert(args.begin(), {"-c", "0", kRender});
                r = run(taskset, args);
                ASSERT_EQ(r.exitCode, 0) << r.err;
                EXPECT_EQ(readBytes(dir.file("out.raw")), expected) << "on one core";
            }
        }
    }
}

struct AlignCase {
    int bits;
    int channels;
    friend void PrintTo(const AlignCase& c, std::ostream* os) {
        *os << c.bits << "-bit, " << c.channels << " channel(s)";
    }
};

class Align : public ::testing::TestWithParam<AlignCase> {};

// An impulse near the start and a 20 ms tone burst in the last 900 frames:
// by default both come out where they went in, in a file as long as the
// input; the player's stream has them 1024 frames later, in a file 1024
// frames longer, the burst whole.
TEST_P(Align, TheWholeFileComesOutLinedUpOrAsThePlayerStreams) {
    // The burst starts at frame 2100 and ends at 2982, inside the last 1024 frames. Delayed by the
    // latency it starts at 3124, past the 3000 frames of input, so a renderer that stopped at the
    // end of its input would lose it.
    const AlignCase& c = GetParam();
    TempDir dir;
    const int frames = 3000, at = 700, burst = 882, burstAt = frames - 900;
    const size_t fb = frameBytes(c.bits, c.channels);
    // Silence is 128 in unsigned 8-bit samples; for 16-bit integers and floats it is all bytes
    // zero.
    Bytes pcm(frames * fb, c.bits == 8 ? 128 : 0);
    // Writes one value to every channel of a frame in the case's own format. The value must lie
    // within -1 to 1, as nothing is clamped, and a width other than 8, 16 or 32 would leave the
    // frame silent.
    auto put = [&](int frame, double v) {
        for (int ch = 0; ch < c.channels; ++ch) {
            unsigned char* p = pcm.data() + frame * fb + static_cast<size_t>(ch * c.bits / 8);
            const int16_t s = static_cast<int16_t>(std::lround(v * 32767));
            const float f = static_cast<float>(v);
            if (c.bits == 8) *p = static_cast<unsigned char>(128 + std::lround(v * 127));
            if (c.bits == 16) std::memcpy(p, &s, 2);
            if (c.bits == 32) std::memcpy(p, &f, 4);
        }
    };
    put(at, 0.6);
    for (int i = 0; i < burst; ++i) put(burstAt + i, 0.5 * std::sin(2 * M_PI * 1000.0 * i / 44100));
    writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, c.bits, c.channels, 44100, pcm);
    const std::string bits = std::to_string(c.bits);

    ASSERT_EQ(run(kRender, {"--bits", bits, dir.file("in.wav"), dir.file("out.wav")}).exitCode, 0);
    const HostFile aligned = readHostFile(dir.file("out.wav"), c.bits);
    EXPECT_EQ(aligned.info.frames, frames);
    // --align is the default by its old name.
    ASSERT_EQ(run(kRender, {"--align", "--bits", bits, dir.file("in.wav"), dir.file("named.raw")}).exitCode, 0);
    EXPECT_EQ(readBytes(dir.file("named.raw")), aligned.pcm);
    ASSERT_EQ(run(kRender, {"--player-stream", "--bits", bits, dir.file("in.wav"), dir.file("late.raw")}).exitCode,
              0);
    const Bytes late = readBytes(dir.file("late.raw"));
    // 3000 frames of input and 1024 of latency make 4024. The size is asserted because the
    // comparisons below step into this buffer by the latency.
    ASSERT_EQ(late.size(), pcm.size() + kPipelineLatencyFrames * fb);

    // (Float silence comes back as the decoder's 1e-12, not as an exact zero.)
    auto firstSound = [&](const Bytes& b) {
        // The loop runs over single samples, so the index is divided by the channel count to give
        // a frame; -1 means silence throughout. The threshold of 1e-6 lies below one 16-bit step,
        // about 3e-5, so even the smallest integer sample counts as sound.
        const size_t n = b.size() / static_cast<size_t>(c.bits / 8);
        for (size_t i = 0; i < n; ++i)
            if (std::fabs(hostValue(b, c.bits, i)) > 1e-6) return static_cast<int>(i) / c.channels;
        return -1;
    };
    auto peakFrom = [&](const Bytes& b, int from) {
        // Takes its start as a frame and multiplies by the channel count, as the samples are
        // interleaved.
        double peak = 0;
        const size_t n = b.size() / static_cast<size_t>(c.bits / 8);
        for (size_t i = static_cast<size_t>(from) * c.channels; i < n; ++i)
            peak = std::max(peak, std::fabs(hostValue(b, c.bits, i)));
        return peak;
    };
    // The impulse went in at frame 700 and has to be the first sound there, and at frame 1724 in
    // the player's stream.
    EXPECT_EQ(firstSound(aligned.pcm), at);
    EXPECT_EQ(firstSound(late), at + kPipelineLatencyFrames);
    // The burst (at half scale) is there in both, at the volume's unity gain.
    EXPECT_GT(peakFrom(aligned.pcm, burstAt - 10), 0.3);
    // Starts ten frames early to allow for a small shift, far enough from the impulse that the
    // peak found is the burst's. The limit of 0.3 leaves room for what the preset does to a tone
    // of 0.5.
    EXPECT_GT(peakFrom(late, burstAt + kPipelineLatencyFrames - 10), 0.3);
    // Lined up is the player's stream moved forward by the latency.
    EXPECT_TRUE(std::equal(late.begin() + kPipelineLatencyFrames * fb, late.end(), aligned.pcm.begin(),
                           aligned.pcm.end()));
    // The checks above judge position and level; these two compare every byte with the pipeline's
    // own output in both stream modes.
    EXPECT_EQ(aligned.pcm, pipelineOutput(pcm, c.bits, c.channels, 44100, presetSettings(0), 576));
    EXPECT_EQ(late, pipelineOutput(pcm, c.bits, c.channels, 44100, presetSettings(0), 576, Stream::kPlayer));
}

INSTANTIATE_TEST_SUITE_P(Formats, Align,
                         ::testing::Values(AlignCase{16, 2}, AlignCase{8, 1}, AlignCase{32, 2}),
                         [](const auto& info) {
                             return std::to_string(info.param.bits) + "bit_" +
                                    std::to_string(info.param.channels) + "ch";
                         });

TEST(Render, BypassGivesTheInputBackInEitherStream) {
    TempDir dir;
    const Bytes pcm = musicPcm(16, 2, 1500, 9);
    writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 16, 2, 44100, pcm);
    RunResult r = run(kRender, {"--bypass", dir.file("in.wav"), dir.file("out.raw")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Bypassed audio has no latency; taking 1024 frames away would cut the
    // start of the input off and shift the rest early.
    EXPECT_EQ(readBytes(dir.file("out.raw")), pcm);
    // The player's stream is as long as ever: the input, then the latency's silence.
    r = run(kRender, {"--bypass", "--player-stream", dir.file("in.wav"), dir.file("stream.raw")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Bytes padded = pcm;
    // Four bytes per frame of 16-bit stereo, so 1024 frames add 4096 zero bytes, which are silence
    // in this format.
    padded.resize(pcm.size() + kPipelineLatencyFrames * 4, 0);
    EXPECT_EQ(readBytes(dir.file("stream.raw")), padded);
}

// --- failures: one line, non-zero exit, nothing left behind ------------------

struct FailureCase {
    const char* name;
    // The placeholders let a case name files in a folder that does not exist until the test runs.
    std::vector<std::string> args;  // "@in" is a good input, "@dir/x" a name in the test folder
    const char* expect;             // a phrase the one line must contain
    // The disk-full cases pass 3000, where 2000 frames of 16-bit stereo take 8000 bytes as raw
    // samples, so some output fits before writing fails.
    long fileSizeLimit = 0;         // makes writing fail part-way
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class Failure : public ::testing::TestWithParam<FailureCase> {};

// Builds the whole set of fixtures for every case, notes what the folder holds, runs the renderer
// and requires the folder to be unchanged. Files that a case does not use are there as well, so
// damage to one of them would show.
TEST_P(Failure, ExitsNonZeroWithOneLineAndLeavesNothing) {
    const FailureCase& c = GetParam();
    TempDir dir;
    const Bytes pcm = musicPcm(16, 2, 2000, 1);
    writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 16, 2, 44100, pcm);
    writeIntFile(dir.file("nine.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 9, 44100,
                 std::vector<int>(9 * 100, 1 << 20));
    writeHostFile(dir.file("in48.wav"), SF_FORMAT_WAV, 16, 2, 48000, pcm);
    writeBytes(dir.file("text.wav"), Bytes{'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'});
    fs::create_directory(dir.path() / "folder");
    // Two more names for the input, one through a symbolic and one through a hard link. Comparing
    // path strings would not reveal that they are the same file.
    fs::create_symlink(dir.path() / "in.wav", dir.path() / "link.wav");
    fs::create_hard_link(dir.path() / "in.wav", dir.path() / "hard.wav");
    // Nobody reads from this FIFO, and an ordinary blocking open for writing would wait for a
    // reader, so the renderer has to recognise the file type before it opens it that way.
    ASSERT_EQ(mkfifo((dir.file("fifo.wav")).c_str(), 0600), 0);
    // Bytes that start like an MPEG frame and go on as noise.
    Bytes noise = {0xFF, 0xFB, 0x90, 0x64};
    // A generator with a fixed start, so each run tests the same bytes. Unsigned arithmetic wraps
    // by definition, and the top byte is taken because the low bits of such a generator repeat
    // after short periods.
    uint32_t state = 7;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1664525u + 1013904223u;
        noise.push_back(static_cast<unsigned char>(state >> 24));
    }
    writeBytes(dir.file("random.mp3"), noise);
    // A FLAC file spoilt in the middle: the renderer is already writing
    // when the decoder loses its way.
    writeHostFile(dir.file("spoilt.flac"), SF_FORMAT_FLAC, 16, 2, 44100, musicPcm(16, 2, 30000, 8));
    // Overwrites 4000 bytes from the middle on; the file must be longer than 8000 bytes for the
    // range to stay inside it. Its beginning stays intact, so opening succeeds and the error comes
    // during reading.
    Bytes flac = readBytes(dir.file("spoilt.flac"));
    std::fill(flac.begin() + static_cast<long>(flac.size() / 2),
              flac.begin() + static_cast<long>(flac.size() / 2 + 4000), 0x55);
    writeBytes(dir.file("spoilt.flac"), flac);
    // Taken after the last fixture and before the run, so any later difference is the renderer's
    // doing.
    const auto before = dir.entries();
    const Bytes inBefore = readBytes(dir.file("in.wav"));

    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        // Drops the five characters of the prefix and puts the rest into the test folder;
        // arguments without a placeholder go through as they are, among them /dev/null and the
        // option names.
        if (a.rfind("@dir/", 0) == 0)
            args.push_back(dir.file(a.substr(5)));
        else if (a == "@in")
            args.push_back(dir.file("in.wav"));
        else
            args.push_back(a);
    }
    const RunResult r = run(kRender, args, c.fileSizeLimit);
    EXPECT_NE(r.exitCode, 0);
    // A non-zero exit alone could also stand for a crash; no signal means the program ended by
    // itself.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(countLines(r.err), 1) << r.err;
    // Searching backwards from position 0 can match at the start alone, so this is a starts-with
    // test.
    EXPECT_EQ(r.err.rfind("sonivex-render: error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("pipe?"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.entries(), before);
    // The folder listing shows names, not contents. This catches an input that was overwritten,
    // which matters most for the cases whose output is the input under another name.
    EXPECT_EQ(readBytes(dir.file("in.wav")), inBefore);
}

// The case at 48000 Hz expects the error as the single line, so the note about the rate must not
// appear beside it. Values such as nan and inf are numbers to a usual float parser and have to be
// turned away by the range check. For an output that is the input, the same path, a detour through
// a folder and both kinds of link are tried.
INSTANTIATE_TEST_SUITE_P(
    Cases, Failure,
    ::testing::Values(
        FailureCase{"missing_input", {"@dir/none.wav", "@dir/out.wav"}, "cannot read"},
        FailureCase{"not_audio", {"@dir/text.wav", "@dir/out.wav"}, "not an audio file"},
        FailureCase{"random_bytes", {"@dir/random.mp3", "@dir/out.wav"}, "not an audio file"},
        FailureCase{"input_is_folder", {"@dir/folder", "@dir/out.wav"}, "cannot read"},
        FailureCase{"nine_channels", {"@dir/nine.wav", "@dir/out.wav"}, "has 9 channels; the plug-in takes at most 8"},
        FailureCase{"read_error_midway", {"@dir/spoilt.flac", "@dir/out.wav"}, "cannot read"},
        FailureCase{"disk_full_raw", {"@in", "@dir/out.raw"}, "cannot write", 3000},
        FailureCase{"disk_full_wav", {"@in", "@dir/out.wav"}, "cannot write", 3000},
        FailureCase{"disk_full_flac", {"@in", "@dir/out.flac"}, "cannot write", 3000},
        FailureCase{"disk_full_at_48000", {"@dir/in48.wav", "@dir/out.raw"}, "cannot write", 3000},
        FailureCase{"output_folder_missing", {"@in", "@dir/none/out.wav"}, "cannot write"},
        FailureCase{"output_unwritable", {"@in", "/proc/sonivex-out.wav"}, "cannot write"},
        FailureCase{"output_is_folder", {"@in", "@dir/folder"}, "cannot write"},
        FailureCase{"output_is_fifo", {"@in", "@dir/fifo.wav"}, "not a regular file"},
        FailureCase{"output_is_device", {"@in", "/dev/null"}, "not a regular file"},
        FailureCase{"unknown_format", {"--format", "xyz", "@in", "-"}, "--format"},
        FailureCase{"output_is_input", {"@in", "@in"}, "is the input"},
        FailureCase{
            "output_is_input_other_spelling", {"@in", "@dir/folder/../in.wav"}, "is the input"},
        FailureCase{"output_links_to_input", {"@in", "@dir/link.wav"}, "is the input"},
        FailureCase{"output_hard_link_of_input", {"@in", "@dir/hard.wav"}, "is the input"},
        FailureCase{"bass_above_range", {"--bass", "1.5", "@in", "@dir/out.wav"}, "0..1"},
        FailureCase{"exciter_below_range", {"--exciter", "-0.1", "@in", "@dir/out.wav"}, "0..1"},
        FailureCase{"surround_nan", {"--surround", "nan", "@in", "@dir/out.wav"}, "0..1"},
        FailureCase{"volume_infinite", {"--volume", "inf", "@in", "@dir/out.wav"}, "0..1"},
        FailureCase{"volume_not_a_number", {"--volume", "loud", "@in", "@dir/out.wav"}, "0..1"},
        FailureCase{"block_zero", {"--block", "0", "@in", "@dir/out.wav"}, "--block"},
        FailureCase{"block_negative", {"--block", "-5", "@in", "@dir/out.wav"}, "--block"},
        FailureCase{"block_not_a_number", {"--block", "big", "@in", "@dir/out.wav"}, "--block"},
        FailureCase{"block_above_bound", {"--block", "100000000", "@in", "@dir/out.wav"}, "1048576"},
        FailureCase{"bits_12", {"--bits", "12", "@in", "@dir/out.wav"}, "--bits"},
        FailureCase{"unknown_preset", {"--preset", "disco", "@in", "@dir/out.wav"},
                    "--preset: 'disco' is not a preset; the presets are classical, hiphop, jazz, rock, techno"},
        FailureCase{"flac_cannot_hold_float", {"--bits", "32", "@in", "@dir/out.flac"}, "exactly"},
        FailureCase{"ogg_is_lossy", {"@in", "@dir/out.ogg"}, "lossy and holds no exact samples"},
        FailureCase{"unknown_extension", {"@in", "@dir/out.xyz"}, "output format"},
        FailureCase{"no_output", {"@in"}, "OUTPUT"},
        FailureCase{"unknown_option", {"--louder", "@in", "@dir/out.wav"}, "--louder"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- empty and blank values: a clear error naming the option ----------------

// Every option that takes a value, each given nothing in the three ways a
// shell lets one write it. An empty --bits used to reach the reader as 0 bits
// (a crash); "--bits=" used to take the input's name as its value.
TEST(Render, EmptyOrBlankValuesAreRefusedNamingTheOption) {
    TempDir dir;
    writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 16, 2, 44100, musicPcm(16, 2, 500, 1));
    // Nine options in five spellings give 45 runs. An option that takes a value has to be added
    // here by hand to be covered.
    const char* options[] = {"--bits", "--bass", "--exciter", "--stereo", "--surround", "--volume",
                             "--block", "--preset", "--format"};
    struct Spelling {
        const char* name;
        bool joined;        // --bits=VALUE rather than --bits VALUE
        const char* value;
        const char* shown;  // how the message quotes it
    } spellings[] = {
        {"empty", false, "", "an empty value"},
        {"blank", false, " ", "a blank value ' '"},
        {"tab", false, "\t", "a blank value '\t'"},
        {"equals_nothing", true, "", "an empty value"},
        {"equals_blank", true, "  ", "a blank value '  '"},
    };
    for (const char* option : options) {
        for (const Spelling& sp : spellings) {
            SCOPED_TRACE(std::string(option) + " " + sp.name);
            std::vector<std::string> args;
            // Joined, option and value form one argument; otherwise the value is an argument of
            // its own, which may be an empty string.
            if (sp.joined)
                args = {std::string(option) + "=" + sp.value};
            else
                args = {option, sp.value};
            args.insert(args.end(), {dir.file("in.wav"), dir.file("out.wav")});
            const RunResult r = run(kRender, args);
            EXPECT_EQ(r.signal, 0);
            // Exit code 2 marks an error in the command line, as in the message cases below;
            // errors met with the files themselves give 1.
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(countLines(r.err), 1) << r.err;
            EXPECT_EQ(r.err.rfind(std::string("sonivex-render: error: ") + option + " was given " + sp.shown + "; it takes ", 0), 0u)
                << r.err;
            // If the input's name appeared in the message, the option would have swallowed the
            // next argument as its value.
            EXPECT_EQ(r.err.find("in.wav"), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(dir.file("out.wav")));
        }
    }
}

// --- what the renderer says about its command line, input and output -------

// A RIFF WAV header field, patched in place: the file then claims what the
// case needs (a rate, a data length) while its samples stay as they are.
void patch32(Bytes& file, size_t at, uint32_t value) {
    // Writes the lowest byte first, as RIFF requires: 5000 * 4 = 20000 is stored as 20 4E 00 00.
    // The file must reach at least four bytes past the offset.
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Where libsndfile's plain 16-bit WAV puts its data chunk's size and its samples.
constexpr size_t kRateField = 24, kByteRateField = 28, kDataSizeField = 40, kDataStart = 44;

struct MessageCase {
    const char* name;
    std::vector<std::string> args;  // "@x" is the file x in the test folder
    int exitCode;
    const char* expect;      // in the one line of stderr ("" for none at all)
    bool written;            // whether OUTPUT is there afterwards
    // The default of -1 leaves the samples unchecked, as for lossy or refused outputs.
    int renderedFrames = -1;  // when written as .raw: frames of the input the output must equal
    friend void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }
};

class Messages : public ::testing::TestWithParam<MessageCase> {};

// Writes one good WAV, derives damaged or unusual variants from it by patching the header or
// cutting the end, and runs the case on the one it names. A case may succeed and still have to
// print a line, so exit code, message and the presence of the output are checked separately.
TEST_P(Messages, SayWhatIsWrongAndWhatWasDone) {
    const MessageCase& c = GetParam();
    TempDir dir;
    constexpr int kFrames = 3000;
    const Bytes pcm = musicPcm(16, 2, kFrames, 4);
    writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 16, 2, 44100, pcm);
    const Bytes whole = readBytes(dir.file("in.wav"));
    // The patches rely on fixed offsets, which hold just when the header is exactly 44 bytes; an
    // extra chunk would shift them, and this assertion would stop the test.
    ASSERT_EQ(whole.size(), kDataStart + pcm.size());
    // Starts each variant from a fresh copy of the good file, so changes don't add up.
    const auto variant = [&](const std::string& name, auto change) {
        Bytes file = whole;
        change(file);
        writeBytes(dir.file(name), file);
    };
    // Cut short: the header still declares 3000 frames, 1000 are there.
    variant("cut.wav", [](Bytes& f) { f.resize(kDataStart + 1000 * 4); });
    // The header declares 5000 frames where the file has 3000.
    variant("overstated.wav", [](Bytes& f) { patch32(f, kDataSizeField, 5000 * 4); });
    // Both sides of each limit, 7999 and 8000, 192000 and 192001, and a rate far out at either
    // end.
    for (uint32_t rate : {1u, 7999u, 8000u, 192000u, 192001u, 10000000u})
        variant("rate" + std::to_string(rate) + ".wav", [rate](Bytes& f) {
            patch32(f, kRateField, rate);
            // Bytes per second has to agree with the patched rate: rate times 4 bytes for a 16-bit
            // stereo frame.
            patch32(f, kByteRateField, rate * 4);
        });
    // A writer that streams leaves the length open; that is no damage.
    variant("open_length.wav", [](Bytes& f) { patch32(f, kDataSizeField, 0xFFFFFFFFu); });

    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a[0] == '@' ? dir.file(a.substr(1)) : a);
    const RunResult r = run(kRender, args);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // An empty expectation demands silence on stderr; it does not mean that anything may be
    // printed.
    if (c.expect[0] == '\0') {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_EQ(countLines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
    }
    // Each case therefore has to give the output as its last argument, including the cases in
    // which it is never written.
    const std::string out = args.back();
    EXPECT_EQ(fs::exists(out), c.written);
    if (c.renderedFrames >= 0) {
        // Takes the first frames of the source, four bytes each. For the file cut at 1000 frames
        // the render must equal that of a complete file of 1000 frames, with nothing made up for
        // the missing 2000.
        const Bytes rendered(pcm.begin(), pcm.begin() + c.renderedFrames * 4);
        EXPECT_EQ(readBytes(out), pipelineOutput(rendered, 16, 2, 44100, presetSettings(0), 576));
    }
}

// Whether this libsndfile writes MPEG Layer III (1.1 and later).
bool writesMp3() {
    // Asks the library about the format without creating a file. Channels and rate have to be
    // filled in, as the check looks at the whole description.
    SF_INFO info{};
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    info.channels = 2;
    info.samplerate = 44100;
    return sf_format_check(&info) != 0;
}

std::vector<MessageCase> messageCases() {
    // Built in a function because one case depends on what the installed library can write. Among
    // the refusals, 2 stands for a faulty command line and 1 for an output format that needs
    // --lossy. A file cut short or a rate outside the range is reported even under --quiet, and
    // the exit code is still 0.
    std::vector<MessageCase> cases = {
        {"misspelt_option", {"--bas", "0.8", "@in.wav", "@out.wav"}, 2,
         "error: unknown option --bas; did you mean --bass?", false},
        {"misspelt_option_with_equals", {"--exciter=0.2", "--volum=0.4", "@in.wav", "@out.wav"}, 2,
         "error: unknown option --volum; did you mean --volume?", false},
        {"misspelt_flag", {"--algin", "@in.wav", "@out.wav"}, 2, "did you mean --align?", false},
        {"both_streams", {"--align", "--player-stream", "@in.wav", "@out.wav"}, 2,
         "--align excludes --player-stream", false},
        {"unknown_option_far_from_all", {"--frobnicate", "@in.wav", "@out.wav"}, 2,
         "error: unknown option --frobnicate (see --help)", false},
        {"not_a_number", {"--bass", "abc", "@in.wav", "@out.wav"}, 2,
         "error: --bass: 'abc' is not a number", false},
        {"number_out_of_range", {"--bass", "1.5", "@in.wav", "@out.wav"}, 2,
         "error: --bass: '1.5' is outside the valid range 0..1", false},
        {"ogg_without_lossy", {"@in.wav", "@out.ogg"}, 1,
         "Ogg Vorbis is lossy and holds no exact samples, whatever the --bits; give --lossy", false},
        {"opus_without_lossy", {"@in.wav", "@out.opus"}, 1, "Opus is lossy and holds no exact samples", false},
        {"mp3_without_lossy", {"@in.wav", "@out.mp3"}, 1,
         "MP3 (MPEG Layer III) is lossy and holds no exact samples", false},
        {"ogg_with_lossy", {"--lossy", "--quiet", "@in.wav", "@out.ogg"}, 0, "", true},
        {"cut_short", {"--quiet", "@cut.wav", "@out.raw"}, 0,
         "cut.wav' is cut short: 1000 of the 3000 frames its header declares were read", true, 1000},
        {"declares_more_than_it_holds", {"@overstated.wav", "@out.raw"}, 0,
         "is cut short: 3000 of the 5000 frames its header declares were read", true, 3000},
        {"length_left_open", {"@open_length.wav", "@out.raw"}, 0, "", true, 3000},
        {"rate_1_hz", {"--quiet", "@rate1.wav", "@out.wav"}, 0,
         "says its rate is 1 Hz, outside the 8000 to 192000 Hz the filters can be designed for", true},
        {"rate_7999_hz", {"--match-rate", "@rate7999.wav", "@out.wav"}, 0, "rate is 7999 Hz, outside", true},
        {"rate_8000_hz", {"--match-rate", "@rate8000.wav", "@out.wav"}, 0, "", true},
        {"rate_192000_hz", {"--match-rate", "@rate192000.wav", "@out.wav"}, 0, "", true},
        {"rate_192001_hz", {"--match-rate", "@rate192001.wav", "@out.wav"}, 0, "rate is 192001 Hz, outside", true},
        {"rate_10_mhz", {"@rate10000000.wav", "@out.wav"}, 0, "rate is 10000000 Hz, outside", true},
    };
    // Either way one MP3 case is added: with an encoder the file must be written, without one the
    // renderer must say so and leave no output.
    if (writesMp3())
        cases.push_back({"mp3_with_lossy", {"--lossy", "--quiet", "@in.wav", "@out.mp3"}, 0, "", true});
    else
        cases.push_back({"mp3_with_lossy_unsupported", {"--lossy", "@in.wav", "@out.mp3"}, 1,
                         "cannot write MP3", false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, Messages, ::testing::ValuesIn(messageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// What the lossy codecs hold back is the sound, so a render read back has
// the input's length and layout, not its samples.
TEST(Render, LossyOutputIsAudioOfTheInputsShape) {
    TempDir dir;
    const Bytes pcm = musicPcm(16, 2, 48000, 6);
    writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 16, 2, 48000, pcm);
    std::vector<std::string> names = {"out.ogg", "out.opus"};
    if (writesMp3()) names.push_back("out.mp3");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const RunResult r = run(kRender, {"--lossy", "--align", "--quiet", dir.file("in.wav"), dir.file(name)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        SF_INFO info{};
        SNDFILE* f = sf_open(dir.file(name).c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.samplerate, 48000);
        // MP3's encoder pads its frames; Vorbis and Opus keep the length.
        EXPECT_GE(info.frames, 48000);
        // Up to 4095 frames of padding are accepted, less than a tenth of a second at this rate.
        EXPECT_LT(info.frames, 48000 + 4096);
        sf_close(f);
    }
}

// OUTPUT - on a terminal would put binary PCM on the screen; as gzip does,
// the renderer refuses, and writes nothing.
TEST(Render, DashOnATerminalIsRefused) {
    TempDir dir;
    writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 16, 2, 44100, musicPcm(16, 2, 500, 1));
    // Opens a pseudo-terminal: the test keeps the master end, and the child gets the other end as
    // its standard output. O_NOCTTY keeps it from becoming the controlling terminal. Access has to
    // be granted and the lock released before the other end can be opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // Copied into a string, because ptsname returns a buffer it may reuse.
    const std::string terminal = ptsname(master);
    const std::string err = dir.file("err.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 126 for a failed setup and 127 for a failed exec stay distinct from the 1 expected of
        // the renderer. _exit leaves without running the exit handlers or flushing the stdio
        // buffers copied from the parent.
        if (slave < 0 || errFd < 0) _exit(126);
        dup2(slave, STDOUT_FILENO);
        // Stderr goes to a file, so the error message can't be mistaken for audio on the terminal.
        dup2(errFd, STDERR_FILENO);
        const std::string in = dir.file("in.wav");
        execl(kRender.c_str(), kRender.c_str(), in.c_str(), "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Nothing reached the terminal.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[256];
    // With the child gone and the master non-blocking, an untouched terminal gives an error or end
    // of file, so zero or less means that nothing was written.
    const ssize_t n = read(master, buffer, sizeof buffer);
    close(master);
    EXPECT_LE(n, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("standard output is a terminal: refusing to write audio to it"), std::string::npos)
        << text.str();
}

// --- the manual page: the texts of --help, as roff --------------------------

std::string collapsed(const std::string& text) {
    // Turns each run of white space into one space and drops it at both ends, so texts wrapped at
    // different widths can be compared. The cast is needed because isspace is undefined for
    // negative values, which a char above 127 may have.
    std::string out;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The page's words as a reader sees them: requests dropped, escapes undone.
std::string pageText(const std::string& page) {
    std::istringstream lines(page);
    std::string line, text;
    while (std::getline(lines, line)) {
        // Lines that begin with a dot are roff requests and are dropped, except the three that
        // carry visible words, which lose just the request itself.
        if (!line.empty() && line[0] == '.') {
            // The requests that carry words of their own.
            for (const char* request : {".B ", ".I ", ".SH "})
                if (line.rfind(request, 0) == 0) text += line.substr(std::strlen(request)) + "\n";
            continue;
        }
        text += line + "\n";
    }
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape takes two characters, and a font change such as \fI takes three: one step is
        // made for the f, one below, and one by the loop. Escapes other than the minus and the
        // backslash leave no text behind.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char e = text[i + 1];
            if (e == '-') out += '-';
            else if (e == 'e') out += '\\';
            else if (e == 'f') ++i;  // a font change: \fI, \fR
            ++i;
            continue;
        }
        out += text[i];
    }
    return collapsed(out);
}

// Every line of --help (the options' names, their texts, the footer's
// paragraphs and tables) is in the manual page, and the page the build
// installs is the one the renderer writes now.
TEST(Render, ManualPageSaysWhatHelpSays) {
    const RunResult help = run(kRender, {"--help"});
    const RunResult man = run(kRender, {"--help-man"});
    ASSERT_EQ(help.exitCode, 0);
    ASSERT_EQ(man.exitCode, 0) << man.err;
    EXPECT_EQ(man.out.rfind(".\\\"", 0), 0u);
    EXPECT_NE(man.out.find("\n.TH SONIVEX-RENDER 1 "), std::string::npos);
    EXPECT_NE(man.out.find("\n.SH NAME\nsonivex\\-render \\- "), std::string::npos);
    // The raw page serves the checks of its roff structure above; the loop below searches this
    // plain text.
    const std::string page = pageText(man.out);

    std::istringstream lines(help.out);
    std::string line;
    int checked = 0;
    bool inOptions = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Usage:", 0) == 0) continue;  // CLI11's own synopsis
        if (line == "Options:" || line == "Positionals:") {
            // From here on, lines are split into names and text, until the footer begins.
            inOptions = true;
            continue;
        }
        if (line.rfind("The effects", 0) == 0) inOptions = false;
        std::string piece = line;
        // An option line has two spaces and then a dash. Continuation lines are indented further,
        // match neither branch and are looked up whole.
        if (inOptions && line.size() > 2 && line[2] == '-') {
            // "  --bass 0..1               text": the names, then the text.
            const size_t gap = line.find("  ", 2);
            // The names end at the first double space. When there is none, the line holds names
            // alone, and there is no text left to look up.
            std::string names = collapsed(line.substr(0, gap));
            // Looks up the first word alone: from "--bass 0..1" that is --bass.
            EXPECT_NE(page.find(names.substr(0, names.find(' '))), std::string::npos) << names;
            piece = gap == std::string::npos ? "" : line.substr(gap);
        } else if (inOptions && line.size() > 2 && line[2] != ' ') {
            // "  INPUT TEXT REQUIRED   text": a positional and its text.
            const size_t gap = line.find("  ", 2);
            const std::string name = collapsed(line.substr(0, gap));
            EXPECT_NE(page.find(name.substr(0, name.find(' '))), std::string::npos) << line;
            piece = gap == std::string::npos ? "" : line.substr(gap);
        }
        piece = collapsed(piece);
        if (piece.empty()) continue;
        EXPECT_NE(page.find(piece), std::string::npos) << "--help says: " << piece;
        ++checked;
    }
    EXPECT_GT(checked, 40);  // the whole of --help was read, not a part

    std::ifstream built(SONIVEX_MAN_PAGE_PATH);
    std::stringstream installed;
    installed << built.rdbuf();
    // Compares the page built earlier with the one printed now, byte for byte, so a page that was
    // not rebuilt after a change of the options fails here.
    EXPECT_EQ(installed.str(), man.out) << SONIVEX_MAN_PAGE_PATH;

    // groff, where it is installed, takes the page without a warning.
    if (access("/usr/bin/groff", X_OK) == 0) {
        TempDir dir;
        writeBytes(dir.file("page.1"), Bytes(man.out.begin(), man.out.end()));
        // -ww switches every warning on and -z suppresses the formatted output, so anything on
        // stderr is a complaint about the page.
        const RunResult g = run("/usr/bin/groff", {"-man", "-Tutf8", "-ww", "-z", dir.file("page.1")});
        EXPECT_EQ(g.exitCode, 0);
        EXPECT_EQ(g.err, "");
    }
}

// Whatever ends a render part-way, neither the output nor a temporary file
// is left: the renderer writes into an unnamed file, which goes with the
// process, even when it dies of a signal it cannot catch.
class Killed : public ::testing::TestWithParam<int> {};

// Whether the process has a file open in `dir` (the unnamed file shows as
// "dir/#inode (deleted)").
bool writesInto(pid_t pid, const fs::path& dir) {
    // The error code keeps a process that has already gone from throwing: the directory then can't
    // be opened, the loop does not run and the answer is false.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const fs::path target = fs::read_symlink(entry.path(), ec);
        // The slash after the folder's name prevents a match with a folder whose name merely
        // begins the same. The input is left out because the renderer has it open in this folder
        // too.
        if (!ec && target.string().rfind(dir.string() + "/", 0) == 0 &&
            target.filename() != "in.wav")
            return true;
    }
    return false;
}

// Feeds the renderer through a FIFO so that it is held in the middle of a render, sends the signal
// there and looks at the folder before and after. The input is named in.wav because writesInto
// leaves out that name.
TEST_P(Killed, LeavesNothingBehind) {
    const int sig = GetParam();
    TempDir dir;
    const std::string fifo = dir.file("in.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = dir.file("out.wav");
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        // SIGQUIT dumps core by default; a limit of zero keeps a core file from being written.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        execl(kRender.c_str(), kRender.c_str(), "--quiet", fifo.c_str(), out.c_str(), nullptr);
        _exit(127);
    }
    // A WAV header that promises more audio than will ever come, then some
    // audio: the renderer starts writing and waits for the rest.
    const int w = open(fifo.c_str(), O_WRONLY);
    // Opening the FIFO for writing returns once the renderer has opened it for reading, so the two
    // are connected from here on.
    ASSERT_GE(w, 0);
    // Sixty seconds of 16-bit stereo, 10584000 bytes, of which the test sends 80000. The renderer
    // therefore keeps waiting for more and can't finish before the signal comes.
    const uint32_t dataBytes = 4u * 44100u * 60u;
    unsigned char header[44] = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W', 'A', 'V',
                                'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1, 2,   0,   4,
                                0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
    // The RIFF size counts what follows its own field: the 44 header bytes less the first 8, then
    // the samples.
    const uint32_t riff = dataBytes + 36;
    std::memcpy(header + 4, &riff, 4);
    std::memcpy(header + 40, &dataBytes, 4);
    ASSERT_EQ(write(w, header, sizeof header), static_cast<ssize_t>(sizeof header));
    const Bytes audio = musicPcm(16, 2, 20000, 4);
    ASSERT_EQ(write(w, audio.data(), audio.size()), static_cast<ssize_t>(audio.size()));

    // Wait (without a deadline on speed) until the output is being written.
    bool writing = false;
    // Gives up after 2000 tries of 10 ms, about 20 seconds, so a renderer that never starts
    // writing fails the test instead of hanging it.
    for (int i = 0; i < 2000 && !writing; ++i) {
        writing = writesInto(pid, dir.path());
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(writing);
    EXPECT_EQ(dir.entries(), std::set<std::string>{"in.wav"});  // nothing named meanwhile
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    // The FIFO stays open until the process is gone. Closed earlier, it would signal the end of
    // the input, and the renderer could finish its output before the signal arrived.
    close(w);
    // The process must be seen to die of the signal itself; a normal exit with an error code would
    // not satisfy this.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
    EXPECT_EQ(dir.entries(), std::set<std::string>{"in.wav"});
}

INSTANTIATE_TEST_SUITE_P(Signals, Killed, ::testing::Values(SIGINT, SIGTERM, SIGKILL, SIGQUIT),
                         [](const auto& info) {
                             return std::string(info.param == SIGINT    ? "SIGINT"
                                                : info.param == SIGTERM ? "SIGTERM"
                                                : info.param == SIGKILL ? "SIGKILL"
                                                                        : "SIGQUIT");
                         });

TEST(Render, OutputReplacesAnExistingFileAndKeepsUsualPermissions) {
    TempDir dir;
    const Bytes pcm = musicPcm(16, 1, 1000, 2);
    writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 16, 1, 44100, pcm);
    writeBytes(dir.file("out.raw"), Bytes(10, 'x'));
    const mode_t mask = umask(022);
    const RunResult r = run(kRender, {"--bypass", dir.file("in.wav"), dir.file("out.raw")});
    umask(mask);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readBytes(dir.file("out.raw")), pcm);
    struct stat st {};
    ASSERT_EQ(stat((dir.file("out.raw")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // The output took the place of the old file, and no temporary name was left beside it.
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"in.wav", "out.raw"}));
}

TEST(Render, AnExistingOutputKeepsItsPermissionBits) {
    TempDir dir;
    const Bytes pcm = musicPcm(16, 1, 1000, 2);
    writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 16, 1, 44100, pcm);
    // None of these is 0644, the usual mode of a new file, so a renderer that created the output
    // afresh with default permissions would fail.
    for (mode_t mode : {0600u, 0640u, 0755u, 0604u}) {
        writeBytes(dir.file("out.raw"), Bytes(10, 'x'));
        ASSERT_EQ(chmod((dir.file("out.raw")).c_str(), mode), 0);
        const RunResult r = run(kRender, {"--bypass", dir.file("in.wav"), dir.file("out.raw")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readBytes(dir.file("out.raw")), pcm);
        struct stat st {};
        ASSERT_EQ(stat((dir.file("out.raw")).c_str(), &st), 0);
        // The mask also covers the set-user, set-group and sticky bits, which must not appear.
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    }
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"in.wav", "out.raw"}));
}

// Runs the renderer with its standard output on a pipe, as in "... | aplay".
Bytes renderIntoPipe(const std::vector<std::string>& args, int& exitCode) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        // execv wants an array of non-const pointers ended by a null pointer, but does not change
        // the strings. They belong to kRender and args, which outlive the call.
        std::vector<char*> argv{const_cast<char*>(kRender.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kRender.c_str(), argv.data());
        _exit(127);
    }
    // As long as the parent held the write end open, the read loop would never see the end of the
    // stream.
    close(fds[1]);
    Bytes got;
    unsigned char buffer[65536];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        // An interrupted read is tried again; 0 is the end of the stream, and any other error ends
        // the loop as well.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.insert(got.end(), buffer, buffer + n);
    }
    close(fds[0]);
    int status = 0;
    // Waiting comes after the reading. The other way round, the renderer could block on a full
    // pipe while the parent waited for it to end.
    waitpid(pid, &status, 0);
    // -1 stands for a death by signal, which no normal exit code can be.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return got;
}

TEST(Render, DashWritesToStandardOutputRawOrInTheContainerNamed) {
    TempDir dir;
    const Bytes pcm = musicPcm(16, 2, 6000, 9);
    writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 16, 2, 44100, pcm);
    const Bytes expected = pipelineOutput(pcm, 16, 2, 44100, presetSettings(0), 576);
    const auto before = dir.entries();

    // Raw, into a file and into a pipe.
    const RunResult r = run(kRender, {"--quiet", dir.file("in.wav"), "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // run hands back standard output as text, so it is copied into bytes for the comparison.
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), expected);
    int code = -1;
    EXPECT_EQ(renderIntoPipe({"--quiet", dir.file("in.wav"), "-"}, code), expected);
    EXPECT_EQ(code, 0);

    // A container, which a pipe gets complete with its header.
    for (const char* format : {"wav", "flac", "aiff"}) {
        SCOPED_TRACE(format);
        const Bytes file = renderIntoPipe({"--quiet", "--format", format, dir.file("in.wav"), "-"}, code);
        EXPECT_EQ(code, 0);
        // The piped container goes into a file so that it can be read back like any other; it is
        // removed at the end of each round, as the folder must end up as it began.
        writeBytes(dir.file("piped"), file);
        const HostFile back = readHostFile(dir.file("piped"), 16);
        EXPECT_EQ(back.pcm, expected);
        fs::remove(dir.path() / "piped");
    }
    EXPECT_EQ(dir.entries(), before);
}

TEST(Render, FloatWavCarriesNoPeakChunkSoTwoRendersAreTheSameFile) {
    TempDir dir;
    const Bytes pcm = musicPcm(32, 2, 3000, 6);
    writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 32, 2, 44100, pcm);
    ASSERT_EQ(run(kRender, {"--bits", "32", dir.file("in.wav"), dir.file("a.wav")}).exitCode, 0);
    // PEAK holds the time of writing, in whole seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(run(kRender, {"--bits", "32", dir.file("in.wav"), dir.file("b.wav")}).exitCode, 0);
    const Bytes a = readBytes(dir.file("a.wav"));
    EXPECT_EQ(a, readBytes(dir.file("b.wav")));
    // The RIFF chunks, one by one.
    std::vector<std::string> chunks;
    // Begins after the 12 bytes of RIFF, size and WAVE. Each chunk has 8 bytes of name and size,
    // then its data, padded to an even length: a 16-byte fmt chunk at 12 puts the next one at 36.
    for (size_t at = 12; at + 8 <= a.size();) {
        chunks.emplace_back(a.begin() + static_cast<long>(at), a.begin() + static_cast<long>(at) + 4);
        uint32_t size;
        std::memcpy(&size, a.data() + at + 4, 4);
        at += 8 + size + (size & 1);
    }
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "PEAK"), 0);
    // Finding the data chunk shows that the walk really went through the file, so the missing PEAK
    // means something.
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "data"), 1);
    EXPECT_EQ(readHostFile(dir.file("a.wav"), 32).pcm,
              pipelineOutput(pcm, 32, 2, 44100, presetSettings(0), 576));
}

struct VolumeSpelling {
    const char* text;
    float value;
};

TEST(Render, VolumeTakesEveryValueInRangeHoweverWritten) {
    TempDir dir;
    const Bytes pcm = musicPcm(16, 2, 3000, 12);
    writeHostFile(dir.file("in.wav"), SF_FORMAT_WAV, 16, 2, 44100, pcm);
    // 1e-50 is too small for a float and becomes 0, while 1e-40 still fits as a denormal and has
    // to be kept. The long form of one half rounds to 0.5.
    const VolumeSpelling spellings[] = {{"1e-50", 0.0f}, {"0", 0.0f},      {"-0", 0.0f},
                                        {"+.5", 0.5f},   {"5e-1", 0.5f},   {"0.50000000000000000001", 0.5f},
                                        {"1", 1.0f},     {"1.000", 1.0f},  {"3e-1", 0.3f},
                                        {"1e-40", 1e-40f}};
    for (const VolumeSpelling& v : spellings) {
        SCOPED_TRACE(v.text);
        const RunResult r = run(kRender, {"--quiet", "--volume", v.text, dir.file("in.wav"), dir.file("out.raw")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        Settings settings = presetSettings(0);
        settings.volume = v.value;
        // Comparing renders shows the value that reached the pipeline, so a spelling that was
        // accepted but misread would be noticed.
        EXPECT_EQ(readBytes(dir.file("out.raw")), pipelineOutput(pcm, 16, 2, 44100, settings, 576));
    }
}

TEST(Render, HelpDescribesEffectsPresetsAndOptions) {
    const RunResult r = run(kRender, {"--help"});
    EXPECT_EQ(r.exitCode, 0);
    // Searches the output as printed, so the phrases with several spaces also fix the layout of
    // the table they come from.
    for (const char* word : {"--preset", "--bass", "--exciter", "--surround", "--volume",
                             "--bypass", "--bits", "--block", "1048576", "--format", "standard output",
                             "--align", "--quiet", "150 Hz",
                             "2500 Hz", "classical", "hiphop", "jazz", "rock", "techno", "Example",
                             "--match-rate", "24 bits", "3 to 8 channels", "more channels    refused"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace sonivex::tooltest
