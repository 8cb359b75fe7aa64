// Linear interpolation into a table indexed by an input in [-1, 1].
#pragma once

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
};

}  // namespace sonivex
