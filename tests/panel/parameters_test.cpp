// The parameter table: the stored names and tags that existing settings and
// skins rely on, one clamp for every front end, the engine clamping too, and
// the panel's sliders built from the rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/parameters.h"
#include "engine/presets.h"
#include "panel/control_tags.h"
#include "tests/panel/panel_fixture.h"

namespace sonivex {
namespace {

using namespace testing;

TEST(ParameterTable, StoredNamesTagsAndDefaultsAreThePlayersOwn) {
    // Spelled out rather than read from the table, so that a renamed or reordered row fails here.
    const char* symbols[] = {"bass", "exciter", "stereo", "volume"};
    const char* registry[] = {"BS", "HE", "QS", "VO"};
    const std::int32_t tags[] = {fourCC("SlBs"), fourCC("SlEx"), fourCC("SlQs"), fourCC("SlVo")};
    for (int i = 0; i < kParameterCount; ++i) {
        SCOPED_TRACE(i);
        const Parameter& p = kParameters[i];
        EXPECT_STREQ(p.symbol, symbols[i]);
        EXPECT_STREQ(p.registryName, registry[i]);
        EXPECT_EQ(p.controlTag, tags[i]);
        EXPECT_EQ(parameterForTag(tags[i]), i);
        EXPECT_EQ(p.minimum, 0.0f);
        EXPECT_EQ(p.maximum, 1.0f);
        EXPECT_NE(p.help, nullptr);
        EXPECT_NE(p.apply, nullptr);
    }
    EXPECT_STREQ(kParameters[kParameterStereo].formerSymbol, "surround");
    // A well-formed tag that belongs to no parameter gives -1, not some row's index.
    EXPECT_EQ(parameterForTag(fourCC("BnVo")), -1);
}

// Lets floats be compared as bit patterns, because == calls 0.0 and -0.0 equal and would miss a
// lost sign. memcpy is the defined way to read the bytes; a pointer cast would break the aliasing
// rules.
std::uint32_t bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

TEST(ParameterTable, ClampKeepsValuesInRangeBitForBitAndMapsNanToTheDefault) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // accepted is false exactly where clamp() changes the value. -0.0 is not below 0, so it passes
    // with its sign; nextafter(1, 2) is the smallest float above 1 and is already clamped.
    const struct {
        float in, out;
        bool accepted;
    } rows[] = {
        {0.3f, 0.3f, true},   {0.0f, 0.0f, true},   {-0.0f, -0.0f, true}, {1.0f, 1.0f, true},
        {-0.5f, 0.0f, false}, {1.5f, 1.0f, false},  {inf, 1.0f, false},   {-inf, 0.0f, false},
        {std::nextafter(1.0f, 2.0f), 1.0f, false},
    };
    for (const Parameter& p : kParameters)
        for (const auto& r : rows) {
            SCOPED_TRACE(::testing::Message() << p.symbol << " " << r.in);
            EXPECT_EQ(bits(p.clamp(r.in)), bits(r.out));
            EXPECT_EQ(p.accepts(r.in), r.accepted);
        }
    // NaN fails every ordered comparison, so bounds checks alone would let it through or pin it to
    // an end; it gets an answer of its own, the default.
    for (const Parameter& p : kParameters) {
        EXPECT_EQ(p.clamp(std::nanf("")), p.defaultValue);
        EXPECT_FALSE(p.accepts(std::nanf("")));
    }
}

// What each parameter leaves in the stages, to compare two engines by.
std::vector<float> stageTargets(Engine& e) {
    // Readable straight after setParameter(), with no audio processed. A change to any of the four
    // parameters shows in at least one entry.
    return {e.bass().driveTarget(), e.exciter().driveTarget(), e.exciter().amount(), e.stereo().amountTarget(),
            e.stereo().gainLeft(), e.stereo().gainRight()};
}

TEST(ParameterTable, TheEngineClampsWhatItIsGiven) {
    // -1 in meant is a mark for the parameter's own default, since it can be no real value in the
    // range 0 to 1.
    const struct {
        float given, meant;
    } rows[] = {{7.0f, 1.0f}, {-3.0f, 0.0f}, {std::nanf(""), -1.0f /* the default */}};
    for (int i = 0; i < kParameterCount; ++i)
        for (const auto& r : rows) {
            SCOPED_TRACE(::testing::Message() << kParameters[i].symbol << " " << r.given);
            auto given = std::make_unique<Engine>(), meant = std::make_unique<Engine>();
            given->setParameter(i, r.given);
            meant->setParameter(i, r.meant < 0.0f ? kParameters[i].defaultValue : r.meant);
            EXPECT_EQ(stageTargets(*given), stageTargets(*meant));
            // And the value really moved something: the range's ends differ.
            auto other = std::make_unique<Engine>();
            // The far end: 0 against a clamp to 1, otherwise 1. Without it, two engines that both
            // ignored setParameter() would agree and pass. For the NaN row this needs a default
            // other than 1.
            other->setParameter(i, r.meant == 1.0f ? 0.0f : 1.0f);
            EXPECT_NE(stageTargets(*given), stageTargets(*other));
        }
}

TEST(ParameterTable, APanelWithNothingStoredSetsTheDefaultsAndShowsTheFirstPreset) {
    auto set = std::make_unique<Engine>();
    for (int i = 0; i < kParameterCount; ++i) set->setParameter(i, kParameters[i].defaultValue);
    // The bring-up with nothing stored sends the defaults to the stages,
    // and the preset button shows the first preset, not a modified one.
    auto driven = std::make_unique<Engine>();
    PanelFixture panel;
    // Attached before loadSettings(), which sends through the sink; attached later, the engine
    // would miss the values.
    panel.sink.attach(driven.get());
    panel.bringUp();
    const std::optional<float> nothing[kParameterCount];
    panel.controller.loadSettings(std::nullopt, nothing);
    EXPECT_TRUE(panel.controller.refreshPresetIndicator());
    EXPECT_EQ(panel.controls().presetButton->state(), 0);
    EXPECT_EQ(stageTargets(*driven), stageTargets(*set));
}

// Every setting the panel sends, in order.
class RecordingSink : public ParameterSink {
public:
    void setParameter(int index, float v) override { sent.emplace_back(index, v); }
    void setBypass(bool) override {}
    std::vector<std::pair<int, float>> sent;
};

TEST(ParameterTable, EachSliderIsBuiltFromItsRowAndClampsStoredValuesThroughIt) {
    PanelFixture panel;
    panel.bringUp();
    for (int i = 0; i < kParameterCount; ++i) {
        const Slider* slider = panel.slider(i);
        EXPECT_EQ(slider->tag(), kParameters[i].controlTag);
        EXPECT_EQ(slider->minimum(), kParameters[i].minimum);
        EXPECT_EQ(slider->maximum(), kParameters[i].maximum);
    }

    // Declared before the panel that is given its address, so it is destroyed after it.
    RecordingSink sink;
    Panel live(&sink, nullptr);
    int window = 0;
    live.build(new PortableSkinBitmap(panel.skinPath), &window);
    const struct {
        int index;
        float stored, shown;
    } rows[] = {{kParameterBass, 1.5f, 1.0f},
                {kParameterExciter, -2.0f, 0.0f},
                {kParameterStereo, 0.8f, 0.8f},
                {kParameterVolume, std::nanf(""), kParameters[kParameterVolume].defaultValue}};
    for (const auto& r : rows) {
        live.controller().setSlider(r.index, r.stored);
        EXPECT_EQ(live.controls().sliders[r.index]->value(), r.shown);
        // back() on an empty vector is undefined, so a failure here has to end the test. The sink
        // must get the clamped value, the same one the slider shows.
        ASSERT_FALSE(sink.sent.empty());
        EXPECT_EQ(sink.sent.back(), std::make_pair(r.index, r.shown));
    }
    // One message for each setSlider() call and none from build().
    EXPECT_EQ(sink.sent.size(), std::size(rows));
}

}  // namespace
}  // namespace sonivex
