// The live engine's ramp for the stereo and the volume control.
#include <gtest/gtest.h>

#include "engine/control_ramp.h"

using namespace sonivex;

namespace {

// A move goes in equal steps and lands on its target exactly, however the
// frames are cut.
TEST(ControlRamp, MovesInEqualStepsAndLandsExactly) {
    for (int step : {1, 2, 7, 100}) {
        SCOPED_TRACE(step);
        ControlRamp r;
        r.prepare(100);
        r.jump(0.2f);
        EXPECT_FALSE(r.moving());
        r.moveTo(0.7f);
        float last = r.value();
        for (int done = 0; r.moving(); done += step) {
            const float v = r.advance(step);
            const int at = std::min(done + step, 100);
            EXPECT_NEAR(v, 0.2 + 0.5 * at / 100.0, 1e-6);
            EXPECT_GT(v, last);
            last = v;
        }
        EXPECT_EQ(r.value(), 0.7f);
    }
}

// Turned around half way, a move starts from where it had got to; the
// value it already heads for starts nothing.
TEST(ControlRamp, TurnsBackFromWhereItIs) {
    ControlRamp r;
    r.prepare(10);
    r.jump(0.0f);
    r.moveTo(1.0f);
    r.advance(5);
    r.moveTo(1.0f);
    EXPECT_NEAR(r.advance(1), 0.6, 1e-6);
    r.moveTo(0.0f);
    EXPECT_NEAR(r.advance(5), 0.3, 1e-6);
    EXPECT_EQ(r.advance(5), 0.0f);
    EXPECT_FALSE(r.moving());
    r.moveTo(0.0f);
    EXPECT_FALSE(r.moving());
}

}  // namespace
