// The bass stage's waveshaping curve, tabulated once so the per-sample cost
// does not depend on the polynomial's degree.
#pragma once

namespace sonivex {

inline constexpr int kShaperTableSize = 2049;

// T[i] = P(i / 1023.5 - 1), flat beyond the rows where the polynomial leaves
// the measured curve. T[1023] is stored as exactly -T[1024] so that the
// interpolated curve crosses zero exactly at x = 0 and silence stays silent.
void fillShaperTable(float* table);

}  // namespace sonivex
