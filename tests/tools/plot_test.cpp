// The numbers behind the pictures, checked against what the stages' own
// tests know of them; every figure here is measured through the engine.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/presets.h"
#include "tools/plot/measure.h"

using namespace sonivex;
using namespace sonivex::plot;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The bass stage's fixed filters at 44.1 kHz, as its own tests describe them:
// the third-order Butterworth split at 150 Hz and the 40 Hz output high-pass.
double splitLowMagnitude(double f) {
    const double w = std::tan(kPi * f / 44100) / std::tan(kPi * 150 / 44100);
    return 1 / std::sqrt(1 + std::pow(w, 6));
}
double outputHighPassMagnitude(double f) {
    const double r = f / 40;
    const double q = 1 / (2 * std::sinh(0.7072135785007072));
    return r * r / std::sqrt((1 - r * r) * (1 - r * r) + (r / q) * (r / q));
}
double exciterSplitHighMagnitude(double f) {
    const double w = std::tan(kPi * 2500 / 44100) / std::tan(kPi * f / 44100);
    return 1 / std::sqrt(1 + std::pow(w, 6));
}

}  // namespace

TEST(PlotMeasurements, DefaultLowBandGainAt60HzIsTheQuietBassGain) {
    // A quiet band is raised by the floor gain (+5 dB) times the curve's
    // slope at zero, 3.1309, times the drive.
    const double drive = 0.8 * kPresets[0][kParameterBass] + 0.2;
    const double want = 1.7782794 * 3.1309 * drive * splitLowMagnitude(60) * outputHighPassMagnitude(60);
    EXPECT_NEAR(decibels(lowBandGain(presetSettings(0), 60)), decibels(want), 0.2);
}

TEST(PlotMeasurements, DefaultExciterBandGainAt8kHzIsTheCurveSlopeTimesDriveAndOutputGain) {
    const double a = 0.8 * kPresets[0][kParameterExciter] + 0.2;
    const double drive = 3.2 * a + 0.2;
    const double outputGain = 0.5011872 / (1 + 2 * a);
    const double want = 3.131 * drive * outputGain * exciterSplitHighMagnitude(8000);
    EXPECT_NEAR(decibels(exciterBandGain(presetSettings(0), 8000)), decibels(want), 0.2);
}

TEST(PlotMeasurements, BandGainsFollowTheSliders) {
    // The separation must see the band itself: more bass, more low band.
    Settings more = presetSettings(0);
    more.values[kParameterBass] = 0.9f;
    EXPECT_NEAR(lowBandGain(more, 60) / lowBandGain(presetSettings(0), 60), (0.8 * 0.9 + 0.2) / (0.8 * 0.3 + 0.2),
                0.01);
}

TEST(PlotMeasurements, BypassIsFlat) {
    for (Input input : {Input::Mono, Input::LeftOnly})
        for (double f : {20.0, 61.0, 150.0, 1000.0, 2500.0, 8000.0, 20000.0}) {
            const ToneResult r = measureTone(bypassSettings(), input, f, kResponseLevelDbfs);
            EXPECT_NEAR(decibels(std::abs(r.out[0][0])), 0.0, 0.01) << f;
        }
}

TEST(PlotMeasurements, PresetsAreNotFlat) {
    // So that the bypass check above could fail: the same measurement sees
    // the bass hump of every preset.
    for (int p = 0; p < kPresetCount; ++p)
        EXPECT_GT(decibels(std::abs(measureTone(presetSettings(p), Input::Mono, 90, kResponseLevelDbfs).out[0][0])),
                  5.0)
            << kPresetNames[p];
}

TEST(PlotMeasurements, IdenticalChannelsStayIdenticalWithoutWidening) {
    for (int p = 0; p < kPresetCount; ++p) {
        Settings s = presetSettings(p);
        s.values[kParameterStereo] = 0.0f;
        Settings wide = presetSettings(p);
        for (double f : {40.0, 400.0, 4000.0}) {
            const ToneResult mono = measureTone(s, Input::Both, f, kResponseLevelDbfs);
            EXPECT_EQ(std::abs(mono.out[0][0] - mono.out[1][0]), 0.0) << kPresetNames[p] << " " << f;
            const ToneResult widened = measureTone(wide, Input::Both, f, kResponseLevelDbfs);
            EXPECT_GT(std::abs(widened.out[0][0] - widened.out[1][0]), 0.1) << kPresetNames[p] << " " << f;
        }
    }
}

TEST(PlotMeasurements, BassSplitIs3dBDownAt150HzWhereItsDesignFitsTheRate) {
    struct Row {
        int rate;
        bool matchRate;
        double want;
    } rows[] = {
        {44100, false, 150.0},
        {96000, true, 150.0},
        // Kept at its 44.1 kHz design, the split moves up with the rate.
        {96000, false, 150.0 * 96000 / 44100},
    };
    for (const Row& r : rows) {
        Settings s = presetSettings(0);
        s.sampleRate = r.rate;
        s.matchRate = r.matchRate;
        EXPECT_NEAR(bassSplitMinus3dB(s), r.want, r.want * 0.01) << r.rate << " " << r.matchRate;
    }
}
