// Third-order Butterworth band split built from two allpass sections, so the
// two bands always sum back to an allpassed copy of the input.
#pragma once

namespace sonivex {

class AllpassCrossover {
public:
    struct Coefficients {
        float k1 = 0, k2 = 0, k3 = 0;
    };

    void design(float rate, float frequency);
    void reset();

    // Mono signals use channel 0 only.
    void split(float x, int channel, float& low, float& high) {
        State& s = state_[channel];
        const float u = static_cast<float>(-0.5 * x);
        const float a = static_cast<float>(u - static_cast<double>(current.k1) * s.s1);
        const float y1 = static_cast<float>(s.s1 + static_cast<double>(current.k1) * a);
        const float b = static_cast<float>(u - static_cast<double>(current.k3) * s.s3);
        const float y3 = static_cast<float>(s.s3 + static_cast<double>(current.k3) * b);
        const float c = static_cast<float>(b - static_cast<double>(current.k2) * s.s2);
        const float y2 = static_cast<float>(s.s2 + static_cast<double>(current.k2) * c);
        low = y1 + y3;
        high = y1 - y3;
        s.s1 = a;
        s.s2 = c;
        s.s3 = y2;
    }

    Coefficients target;
    // The owner may glide these toward target between samples.
    Coefficients current;

    float rate() const { return rate_; }

private:
    struct State {
        float s1 = 0, s2 = 0, s3 = 0;
    };
    State state_[2];
    float rate_ = 0;
    float reciprocalRate_ = 0;
    float piOverRate_ = 0;
};

}  // namespace sonivex
