// The formats beyond the stages' own: packed 24-bit samples, 3 to 8 channels,
// and the filters designed for the stream's rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/engine.h"
#include "engine/presets.h"

// Counts every allocation of the process, so that a test can show that a
// stretch of audio took none. GCC takes the malloc/free pair for a mismatch.
// The thread sanitizer's runtime brings its own operator new: there the
// count is not taken.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SONIVEX_NO_ALLOCATION_COUNT 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define SONIVEX_NO_ALLOCATION_COUNT 1
#endif

namespace {
// Atomic because the replaced operators serve every thread of the process. Relaxed order is enough
// for a count that a test reads before and after its own calls.
std::atomic<long> allocations{0};
#ifdef SONIVEX_NO_ALLOCATION_COUNT
constexpr bool kCountsAllocations = false;
#else
constexpr bool kCountsAllocations = true;
#endif
}  // namespace

#ifndef SONIVEX_NO_ALLOCATION_COUNT
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Replaces the global operator, so allocations inside the standard library's containers are
// counted too. A request for zero bytes asks malloc for one, because malloc(0) may return null and
// that would be taken here for a failure.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the scalar form, so an array allocation is counted once, there.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms are replaced as well, so that whichever one a delete expression picks, memory
// from malloc goes back through free.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

using namespace sonivex;

namespace {

constexpr double kTwoPi = 6.283185307179586;
using Bytes = std::vector<unsigned char>;

// Sets every parameter from one row of the preset table. Two engines made with the same preset
// start out alike, which the comparisons of output bytes below depend on.
std::unique_ptr<Engine> makeEngine(int preset = 0) {
    auto e = std::make_unique<Engine>();
    for (int i = 0; i < kParameterCount; ++i) e->setParameter(i, kPresets[preset][i]);
    return e;
}

// A different music-like signal on every channel, in -level..level.
double voice(int frame, int channel, int rate, double level) {
    const double t = static_cast<double>(frame) / rate;
    // Full strength for short bursts, a tenth of it otherwise. On channel 0 frames 0 to 99 are
    // loud (99 * 7 = 693, below 700), and this recurs about every 1286 frames. The 1013 shifts the
    // bursts from channel to channel, so swapped channels would show.
    const double burst = (frame * 7 + channel * 1013) % 9000 < 700 ? 1.0 : 0.1;
    // The weights 0.45, 0.3 and 0.25 add up to 1, so the sum stays within the level and
    // putSample() has no overflow to handle.
    return level * (0.45 * std::sin(kTwoPi * (50 + 7 * channel) * t) +
                    0.3 * std::sin(kTwoPi * (440 + 130 * channel) * t) +
                    0.25 * burst * std::sin(kTwoPi * (3100 + 411 * channel) * t + 0.1 * (frame % 3)));
}

// Writes one sample from a value in -1..1. The integer scales are the largest positive values
// (127, 32767, 8388607), so 1.0 still fits. 8-bit samples are unsigned with silence at 128, and a
// depth other than 8, 16 or 24 is written as a 4-byte float.
void putSample(unsigned char* p, int bits, double v) {
    switch (bits) {
    case 8: p[0] = static_cast<unsigned char>(std::lround(v * 127) + 128); break;
    case 16: {
        const int16_t s = static_cast<int16_t>(std::lround(v * 32767));
        std::memcpy(p, &s, 2);
        break;
    }
    case 24: {
        const int32_t s = static_cast<int32_t>(std::lround(v * 8388607));
        p[0] = static_cast<unsigned char>(s);
        p[1] = static_cast<unsigned char>(s >> 8);
        p[2] = static_cast<unsigned char>(s >> 16);
        break;
    }
    default: {
        const float f = static_cast<float>(v);
        std::memcpy(p, &f, 4);
    }
    }
}

// The shift left by 8 brings bit 23 into the sign position and the shift back spreads it. Bytes FF
// FF FF give 0x00FFFFFF, then 0xFFFFFF00, then -1.
int32_t get24(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16) << 8 >> 8;
}

Bytes music(int frames, int bits, int channels, int rate = 44100, double level = 0.5) {
    const int bytes = bits / 8;
    Bytes out(static_cast<size_t>(frames) * channels * bytes);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            putSample(out.data() + (static_cast<size_t>(f) * channels + c) * bytes, bits, voice(f, c, rate, level));
    return out;
}

// Takes the samples by value because process() works in place: the caller's input stays intact for
// later comparison. The last block may be short: 20000 frames in blocks of 576 make 34 full ones
// and one of 416.
Bytes render(Engine& e, Bytes pcm, int bits, int channels, int rate = 44100, int block = 576) {
    const size_t frameBytes = static_cast<size_t>(bits / 8) * channels;
    const int frames = static_cast<int>(pcm.size() / frameBytes);
    for (int start = 0; start < frames; start += block) {
        const int n = std::min(block, frames - start);
        EXPECT_EQ(e.process(pcm.data() + start * frameBytes, n, bits, channels, rate), n);
    }
    return pcm;
}

