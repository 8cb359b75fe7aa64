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

    // Mono signals use channel 0 only. The section outputs stay in double
    // precision until the bands are formed; only the states are stored.
    void split(float x, int channel, float& low, float& high) {
        State& s = state_[channel];
        const double u = -0.5 * x;
        const float a = static_cast<float>(u - static_cast<double>(current.k1) * s.s1);
        const double y1 = s.s1 + static_cast<double>(current.k1) * a;
        const float b = static_cast<float>(u - static_cast<double>(current.k3) * s.s3);
        const double y3 = s.s3 + static_cast<double>(current.k3) * b;
        const float c = static_cast<float>(b - static_cast<double>(current.k2) * s.s2);
        const double y2 = s.s2 + static_cast<double>(current.k2) * c;
        low = static_cast<float>(y1 + y3);
        high = static_cast<float>(y1 - y3);
        s.s1 = a;
        s.s2 = c;
        s.s3 = static_cast<float>(y2);
    }

    Coefficients target;
    // The owner may glide these toward target between samples.
    Coefficients current;

private:
    struct State {
        float s1 = 0, s2 = 0, s3 = 0;
    };
    State state_[2];
};

}  // namespace sonivex
