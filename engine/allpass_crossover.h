// Third-order Butterworth band split built from two allpass sections, so the
// two bands always sum back to an allpassed copy of the input.
#pragma once

#include "engine/glide.h"
#include "engine/pair.h"

namespace sonivex {

class AllpassCrossover {
public:
    struct Coefficients {
        float k1 = 0, k2 = 0, k3 = 0;
    };

    void design(float rate, float frequency);
    void reset();

    // Mono signals use channel 0 only. The section outputs stay in double
    // precision until the bands are formed; only the states are stored.
    void split(float x, int channel, float& low, float& high) {
        State& s = state_;
        const int c = channel;
        const double u = -0.5 * x;
        const float a = static_cast<float>(u - static_cast<double>(current.k1) * s.s1[c]);
        const double y1 = s.s1[c] + static_cast<double>(current.k1) * a;
        const float b = static_cast<float>(u - static_cast<double>(current.k3) * s.s3[c]);
        const double y3 = s.s3[c] + static_cast<double>(current.k3) * b;
        const float d = static_cast<float>(b - static_cast<double>(current.k2) * s.s2[c]);
        const double y2 = s.s2[c] + static_cast<double>(current.k2) * d;
        low = static_cast<float>(y1 + y3);
        high = static_cast<float>(y1 - y3);
        s.s1[c] = a;
        s.s2[c] = d;
        s.s3[c] = static_cast<float>(y2);
    }

#if SONIVEX_PAIRS
    // Both channels' states at once, as doubles that hold floats, for a
    // stereo chunk: loaded at its start, stored back at its end.
    struct Pair {
        pair::D s1, s2, s3;
    };
    struct PairCoefficients {
        pair::D k1, k2, k3;
    };
    PairCoefficients pairCoefficients() const {
        return {pair::splat(current.k1), pair::splat(current.k2), pair::splat(current.k3)};
    }
    Pair loadPair() const {
        using namespace pair;
        return {widen(load2(state_.s1)), widen(load2(state_.s2)), widen(load2(state_.s3))};
    }
    void storePair(const Pair& p) {
        using namespace pair;
        store2(state_.s1, narrow(p.s1));
        store2(state_.s2, narrow(p.s2));
        store2(state_.s3, narrow(p.s3));
    }
    // split() for both channels; low and high come back rounded to float.
    static void split(pair::D x, const PairCoefficients& k, Pair& s, pair::D& low, pair::D& high) {
        using namespace pair;
        const D u = mul(splat(-0.5), x);
        const D a = rounded(sub(u, mul(k.k1, s.s1)));
        const D y1 = add(s.s1, mul(k.k1, a));
        const D b = rounded(sub(u, mul(k.k3, s.s3)));
        const D y3 = add(s.s3, mul(k.k3, b));
        const D c = rounded(sub(b, mul(k.k2, s.s2)));
        const D y2 = add(s.s2, mul(k.k2, c));
        low = rounded(add(y1, y3));
        high = rounded(sub(y1, y3));
        s.s1 = a;
        s.s2 = c;
        s.s3 = rounded(y2);
    }
#endif

    // One glide step of the current coefficients toward the targets, each
    // rounded to single precision; true when it left them as they were, so
    // that every later step would too.
    bool glide(const Glide& g) {
        const Coefficients before = current;
        current.k1 = static_cast<float>(g.toward(target.k1, current.k1));
        current.k2 = static_cast<float>(g.toward(target.k2, current.k2));
        current.k3 = static_cast<float>(g.toward(target.k3, current.k3));
        return before.k1 == current.k1 && before.k2 == current.k2 && before.k3 == current.k3;
    }

    Coefficients target;
    // The owner may glide these toward target between samples.
    Coefficients current;

private:
    // Each state's two channels side by side, so that a stereo chunk loads
    // and stores them as one pair.
    struct State {
        float s1[2] = {0, 0}, s2[2] = {0, 0}, s3[2] = {0, 0};
    };
    State state_;
};

}  // namespace sonivex