// Channels from..from+count of every frame.
Bytes pick(const Bytes& pcm, int bits, int channels, int from, int count) {
    const size_t bytes = bits / 8;
    const size_t frames = pcm.size() / (bytes * channels);
    Bytes out;
    for (size_t f = 0; f < frames; ++f) {
        const unsigned char* p = pcm.data() + (f * channels + from) * bytes;
        out.insert(out.end(), p, p + count * bytes);
    }
    return out;
}

}  // namespace

// Feeds the same samples to two engines set alike, once packed and once as floats, and compares
// the results sample by sample.
TEST(TwentyFourBits, FollowTheFloatPathOfTheSameInputWithinOneStep) {
    for (int channels : {1, 2}) {
        const int frames = 20000;
        // Loud, and with the volume up, so that the clamp is reached too.
        const Bytes input = music(frames, 24, channels, 44100, 0.95);
        Bytes asFloat(static_cast<size_t>(frames) * channels * 4);
        for (size_t i = 0; i < asFloat.size() / 4; ++i) {
            // Dividing by 2^23 loses nothing, since a float's 24-bit significand holds every
            // 24-bit sample. Both engines therefore start from equal values, and a difference can
            // only arise later.
            const float v = static_cast<float>(get24(&input[3 * i]) / 8388608.0);
            std::memcpy(&asFloat[4 * i], &v, 4);
        }
        auto floatEngine = makeEngine(4);
        auto packedEngine = makeEngine(4);
        floatEngine->stereo().setVolume(0.8f);
        packedEngine->stereo().setVolume(0.8f);
        const Bytes viaFloat = render(*floatEngine, asFloat, 32, channels);
        const Bytes out = render(*packedEngine, input, 24, channels);

        int clamped = 0;
        for (size_t i = 0; i < out.size() / 3; ++i) {
            float f;
            std::memcpy(&f, &viaFloat[4 * i], 4);
            // The expected sample is cut toward zero and then clamped. A float of 1.0 scales to
            // 8388608, one more than 24 bits can hold, so it has to become 8388607.
            const double want = std::fmax(-8388608.0, std::fmin(8388607.0, std::trunc(f * 8388608.0)));
            const int32_t got = get24(&out[3 * i]);
            ASSERT_LE(std::fabs(got - want), 1.0) << channels << " channels, sample " << i;
            // The index counts samples, not frames, so the silent start is the latency times the
            // channel count: twice as many entries in stereo as in mono.
            if (i < static_cast<size_t>(kPipelineLatencyFrames) * channels) {
                ASSERT_EQ(got, 0) << i;
            }
            clamped += got == 8388607 || got == -8388608;
        }
        // Shows that the loud input really reached an end stop. Without this the loop could pass
        // and never have compared a clamped sample.
        EXPECT_GT(clamped, 0) << channels;
        EXPECT_EQ(packedEngine->clipIndicator().request.load(), kIndicatorLit) << channels;
        // Guards against an engine that hands the block back unprocessed.
        EXPECT_NE(pick(out, 24, channels, 0, channels), pick(input, 24, channels, 0, channels));

        for (int block : {1, 37, 1000, 4096}) {
            auto e = makeEngine(4);
            e->stereo().setVolume(0.8f);
            EXPECT_EQ(render(*e, input, 24, channels, 44100, block), out) << channels << ", block " << block;
        }
    }
}

// The counterpart of the loud case: neither a request nor a counted clip may come from a signal at
// level 0.2.
TEST(TwentyFourBits, QuietOutputNeverLightsTheClipIndicator) {
    auto e = makeEngine(0);
    render(*e, music(20000, 24, 2, 44100, 0.2), 24, 2);
    EXPECT_EQ(e->clipIndicator().request.load(), kIndicatorNoRequest);
    EXPECT_EQ(e->stereo().clipCount(), 0);
}

