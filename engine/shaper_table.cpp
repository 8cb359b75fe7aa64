/*
 * Evaluates a fixed ninth-degree polynomial into the caller's waveshaping table, with both ends
 * held flat.
 */
#include "engine/shaper_table.h"

namespace sonivex {

namespace {

constexpr double kCoefficients[10] = {
    -8.853656527e-07, 3.129410215,  3.709942267,  -13.32535133, -13.47869651,
    31.30194406,      18.47737391,  -33.3865736,  -8.490383793, 12.98584547,
};

constexpr int kFirstCurveRow = 65;
constexpr int kLastCurveRow = 1942;

// Horner's rule from the highest power down; row 0 gives x = -1, row 2047 gives x = 1.
double curve(int i) {
    const double x = i / 1023.5 - 1.0;
    double y = kCoefficients[9];
    for (int k = 8; k >= 0; --k) y = y * x + kCoefficients[k];
    return y;
}

}  // namespace

void fillShaperTable(float* table) {
    for (int i = 0; i < kShaperTableSize; ++i) {
        int row = i;
        if (row < kFirstCurveRow) row = kFirstCurveRow;
        if (row > kLastCurveRow) row = kLastCurveRow;
        table[i] = static_cast<float>(curve(row));
    }
    // Replaces the value the loop stored, so it has to come after it.
    table[1023] = -table[1024];
}

}  // namespace sonivex
