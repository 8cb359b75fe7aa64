// The scale the panel is drawn at, from a host's factor, a desktop's
// settings and a stored number, and the X resource lookup it reads Xft.dpi
// with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gui/panel_scale.h"

namespace sonivex {
namespace {

// The tests feed tables of factors, stored numbers and desktop settings to the scale functions and
// expect 1, 2 or 3, with unusable input giving 1. The resource lookup is tested on its own, then
// its untrimmed result is passed to the settings function to show that the two fit together.
TEST(PanelScale, FactorsRoundToTheNearestWholeScale) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Halves round up, and factors from 2.5 to 7.99 give 3, but 8.0 and above count as unusable
    // and give 1.
    const struct {
        double factor;
        int scale;
    } cases[] = {{1.0, 1}, {1.25, 1}, {1.4999, 1}, {1.5, 2}, {2.0, 2}, {2.4999, 2}, {2.5, 3}, {3.0, 3},
                 {4.0, 3}, {7.99, 3}, {0.5, 1}, {0.75, 1}, {0.0, 1}, {-2.0, 1}, {8.0, 1}, {1e9, 1},
                 {nan, 1}, {inf, 1}, {-inf, 1}, {1e-300, 1}};
    for (const auto& c : cases) EXPECT_EQ(panelScaleFromFactor(c.factor), c.scale) << c.factor;
}

// Stored numbers aren't clamped: 4 reads as 1, although a factor of 4.0 gives 3.
TEST(PanelScale, StoredNumbersOtherThanOneTwoThreeReadAsOne) {
    for (long long n : {1LL, 2LL, 3LL}) EXPECT_EQ(panelScaleFrom(n), n);
    for (long long n : {0LL, 4LL, -1LL, -3LL, 0x7FFFFFFFLL, 0xFFFFFFFFLL, 1LL << 40}) EXPECT_EQ(panelScaleFrom(n), 1) << n;
}

TEST(PanelScale, TheDesktopsSettingsGdkScaleFirstThenXftDpi) {
    const struct {
        const char* gdk;
        const char* dpi;
        int scale;
    } cases[] = {
        {nullptr, nullptr, 1}, {"", "", 1},        {"2", nullptr, 2},     {"3", "96", 3},     {"1", "192", 1},
        {nullptr, "96", 1},    {nullptr, "192", 2}, {nullptr, "144", 2},   {nullptr, "120", 1}, {nullptr, "288", 3},
        {nullptr, "96.5", 1},  {"abc", "192", 2},   {"1.5", "192", 2},    {"0", "192", 2},    {"2x", nullptr, 1},
        {" 2", nullptr, 2},    {nullptr, "-192", 1}, {nullptr, "nan", 1}, {nullptr, "1e400", 1}, {"9", nullptr, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panelScaleFromSettings(c.gdk, c.dpi), c.scale)
            << (c.gdk ? c.gdk : "(none)") << " / " << (c.dpi ? c.dpi : "(none)");
}

TEST(PanelScale, XResourceValuesAreFoundByTheirWholeName) {
    // The longer name Xft.dpiX comes first to catch prefix matches, and the last entry has no
    // newline.
    const char* db = "Xft.antialias:\t1\nXft.dpiX:\t10\n  Xft.dpi :\t192  \nXcursor.size:\t48\n*background: black";
    char value[16];
    ASSERT_TRUE(xResourceValue(db, "Xft.dpi", value, sizeof value));
    EXPECT_STREQ(value, "192  ");
    ASSERT_TRUE(xResourceValue(db, "*background", value, sizeof value));
    EXPECT_STREQ(value, "black");
    EXPECT_FALSE(xResourceValue(db, "Xft.hinting", value, sizeof value));
    EXPECT_FALSE(xResourceValue("", "Xft.dpi", value, sizeof value));
    EXPECT_FALSE(xResourceValue(nullptr, "Xft.dpi", value, sizeof value));
    // Room for two characters and the terminator: a long value is cut, yet the lookup still
    // succeeds.
    char tiny[3];
    ASSERT_TRUE(xResourceValue("Xft.dpi:\t19200\n", "Xft.dpi", tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "19");
    EXPECT_EQ(panelScaleFromSettings(nullptr, "192  "), 2);
}

}  // namespace
}  // namespace sonivex