TEST(ManyChannels, FrontPairIsTheStereoStreamAndTheRestIsDelayed) {
    const int frames = 9000;
    for (int bits : {8, 16, 24, 32}) {
        for (int channels : {3, 6, 8}) {
            const Bytes input = music(frames, bits, channels);
            // Another host block size than the stereo reference's.
            const Bytes out = render(*makeEngine(1), input, bits, channels, 44100, 1000);
            // The reference engine gets the front two channels alone, so any influence of the
            // other channels on the pair would break the equality.
            const Bytes stereo = render(*makeEngine(1), pick(input, bits, channels, 0, 2), bits, 2);
            EXPECT_EQ(pick(out, bits, channels, 0, 2), stereo) << bits << " bits, " << channels << " channels";

            const int extra = channels - 2;
            const Bytes rest = pick(out, bits, channels, 2, extra);
            const Bytes restIn = pick(input, bits, channels, 2, extra);
            // The delay in bytes of the picked-out channels. At 24 bits and 6 channels that is 4 *
            // 3 = 12 bytes for each frame of latency.
            const size_t latency = static_cast<size_t>(kPipelineLatencyFrames) * extra * bits / 8;
            const unsigned char silence = bits == 8 ? 128 : 0;
            for (size_t i = 0; i < latency; ++i) ASSERT_EQ(rest[i], silence) << bits << " bits @" << i;
            // The output after the silence must be the start of the input, byte for byte. The
            // input's last frames, as many as the latency, are still in the engine, so the shorter
            // output range sets the length compared.
            EXPECT_TRUE(std::equal(rest.begin() + latency, rest.end(), restIn.begin()))
                << bits << " bits, " << channels << " channels";
        }
    }
}

TEST(ManyChannels, ChangeOfChannelCountStartsTheDelayFromSilence) {
    for (int bits : {8, 24}) {
        auto e = makeEngine();
        // Fills the delay with a six-channel stream first. Were anything of it kept, it would come
        // out in the silent stretch checked below.
        render(*e, music(3000, bits, 6), bits, 6);
        const Bytes input = music(3000, bits, 4, 44100, 0.3);
        const Bytes rest = pick(render(*e, input, bits, 4), bits, 4, 2, 2);
        const Bytes restIn = pick(input, bits, 4, 2, 2);
        const size_t latency = static_cast<size_t>(kPipelineLatencyFrames) * 2 * bits / 8;
        const unsigned char silence = bits == 8 ? 128 : 0;
        for (size_t i = 0; i < latency; ++i) ASSERT_EQ(rest[i], silence) << bits << " bits @" << i;
        EXPECT_TRUE(std::equal(rest.begin() + latency, rest.end(), restIn.begin())) << bits;
    }
}

TEST(ManyChannels, BypassPassesEveryChannelAndTheStreamResumes) {
    const Bytes input = music(8000, 24, 6);
    const Bytes want = render(*makeEngine(2), input, 24, 6);
    auto e = makeEngine(2);
    // 8000 frames of 18 bytes halve to 72000 bytes, exactly 4000 frames, so the cut falls between
    // frames.
    const size_t half = input.size() / 2;
    Bytes first = render(*e, Bytes(input.begin(), input.begin() + half), 24, 6);
    e->setBypass(true);
    const Bytes other = music(3000, 24, 6, 44100, 0.9);
    // Under bypass the bytes come back at once, without the latency. The block size and level
    // differ from the main stream's, so that a leak into the delay would show in the final
    // comparison.
    EXPECT_EQ(render(*e, other, 24, 6, 44100, 700), other);
    e->setBypass(false);
    const Bytes second = render(*e, Bytes(input.begin() + half, input.end()), 24, 6);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, want);
}

namespace {

// The engine's gain in dB for a steady sine on both channels, measured on
// the left by projection over whole periods once the look-ahead settled.
double gainDecibels(int rate, double hz, bool match) {
    auto e = makeEngine(0);
    e->setMatchRate(match);
    const int frames = 3 * rate;
    const double amplitude = 0.25;
    std::vector<float> pcm(2 * static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f)
        pcm[2 * f] = pcm[2 * f + 1] = static_cast<float>(amplitude * std::sin(kTwoPi * hz * f / rate));
    for (int start = 0; start < frames; start += 576)
        e->process(reinterpret_cast<unsigned char*>(pcm.data() + 2 * start), std::min(576, frames - start), 32, 2,
                   rate);
    // With whole-number frequencies this is one second: 60 periods at 60 Hz and 44100 Hz span n =
    // 44100 frames. Over whole periods sine and cosine are orthogonal and a constant offset
    // cancels.
    const int periods = static_cast<int>(hz);  // one second's worth
    const int n = static_cast<int>(std::lround(periods * rate / hz));
    const int from = frames - n;
    double s = 0, c = 0;
    for (int f = from; f < frames; ++f) {
        const double phase = kTwoPi * hz * (f - kPipelineLatencyFrames) / rate;
        s += pcm[2 * f] * std::sin(phase);
        c += pcm[2 * f] * std::cos(phase);
    }
    // The root of the two squared sums is the output amplitude times n / 2, whatever the phase. An
    // output of 0.25 over 44100 frames gives 5512.5, which comes back as 0.25, a ratio of 1 and 0
    // dB.
    return 20 * std::log10(2 * std::sqrt(s * s + c * c) / n / amplitude);
}

}  // namespace

