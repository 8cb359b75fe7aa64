// Linear interpolation into a table indexed by an input in [-1, 1].
#pragma once

namespace sonivex {

class LookupTable {
public:
    float scale = 0;
    float maximumPosition = 0;
    const float* table = nullptr;  // not owned; needs maximumPosition + 2 entries

    float lookup(float x) const {
        float pos = (x + 1.0f) * scale;
        if (pos >= maximumPosition) pos = maximumPosition;
        // Written so that a NaN position lands on the first entry.
        if (!(pos > 0.0f)) pos = 0.0f;
        const int i = static_cast<int>(pos);
        const float t0 = table[i];
        return t0 + (table[i + 1] - t0) * (pos - static_cast<float>(i));
    }
};

}  // namespace sonivex
