// Linear interpolation into a table indexed by an input in [-1, 1].
#pragma once

#include "engine/pair.h"

namespace sonivex {

class LookupTable {
public:
    // For a table of `points` values read over [-1, 1]: -1 lands on point 0,
    // 0 halfway, and the highest position read leaves room for the
    // interpolation's second point.
    static constexpr float scaleFor(int points) { return (points - 1) / 2.0f; }
    static constexpr float maximumPositionFor(int points) { return static_cast<float>(points - 2); }

    float scale = 0;
    float maximumPosition = 0;
    const float* table = nullptr;  // not owned; needs maximumPosition + 2 entries

    // The position is single precision; the interpolation is one double
    // expression, rounded once.
    float lookup(float x) const {
        float pos = (x + 1.0f) * scale;
        if (pos >= maximumPosition) pos = maximumPosition;
        // Written so that a NaN position lands on the first entry.
        if (!(pos > 0.0f)) pos = 0.0f;
        const int i = static_cast<int>(pos);
        const double t0 = table[i];
        return static_cast<float>(t0 + (table[i + 1] - t0) * (static_cast<double>(pos) - i));
    }

#if SONIVEX_PAIRS
    // lookup() for two inputs. Clamping at zero first and at the top second
    // gives the same positions as above, a NaN's included: maxps hands back
    // its second operand for a NaN.
    pair::F lookup(pair::F x) const {
        using namespace pair;
        __m128 pos = _mm_mul_ps(_mm_add_ps(x, splatF(1.0f)), splatF(scale));
        pos = _mm_min_ps(_mm_max_ps(pos, _mm_setzero_ps()), splatF(maximumPosition));
        const __m128i i = _mm_cvttps_epi32(pos);
        const int i0 = _mm_cvtsi128_si32(i);
        const int i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(i, _MM_SHUFFLE(1, 1, 1, 1)));
        // (t[i0], t[i1], t[i0 + 1], t[i1 + 1])
        const __m128 points = _mm_unpacklo_ps(load2(table + i0), load2(table + i1));
        const D t0 = widen(points);
        const D t1 = widen(_mm_movehl_ps(points, points));
        const D frac = sub(widen(pos), _mm_cvtepi32_pd(i));
        return narrow(add(t0, mul(sub(t1, t0), frac)));
    }
#endif
};

}  // namespace sonivex