TEST(MatchRate, GainsAt96kHzFollowThoseAt44100Hz) {
    for (double hz : {60.0, 300.0, 6000.0}) {
        const double reference = gainDecibels(44100, hz, false);
        const double matched = gainDecibels(96000, hz, true);
        EXPECT_NEAR(matched, reference, 0.5) << hz << " Hz";
        // At 44100 Hz the option must make no difference at all, so the tolerance here is only
        // that of rounding, not half a decibel.
        EXPECT_DOUBLE_EQ(gainDecibels(44100, hz, true), reference) << hz << " Hz";
    }
    // Without the option the split points move with the rate, and the gains with them.
    double largest = 0;
    for (double hz : {60.0, 300.0, 6000.0})
        largest = std::fmax(largest, std::fabs(gainDecibels(96000, hz, false) - gainDecibels(44100, hz, false)));
    // One of the three tones moving by more than 1 dB is enough. It proves that the half decibel
    // above is the option's doing and not an insensitive measurement.
    EXPECT_GT(largest, 1.0);
}

TEST(MatchRate, LeavesTheOutputAlone_At44100HzAndOutsideTheRange) {
    struct Case {
        int bits, channels, rate;
    } cases[] = {{16, 2, 44100}, {32, 1, 44100}, {24, 6, 44100}, {16, 2, 7999}, {8, 2, 192001}, {32, 2, 0}};
    for (const Case& c : cases) {
        // The signal is made for the default rate, not for the case's: voice() divides by the
        // rate, and one case passes 0. Only process() is told the odd rate.
        const Bytes input = music(8000, c.bits, c.channels);
        auto on = makeEngine(3);
        on->setMatchRate(true);
        EXPECT_EQ(render(*on, input, c.bits, c.channels, c.rate), render(*makeEngine(3), input, c.bits, c.channels, c.rate))
            << c.bits << " bits, " << c.channels << " channels, " << c.rate << " Hz";
        // A rate outside the range leaves the filters at their 44100 Hz design. 7999 and 192001
        // lie just past the ends 8000 and 192000, which the next test uses as valid rates.
        EXPECT_EQ(on->designRate(), 44100);
    }
    // With the option off the rate changes nothing at all.
    const Bytes input = music(8000, 16, 2);
    EXPECT_EQ(render(*makeEngine(3), input, 16, 2, 96000), render(*makeEngine(3), input, 16, 2, 44100));
}

TEST(MatchRate, ChangeOfRateRedesignsAndRestartsWithoutAllocating) {
    auto a = makeEngine(1);
    auto b = makeEngine(1);
    a->setMatchRate(true);
    b->setMatchRate(true);
    render(*a, music(5000, 24, 6, 48000), 24, 6, 48000);
    Bytes block = music(3000, 24, 6, 192000, 0.8);
    // The count is read after the block exists, and process() is called directly, since render()
    // would copy a vector and add to it. Both calls bring a new rate, so each has to redesign.
    const long before = allocations.load();
    a->process(block.data(), 3000, 24, 6, 192000);
    a->process(block.data(), 3000, 24, 6, 8000);
    // Without the replaced operators the count never moves, and the comparison would prove
    // nothing.
    if (kCountsAllocations) {
        EXPECT_EQ(allocations.load(), before);
    }
    EXPECT_EQ(a->designRate(), 8000);
    EXPECT_EQ(a->stereo().designRate(), 8000);

    // Gives b another rate, length and level than a has had, so the two engines arrive at the next
    // stream with different pasts.
    render(*b, music(7000, 24, 6, 96000, 0.2), 24, 6, 96000);
    // Both now meet a 48 kHz stream; neither remembers what came before.
    const Bytes input = music(6000, 24, 6, 48000);
    // Equal from the first byte on, so neither filter state nor delayed samples of the old rate
    // survive the change.
    EXPECT_EQ(render(*a, input, 24, 6, 48000), render(*b, input, 24, 6, 48000));

    // The widening delay keeps its share of the ring, here at the highest rate.
    b->process(block.data(), 100, 16, 2, 192000);
    // A tenth of a second at 192000 Hz is 19200. The delay target is 0.099 of that, about 1900.8.
    EXPECT_EQ(b->stereo().delayLength(), 19200);
    EXPECT_FLOAT_EQ(b->stereo().delayTarget(), 192000 * 0.1f * 0.099f);
    EXPECT_EQ(b->exciter().designRate(), 192000.0f);
    EXPECT_EQ(b->bass().designRate(), 192000.0f);
}
