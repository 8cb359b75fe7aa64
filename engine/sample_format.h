// How host PCM becomes the stages' floats and goes back again.
//
// Every stage walks a chunk frame by frame with these helpers, so the
// scaling, the 1e-12 offset and the clamping live in exactly one place.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/pair.h"

namespace sonivex {

// Added to every decoded sample, silence included, so the filters never run
// on exact zeros (denormal-free tails on the x87-era hosts this mirrors).
inline constexpr float kDecodeOffset = 9.99999996e-13f;  // bit pattern 0x2B8CBCCC

// Only these reach a stage; anything else is handed back untouched.
inline bool isSupportedFormat(int bitsPerSample, int channels) {
    return (bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 32) &&
           (channels == 1 || channels == 2);
}

// Calls f.template operator()<Channels, BytesPerSample>() for the chunk's
// layout, so that a stage's loop is compiled once per layout with the
// format decisions out of the inner loop.
template <typename F>
void withLayout(int bytesPerSample, int channels, F&& f) {
    const bool stereo = channels == 2;
    switch (bytesPerSample) {
    case 1: stereo ? f.template operator()<2, 1>() : f.template operator()<1, 1>(); break;
    case 2: stereo ? f.template operator()<2, 2>() : f.template operator()<1, 2>(); break;
    default: stereo ? f.template operator()<2, 4>() : f.template operator()<1, 4>(); break;
    }
}

// Float input is held within this bound, 60 dB over full scale: far above
// any real audio, and low enough that no intermediate value in the stages can
// overflow. A single sample near the float's limit would otherwise turn the
// crossovers' state into infinity and then NaN for the rest of the session.
inline constexpr float kFloatInputBound = 1000.0f;

// Reads one sample at p. A non-finite float is read as silence: letting a NaN
// or infinity into the recursive filters would poison them for the rest of
// the session.
inline float decodeSample(const unsigned char* p, int bytesPerSample) {
    switch (bytesPerSample) {
    case 1:
        return static_cast<float>((static_cast<int>(p[0]) - 128) * 0.0078125 +
                                  static_cast<double>(kDecodeOffset));
    case 2: {
        int16_t s;
        std::memcpy(&s, p, sizeof s);
        return static_cast<float>(s * 0.000030517578125 + static_cast<double>(kDecodeOffset));
    }
    default: {
        float f;
        std::memcpy(&f, p, sizeof f);
        if (!std::isfinite(f))
            f = 0.0f;
        else if (f > kFloatInputBound)
            f = kFloatInputBound;
        else if (f < -kFloatInputBound)
            f = -kFloatInputBound;
        return static_cast<float>(static_cast<double>(f) + static_cast<double>(kDecodeOffset));
    }
    }
}

#if SONIVEX_PAIRS
// decodeSample() for the two channels of a stereo frame.
template <int BytesPerSample>
inline pair::F decodePair(const unsigned char* p) {
    using namespace pair;
    if constexpr (BytesPerSample == 1) {
        const __m128i bytes = _mm_cvtsi32_si128(p[0] | p[1] << 8);
        const __m128i zero = _mm_setzero_si128();
        const __m128i v = _mm_sub_epi32(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero), _mm_set1_epi32(128));
        return narrow(add(mul(_mm_cvtepi32_pd(v), splat(0.0078125)), splat(static_cast<double>(kDecodeOffset))));
    } else if constexpr (BytesPerSample == 2) {
        int32_t both;
        std::memcpy(&both, p, sizeof both);
        const __m128i s = _mm_cvtsi32_si128(both);
        const __m128i v = _mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16);
        return narrow(add(mul(_mm_cvtepi32_pd(v), splat(0.000030517578125)), splat(static_cast<double>(kDecodeOffset))));
    } else {
        return makeF(decodeSample(p, 4), decodeSample(p + 4, 4));
    }
}
#endif

// The decoding at the engine's input edge: count samples of PCM at pcm to
// floats at out (decodeSample each), two at a time where the build pairs.
template <int BytesPerSample>
inline void decodeRun(const unsigned char* pcm, int count, float* out) {
    int i = 0;
#if SONIVEX_PAIRS
    for (; i + 1 < count; i += 2) pair::store2(out + i, decodePair<BytesPerSample>(pcm + i * BytesPerSample));
#endif
    for (; i < count; ++i) out[i] = decodeSample(pcm + i * BytesPerSample, BytesPerSample);
}

inline void decodeSamples(const unsigned char* pcm, int count, int bytesPerSample, float* out) {
    switch (bytesPerSample) {
    case 1: decodeRun<1>(pcm, count, out); break;
    case 2: decodeRun<2>(pcm, count, out); break;
    default: decodeRun<4>(pcm, count, out); break;
    }
}

// Packed 24-bit samples never reach a stage: the engine carries them on the
// 32-bit float path, exactly (every 24-bit value is a float), and back.
inline constexpr float kPacked24Scale = 8388608.0f;

