/*
 * Checks the small parts the stages are built from: the crossover, the shaper curve and its
 * lookup, the delay line and the high-pass filter. Designed coefficients are compared with fixed
 * numbers, and behaviour with simple signals whose outcome is known, such as a constant or an
 * alternating sample. The filters are designed first and then reset before they process anything.
 * The lookup tests read the same curve that the table tests check entry by entry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/allpass_crossover.h"
#include "engine/biquad.h"
#include "engine/delay_line.h"
#include "engine/lookup_table.h"
#include "engine/shaper_table.h"

using namespace sonivex;

namespace {

// The polynomial reproduces the measured curve only to this accuracy.
constexpr double kCurveTolerance = 6e-8;

std::vector<float> shaperTable() {
    std::vector<float> t(kShaperTableSize);
    fillShaperTable(t.data());
    return t;
}

// Maps -1 to position 0 and 0 to 1023.5; 1 would be 2047 but is held at 2046, which leaves a next
// entry to interpolate with. The result points into t, so t has to outlive it.
LookupTable shaperLookup(const std::vector<float>& t) {
    LookupTable l;
    l.scale = 1023.5f;
    l.maximumPosition = 2046.0f;
    l.table = t.data();
    return l;
}

}  // namespace

TEST(AllpassCrossover, DesignsTheCoefficientsOfBothStages) {
    struct Row {
        float frequency, k1, k2, k3;
    } rows[] = {
        {150.0f, -0.97885376f, -0.99977165f, 0.97885615f},
        {2500.0f, -0.6949125f, -0.9372323f, 0.7030658f},
    };
    for (const Row& r : rows) {
        AllpassCrossover x;
        x.design(44100.0f, r.frequency);
        EXPECT_FLOAT_EQ(x.target.k1, r.k1) << r.frequency;
        EXPECT_FLOAT_EQ(x.target.k2, r.k2) << r.frequency;
        EXPECT_FLOAT_EQ(x.target.k3, r.k3) << r.frequency;
        // After reset the current coefficients equal the designed target, with no glide in
        // between.
        x.reset();
        EXPECT_EQ(x.current.k1, x.target.k1);
        EXPECT_EQ(x.current.k3, x.target.k3);
    }
}

// A constant belongs wholly to the low band, and comes out with its sign turned. The long run is
// for the 150 Hz design, which settles slowly.
TEST(AllpassCrossover, ConstantInputSettlesToInvertedLowBand) {
    for (float fc : {150.0f, 2500.0f}) {
        AllpassCrossover x;
        x.design(44100.0f, fc);
        x.reset();
        float low = 0, high = 0;
        for (int i = 0; i < 200000; ++i) x.split(0.25f, 0, low, high);
        EXPECT_NEAR(low, -0.25f, 1e-5) << fc;
        EXPECT_NEAR(high, 0.0f, 1e-5) << fc;
    }
}

// For a constant input the reference settles at y1 = -0.5 * in, so the sum is -in, in line with
// the settled bands of the test above. It runs on channel 1, with its own state in double.
TEST(AllpassCrossover, BandsSumToTheFirstOrderAllpassInverted) {
    AllpassCrossover x;
    x.design(44100.0f, 150.0f);
    x.reset();
    // An independent first-order allpass with the same coefficient.
    const double k1 = x.current.k1;
    double state = 0;
    for (int i = 0; i < 3000; ++i) {
        const float in = static_cast<float>(std::sin(i * 0.05) + 0.3 * std::sin(i * 0.9));
        float low, high;
        x.split(in, 1, low, high);
        const double a = -0.5 * in - k1 * state;
        const double y1 = state + k1 * a;
        state = a;
        ASSERT_NEAR(low + high, 2 * y1, 1e-5) << i;
    }
}

// A sample that alternates in sign is the highest frequency there is. The size of the last high
// value is compared, so its sign does not matter.
TEST(AllpassCrossover, NyquistPassesTheHighBandUnchanged) {
    AllpassCrossover x;
    x.design(44100.0f, 2500.0f);
    x.reset();
    float low = 0, high = 0;
    for (int i = 0; i < 20000; ++i) x.split(i % 2 ? -0.5f : 0.5f, 0, low, high);
    EXPECT_NEAR(std::fabs(high), 0.5f, 1e-4);
    EXPECT_NEAR(low, 0.0f, 1e-4);
}

TEST(ShaperTable, TellingRowsMatchTheMeasuredCurve) {
    const std::vector<float> t = shaperTable();
    struct Row {
        int first, last;
        double value;
    } rows[] = {
        {0, 65, -0.309231222},     {238, 238, -0.413187504},  {488, 488, -0.298994929},
        {761, 761, -0.419353247},  {1023, 1023, -0.00152877695}, {1024, 1024, 0.00152877695},
        {1475, 1475, 0.994687796}, {1721, 1721, 0.920494139},  {1932, 1932, 0.97517556},
        {1942, 2048, 0.974785864},
    };
    // Rows with first below last are flat stretches of the curve, checked entry by entry.
    for (const Row& r : rows)
        for (int i = r.first; i <= r.last; ++i) EXPECT_NEAR(t[i], r.value, kCurveTolerance) << i;
}

// Input 0 falls at position 1023.5, half way between two entries of equal size and opposite sign,
// so interpolation gives exactly 0. Entries that differed slightly would turn silence into a
// constant offset.
TEST(ShaperTable, CrossesZeroExactlySoSilenceStaysSilent) {
    const std::vector<float> t = shaperTable();
    EXPECT_EQ(t[1023], -t[1024]);
    EXPECT_NEAR(t[1024], 0.0015287773, 1e-10);
    EXPECT_EQ(shaperLookup(t).lookup(0.0f), 0.0f);
}

TEST(ShaperTable, HasItsExtremesWhereTheCurveDoes) {
    const std::vector<float> t = shaperTable();
    int lowest = 0, highest = 0;
    for (int i = 0; i < kShaperTableSize; ++i) {
        // The strict comparison keeps the first of several equal entries.
        if (t[i] < t[lowest]) lowest = i;
        if (t[i] > t[highest]) highest = i;
    }
    EXPECT_EQ(lowest, 761);
    EXPECT_EQ(highest, 1475);
}

TEST(LookupTable, ReadsTheEndsAndInterpolates) {
    const std::vector<float> t = shaperTable();
    const LookupTable l = shaperLookup(t);
    struct Row {
        float x;
        float want;
    } rows[] = {
        {-1.0f, t[0]},     {-7.0f, t[0]},      {1.0f, t[2046]},      {0.99902f, t[2046]},
        {25.0f, t[2046]},  {NAN, t[0]},
        // Position 1024.0 exactly: the entry itself.
        {static_cast<float>(1024 / 1023.5 - 1), t[1024]},
    };
    // Inputs beyond either end are held there, and NaN must give the first entry, as converting it
    // to an index is undefined. 0.99902 lands near position 2045.997, where the curve is flat and
    // both neighbours are equal.
    for (const Row& r : rows) EXPECT_EQ(l.lookup(r.x), r.want) << r.x;
    EXPECT_NEAR(l.lookup(-1.0f), -0.309231222, kCurveTolerance);
    EXPECT_NEAR(l.lookup(1.0f), 0.974785864, kCurveTolerance);
    // Half way between two entries.
    const float x = static_cast<float>(1500.5f / 1023.5f - 1.0f);
    // Worked out again from x, because rounding x to float can move the position slightly away
    // from 1500.5.
    const float pos = (x + 1.0f) * 1023.5f;
    const int i = static_cast<int>(pos);
    EXPECT_FLOAT_EQ(l.lookup(x), t[i] + (t[i + 1] - t[i]) * (pos - i));
}

// The 1500 further steps go round the storage almost three times, so wrapping is covered too.
TEST(DelayLine, ReturnsZerosThenTheInputsInOrder) {
    DelayLine d;
    d.allocate(512);
    d.clear();
    for (int i = 0; i < 512; ++i) ASSERT_EQ(d.step(static_cast<float>(i + 1)), 0.0f) << i;
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ(d.step(static_cast<float>(i + 513)), static_cast<float>(i + 1)) << i;
}

// The length shrinks from 4 to 3, so the first input must come back on the fourth step, not the
// fifth.
TEST(DelayLine, ReallocatingReplacesTheStorage) {
    DelayLine d;
    d.allocate(4);
    d.allocate(3);
    d.clear();
    EXPECT_EQ(d.length(), 3);
    for (float v : {1.0f, 2.0f, 3.0f}) EXPECT_EQ(d.step(v), 0.0f);
    EXPECT_EQ(d.step(4.0f), 1.0f);
}

// b1 is -2 * b0 and b2 equals b0, so the three add up to zero and a constant is blocked. The
// cutoff asked for is 22050, yet the corner is 40 Hz.
TEST(Biquad, DesignsTheFortyHertzHighPass) {
    Biquad b;
    b.design(44100.0f, 22050.0f);
    EXPECT_NEAR(b.target.b0, 0.9956360877, 1e-10);
    EXPECT_NEAR(b.target.b2, 0.9956360877, 1e-10);
    EXPECT_NEAR(b.target.b1, -1.9912721755, 1e-10);
    EXPECT_NEAR(b.target.a1, -1.9912560067, 1e-10);
    EXPECT_NEAR(b.target.a2, 0.9912883442, 1e-10);
}

// 40 and 1000 give the same filter, so the corner is capped at 40 Hz. Below that the setting
// counts: a lower corner takes less away, and b0 moves closer to 1.
TEST(Biquad, CutoffSettingOnlyEverLowersTheCorner) {
    Biquad low, at40, high;
    low.design(44100.0f, 20.0f);
    at40.design(44100.0f, 40.0f);
    high.design(44100.0f, 1000.0f);
    EXPECT_EQ(at40.target.b0, high.target.b0);
    EXPECT_GT(low.target.b0, at40.target.b0);
}

// Channel 1 gets zeros in between the steps of channel 0, so state shared by the two would make it
// non-zero.
TEST(Biquad, ConstantInputSettlesToZeroAndChannelsAreSeparate) {
    Biquad b;
    b.design(44100.0f, 22050.0f);
    b.reset();
    double y = 1, other = 0;
    for (int i = 0; i < 200000; ++i) {
        y = b.filter(0.5, 0);
        other = std::fmax(other, std::fabs(b.filter(0.0, 1)));
    }
    EXPECT_NEAR(y, 0.0, 1e-9);
    EXPECT_EQ(other, 0.0);
}
