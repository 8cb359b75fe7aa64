// Two channels in one register. The packed SSE2 operations do in each lane
// exactly what the scalar SSE ones do (the same rounding, the same
// conversions), so a stereo path written with them gives the very bits of
// two scalar passes at about half the instructions. Only SSE2: the DLL runs
// on 32-bit hosts with eight xmm registers.
//
// Lane 0 is the left channel, lane 1 the right; float pairs use lanes 0
// and 1 of an __m128 and leave the other two alone.
#pragma once

// A stage kernel's frame step: inlined into whatever loop steps it, so that
// the kernel's state stays in registers (a call per frame would put it all
// in memory).
#define SONIVEX_STEP inline __attribute__((always_inline))

#include <cmath>

namespace sonivex {

// The operations a stage's frame steps are written with, on one channel's
// values (here) or on a pair (PairLanes below): a step written once over
// either gives the scalar loop and the paired kernel the same arithmetic.
// F holds samples in single precision, D in double.
struct ScalarLanes {
    using F = float;
    using D = double;
    // Channels a value holds.
    static constexpr int kWidth = 1;

    static F splatF(float v) { return v; }
    static D splat(double v) { return v; }
    static F zeroF() { return 0.0f; }
    static D widen(F f) { return f; }
    static F narrow(D d) { return static_cast<float>(d); }
    static D rounded(D d) { return static_cast<float>(d); }
    static F load(const float* p) { return *p; }
    static void store(float* p, F v) { *p = v; }

    static F addF(F a, F b) { return a + b; }
    static F mulF(F a, F b) { return a * b; }
    static F absF(F a) { return std::fabs(a); }
    // a where a > b, else b: a NaN in a leaves b.
    static F maxF(F a, F b) { return a > b ? a : b; }
    // The largest of the channels' values.
    static float widest(F v) { return v; }

    static F divF(F a, F b) { return a / b; }

    // Comparisons give a mask, one flag per channel.
    using Mask = bool;
    static Mask greater(F a, F b) { return a > b; }
    static Mask less(F a, F b) { return a < b; }
    static Mask orMask(Mask a, Mask b) { return a || b; }
    static bool any(Mask m) { return m; }
    // a where the mask is set, b elsewhere.
    static F select(Mask m, F a, F b) { return m ? a : b; }

    static D add(D a, D b) { return a + b; }
    static D mul(D a, D b) { return a * b; }
    static D div(D a, D b) { return a / b; }
};

}  // namespace sonivex

#if defined(__SSE2__)
#define SONIVEX_PAIRS 1
#include <emmintrin.h>

namespace sonivex::pair {

using D = __m128d;
using F = __m128;

inline D splat(double v) { return _mm_set1_pd(v); }
inline F splatF(float v) { return _mm_set1_ps(v); }
inline D make(double left, double right) { return _mm_set_pd(right, left); }
inline F makeF(float left, float right) { return _mm_setr_ps(left, right, 0.0f, 0.0f); }

inline D widen(F f) { return _mm_cvtps_pd(f); }
inline F narrow(D d) { return _mm_cvtpd_ps(d); }
// Through single precision and back: what storing a double into a float
// and reading it again does.
inline D rounded(D d) { return _mm_cvtps_pd(_mm_cvtpd_ps(d)); }

inline D add(D a, D b) { return _mm_add_pd(a, b); }
inline D sub(D a, D b) { return _mm_sub_pd(a, b); }
inline D mul(D a, D b) { return _mm_mul_pd(a, b); }
inline D div(D a, D b) { return _mm_div_pd(a, b); }

// Two consecutive floats, no alignment needed.
inline F load2(const float* p) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))); }
inline void store2(float* p, F v) { _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(v)); }
// One float from each of two places, and back.
inline F gather2(const float* left, const float* right) {
    return _mm_unpacklo_ps(_mm_load_ss(left), _mm_load_ss(right));
}
inline void scatter2(float* left, float* right, F v) {
    _mm_store_ss(left, v);
    _mm_store_ss(right, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
}
inline float lane0(F v) { return _mm_cvtss_f32(v); }
inline float lane1(F v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }
inline double lane0(D v) { return _mm_cvtsd_f64(v); }
inline double lane1(D v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

// a where mask is set, b elsewhere.
inline F select(F mask, F a, F b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

}  // namespace sonivex::pair

namespace sonivex {

struct PairLanes {
    using F = pair::F;
    using D = pair::D;
    static constexpr int kWidth = 2;

    static F splatF(float v) { return pair::splatF(v); }
    static D splat(double v) { return pair::splat(v); }
    static F zeroF() { return _mm_setzero_ps(); }
    static D widen(F f) { return pair::widen(f); }
    static F narrow(D d) { return pair::narrow(d); }
    static D rounded(D d) { return pair::rounded(d); }
    static F load(const float* p) { return pair::load2(p); }
    static void store(float* p, F v) { pair::store2(p, v); }

    static F addF(F a, F b) { return _mm_add_ps(a, b); }
    static F mulF(F a, F b) { return _mm_mul_ps(a, b); }
    static F absF(F a) { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }
    // maxps hands back its second operand unless the first is greater.
    static F maxF(F a, F b) { return _mm_max_ps(a, b); }
    static float widest(F v) {
        const float l = pair::lane0(v), r = pair::lane1(v);
        return r > l ? r : l;
    }

    static F divF(F a, F b) { return _mm_div_ps(a, b); }

    // Only lanes 0 and 1 count.
    using Mask = F;
    static Mask greater(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static Mask less(F a, F b) { return _mm_cmplt_ps(a, b); }
    static Mask orMask(Mask a, Mask b) { return _mm_or_ps(a, b); }
    static bool any(Mask m) { return (_mm_movemask_ps(m) & 3) != 0; }
    static F select(Mask m, F a, F b) { return pair::select(m, a, b); }

    static D add(D a, D b) { return pair::add(a, b); }
    static D mul(D a, D b) { return pair::mul(a, b); }
    static D div(D a, D b) { return pair::div(a, b); }
};

}  // namespace sonivex
#endif
