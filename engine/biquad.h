// Second-order recursive filter kept entirely in double precision; designed
// here as the bass stage's 40 Hz high-pass.
#pragma once

#include "engine/glide.h"
#include "engine/pair.h"

namespace sonivex {

class Biquad {
public:
    struct Coefficients {
        double a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
    };

    // The corner is kCorner, or the cutoff setting where that is lower.
    static constexpr double kCorner = 40.0;

    void design(float rate, float cutoffSetting);
    void reset();

    double filter(double x, int channel) {
        State& s = state_;
        const int c = channel;
        const double y = current.b0 * x + current.b1 * s.x1[c] + current.b2 * s.x2[c] -
                         current.a1 * s.y1[c] - current.a2 * s.y2[c];
        s.x2[c] = s.x1[c];
        s.x1[c] = x;
        s.y2[c] = s.y1[c];
        s.y1[c] = y;
        return y;
    }

#if SONIVEX_PAIRS
    struct Pair {
        pair::D y1, y2, x1, x2;
    };
    struct PairCoefficients {
        pair::D a1, a2, b0, b1, b2;
    };
    PairCoefficients pairCoefficients() const {
        using pair::splat;
        return {splat(current.a1), splat(current.a2), splat(current.b0), splat(current.b1), splat(current.b2)};
    }
    Pair loadPair() const {
        return {_mm_loadu_pd(state_.y1), _mm_loadu_pd(state_.y2), _mm_loadu_pd(state_.x1), _mm_loadu_pd(state_.x2)};
    }
    void storePair(const Pair& p) {
        _mm_storeu_pd(state_.y1, p.y1);
        _mm_storeu_pd(state_.y2, p.y2);
        _mm_storeu_pd(state_.x1, p.x1);
        _mm_storeu_pd(state_.x2, p.x2);
    }
    // filter() for both channels, the terms summed in the same order.
    static pair::D filter(pair::D x, const PairCoefficients& c, Pair& s) {
        using namespace pair;
        const D y = sub(sub(add(add(mul(c.b0, x), mul(c.b1, s.x1)), mul(c.b2, s.x2)), mul(c.a1, s.y1)),
                        mul(c.a2, s.y2));
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }
#endif

    // One glide step of the current coefficients toward the targets; true
    // when it left them as they were, so that every later step would too.
    bool glide(const Glide& g) {
        const Coefficients before = current;
        current.b0 = g.toward(target.b0, current.b0);
        current.b1 = g.toward(target.b1, current.b1);
        current.b2 = g.toward(target.b2, current.b2);
        current.a1 = g.toward(target.a1, current.a1);
        current.a2 = g.toward(target.a2, current.a2);
        return before.b0 == current.b0 && before.b1 == current.b1 && before.b2 == current.b2 &&
               before.a1 == current.a1 && before.a2 == current.a2;
    }

    Coefficients target;
    // The owner may glide these toward target between samples.
    Coefficients current;

private:
    // Each state's two channels side by side, so that a stereo chunk loads
    // and stores them as one pair.
    struct State {
        double y1[2] = {0, 0}, y2[2] = {0, 0}, x1[2] = {0, 0}, x2[2] = {0, 0};
    };
    State state_;
};

}  // namespace sonivex