inline float decodePacked24(const unsigned char* p) {
    const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                           static_cast<uint32_t>(p[2]) << 16) << 8 >> 8;
    return static_cast<float>(s) / kPacked24Scale;
}

// The 16-bit encoder's rules at 24 bits: truncated toward zero, clamped, a
// NaN is silence, and only the top overflow is a clip.
inline bool encodePacked24(unsigned char* p, float v) {
    const float w = static_cast<float>(static_cast<double>(v) * kPacked24Scale);
    int32_t s;
    bool clip = false;
    if (w > 8388607.0f) { s = 8388607; clip = true; }
    else if (w < -8388608.0f) s = -8388608;
    else if (w != w) s = 0;
    else s = static_cast<int32_t>(w);
    const uint32_t u = static_cast<uint32_t>(s);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    return clip;
}

// A float sample as computed, however far past full scale, for an owner
// that holds the output down itself; a NaN is still silence.
inline void storeUnclamped(unsigned char* p, float v) {
    if (v != v) v = 0.0f;
    std::memcpy(p, &v, sizeof v);
}

// Writes v at p with clamping. Returns true when the value overflowed at the
// top, which is the only overflow that counts as a clip. A NaN is written as
// the format's silence rather than converted (undefined for integers, and
// meaningless to the host for floats).
inline bool encodeSample(unsigned char* p, int bytesPerSample, float v) {
    switch (bytesPerSample) {
    case 1: {
        const float w = static_cast<float>(static_cast<double>(v) * 128 + 128.5);
        if (w > 255.0f) { p[0] = 255; return true; }
        if (w < 0.0f) { p[0] = 0; return false; }
        if (w != w) { p[0] = 128; return false; }
        p[0] = static_cast<unsigned char>(static_cast<int>(w));
        return false;
    }
    case 2: {
        const float w = static_cast<float>(static_cast<double>(v) * 32768);
        int16_t s;
        bool clip = false;
        if (w > 32767.0f) { s = 32767; clip = true; }
        else if (w < -32768.0f) s = -32768;
        else if (w != w) s = 0;
        else s = static_cast<int16_t>(static_cast<int>(w));
        std::memcpy(p, &s, sizeof s);
        return clip;
    }
    default: {
        float w = v;
        bool clip = false;
        if (w > 1.0f) { w = 1.0f; clip = true; }
        else if (w < -1.0f) w = -1.0f;
        else if (w != w) w = 0.0f;
        std::memcpy(p, &w, sizeof w);
        return clip;
    }
    }
}

#if SONIVEX_PAIRS
// encodeSample() for the two channels of a stereo frame at once; returns
// what encodeSample() returns for the left one. Clamping before the
// conversion gives the same integers as the scalar branches: a value past
// the top ends on the top, one past the bottom on the bottom, a NaN (which
// maxps turns into the bottom, and the ordered mask catches) on silence.
template <int BytesPerSample>
inline bool encodePair(unsigned char* p, pair::F v) {
    using namespace pair;
    if constexpr (BytesPerSample == 1) {
        const F w = narrow(add(mul(widen(v), splat(128.0)), splat(128.5)));
        const F top = splatF(255.0f);
        const F c = select(_mm_cmpord_ps(w, w), _mm_min_ps(_mm_max_ps(w, _mm_setzero_ps()), top), splatF(128.0f));
        const __m128i i = _mm_cvttps_epi32(c);
        const int both = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128()));
        p[0] = static_cast<unsigned char>(both);
        p[1] = static_cast<unsigned char>(both >> 8);
        return (_mm_movemask_ps(_mm_cmpgt_ps(w, top)) & 1) != 0;
    } else if constexpr (BytesPerSample == 2) {
        const F w = narrow(mul(widen(v), splat(32768.0)));
        const F top = splatF(32767.0f);
        const F c = _mm_and_ps(_mm_cmpord_ps(w, w), _mm_min_ps(_mm_max_ps(w, splatF(-32768.0f)), top));
        const __m128i i = _mm_cvttps_epi32(c);
        const int32_t both = _mm_cvtsi128_si32(_mm_packs_epi32(i, i));
        std::memcpy(p, &both, sizeof both);
        return (_mm_movemask_ps(_mm_cmpgt_ps(w, top)) & 1) != 0;
    } else {
        const F top = splatF(1.0f);
        const F c = _mm_and_ps(_mm_cmpord_ps(v, v), _mm_min_ps(_mm_max_ps(v, splatF(-1.0f)), top));
        _mm_storel_pi(reinterpret_cast<__m64*>(p), c);
        return (_mm_movemask_ps(_mm_cmpgt_ps(v, top)) & 1) != 0;
    }
}

// storeUnclamped() for the two channels of a stereo frame at once.
inline void storeUnclampedPair(unsigned char* p, pair::F v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_and_ps(_mm_cmpord_ps(v, v), v));
}
#endif

}  // namespace sonivex
