// The panel controller: tag dispatch to the stages, presets and the preset
// indicator, bypass, the clip indicator, volume reset, next skin and the
// about box, checked through the controls and the window's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "panel/control_tags.h"
#include "engine/engine.h"
#include "tests/panel/panel_fixture.h"

namespace sonivex {
namespace {

using namespace testing;

// Centres of the buttons; the sliders' tracks are kTracks.
constexpr Point kAbout{40, 75}, kBypass{40, 97}, kClip{40, 118}, kPreset{60, 139}, kLogo{60, 45},
    kVolumeReset{260, 130};

// Each test starts with a drawn panel wired to a new Engine: pointer input goes through the
// controller and the sink to the stages, and drawing ends in the window pixels. Canvas copies give
// source x, y, width, height, then target x, y. The panel's background lies at its own coordinates
// in the skin, so copying a place onto itself erases a thumb; the thumb and button images lie from
// x 301 on.
class Controller : public ::testing::Test {
protected:
    void SetUp() override {
        stages = std::make_unique<Engine>();
        panel.sink.attach(stages.get());
        panel.bringUp();
    }
    // The timer tick of the panel window.
    void tick() { panel.controller.onTimer(); }
    // Passes through the midpoint on the way and ends with a release, so the pointer is no longer
    // held when it returns and a tick() after it may judge the preset.
    void drag(int slider, float fromY, float toY) {
        panel.press(kTracks[slider].x, fromY);
        panel.move(kTracks[slider].x, (fromY + toY) / 2);
        panel.move(kTracks[slider].x, toY);
        panel.release(kTracks[slider].x, toY);
    }

    PanelFixture panel;
    std::unique_ptr<Engine> stages;
};

TEST_F(Controller, StartsAsConstructed) {
    Panel freshPanel(nullptr, nullptr);
    const PanelController& fresh = freshPanel.controller();
    EXPECT_FALSE(freshPanel.built());
    EXPECT_FALSE(freshPanel.captured());
    EXPECT_EQ(fresh.window(), nullptr);
    EXPECT_FALSE(fresh.dirty());
    EXPECT_EQ(fresh.skinIndex(), 1);
    EXPECT_EQ(fresh.presetIndex(), 0);
    // The controller's presets must match the shared table value for value. The literal 0.45 after
    // the loop pins the table itself, which comparing the two with each other would not.
    for (int i = 0; i < kPresetCount; ++i)
        for (int k = 0; k < kParameterCount; ++k) EXPECT_EQ(fresh.preset(i)[k], kPresets[i][k]);
    EXPECT_EQ(fresh.preset(1)[3], 0.45f);
}

TEST_F(Controller, SliderMessagesReachTheirStageAndRedrawTheSlider) {
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        drag(i, 70, kTracks[i].low + 5);
        const float v = (i == 0 ? static_cast<Control*>(panel.slider(kParameterBass))
                         : i == 1 ? panel.slider(kParameterExciter)
                         : i == 2 ? panel.slider(kParameterStereo)
                                  : panel.slider(kParameterVolume))
                            ->value();
        EXPECT_GT(v, 0.9f);
        EXPECT_TRUE(panel.controller.dirty());
        // Same call on a fresh stage gives the same parameters.
        Engine reference;
        if (i == 0) {
            reference.bass().setAmount(v);
            EXPECT_EQ(stages->bass().driveTarget(), reference.bass().driveTarget());
        } else if (i == 1) {
            reference.exciter().setAmount(v);
            EXPECT_EQ(stages->exciter().driveTarget(), reference.exciter().driveTarget());
            EXPECT_EQ(stages->exciter().amount(), reference.exciter().amount());
        } else if (i == 2) {
            EXPECT_EQ(stages->stereo().amountTarget(), v);
        } else {
            // The gain is twice the slider's value, so a volume of 0.5 is unity gain.
            EXPECT_EQ(stages->stereo().gainLeft(), 2.0f * v);
            EXPECT_EQ(stages->stereo().gainRight(), 2.0f * v);
        }
    }
    // Every thumb at low + 5, its old place restored.
    Canvas expected = panel.initialPanel();
    // Thumb tops as first drawn. Each old place gets the background back, and the thumb lands
    // three rows above the pointer, because its 7 rows are centred on it.
    const int oldTops[] = {59, 82, 63, 75};
    const int lefts[] = {141, 183, 227, 271};
    for (int i = 0; i < 4; ++i) {
        expected.copy(lefts[i], oldTops[i], 13, 7, lefts[i], oldTops[i]);
        expected.copy(301, 0, 13, 7, lefts[i], kTracks[i].low + 5 - 3);
    }
    EXPECT_EQ(differingPixels(panel.window(), expected.pixels()), 0);
}

TEST_F(Controller, MissingStagesAreSkippedButTheSliderStillMoves) {
    // With no engine behind the sink the settings have nowhere to go, but sliders, preset index
    // and picture must change as usual. Releasing at y 30 puts the thumb's top at 30 - 3 = 27.
    panel.sink.attach(nullptr);
    drag(0, 70, 30);
    EXPECT_EQ(panel.slider(kParameterBass)->thumb().top, 27.0f);
    Canvas expected = panel.initialPanel();
    expected.copy(141, 59, 13, 7, 141, 59);
    expected.copy(301, 0, 13, 7, 141, 27);
    EXPECT_EQ(differingPixels(panel.window(), expected.pixels()), 0);
    panel.click(kPreset.x, kPreset.y);
    EXPECT_EQ(panel.controller.presetIndex(), 1);
    panel.click(kVolumeReset.x, kVolumeReset.y);
    EXPECT_EQ(panel.slider(kParameterVolume)->value(), 0.5f);
}

// After a preset click: sliders, stages, button image and the whole picture.
TEST_F(Controller, PresetClicksStepThroughTheFivePresetsAndWrap) {
    for (int expectedIndex : {1, 2, 3, 4, 0, 1}) {
        SCOPED_TRACE(expectedIndex);
        panel.click(kPreset.x, kPreset.y);
        EXPECT_EQ(panel.controller.presetIndex(), expectedIndex);
        EXPECT_EQ(panel.controls().presetButton->state(), expectedIndex);
        const float* row = kPresets[expectedIndex];
        EXPECT_EQ(panel.slider(kParameterBass)->value(), row[0]);
        EXPECT_EQ(panel.slider(kParameterExciter)->value(), row[1]);
        EXPECT_EQ(panel.slider(kParameterStereo)->value(), row[2]);
        EXPECT_EQ(panel.slider(kParameterVolume)->value(), row[3]);
        Engine reference;
        reference.bass().setAmount(row[0]);
        reference.exciter().setAmount(row[1]);
        EXPECT_EQ(stages->bass().driveTarget(), reference.bass().driveTarget());
        EXPECT_EQ(stages->exciter().driveTarget(), reference.exciter().driveTarget());
        EXPECT_EQ(stages->stereo().amountTarget(), row[2]);
        EXPECT_EQ(stages->stereo().gainLeft(), 2.0f * row[3]);

        const Canvas expected = panelCanvas(panel.canvas(), PanelLook::preset(expectedIndex));
        EXPECT_EQ(differingPixels(panel.window(), expected.pixels()), 0);
        tick();  // the sliders equal the preset: the picture stays
        EXPECT_EQ(differingPixels(panel.window(), expected.pixels()), 0);
    }
}

TEST_F(Controller, PresetOneSetsTheStagesAndDarkensTheClipIndicator) {
    // Lights the button and the shared flag by hand, without running audio. Choosing a preset has
    // to put out both, or the picture and the flag would disagree.
    panel.controls().clipButton->setValue(1.0f);
    stages->clipIndicator().clipIndicatorLit.store(true);
    panel.click(kPreset.x, kPreset.y);
    EXPECT_EQ(stages->stereo().amountTarget(), 0.7f);
    EXPECT_EQ(stages->stereo().gainLeft(), 2.0f * 0.45f);
    EXPECT_EQ(panel.controls().clipButton->state(), 0);
    EXPECT_FALSE(stages->clipIndicator().clipIndicatorLit.load());
}

TEST_F(Controller, ApplyPresetOutsideTheTableStaysInsideIt) {
    // A fraction is dropped (2.9 gives 2), values off either end take the nearest preset, and NaN
    // takes preset 0. NaN has to be caught before the conversion, because turning it into an int
    // is undefined and the result would index the table.
    const struct {
        float v;
        int index;
    } rows[] = {{2.9f, 2}, {-1.0f, 0}, {5.0f, 4}, {1e9f, 4}, {std::nanf(""), 0}};
    for (const auto& r : rows) {
        panel.controller.applyPreset(r.v);
        EXPECT_EQ(panel.controller.presetIndex(), r.index);
        EXPECT_EQ(panel.slider(kParameterBass)->value(), kPresets[r.index][0]);
    }
}

TEST_F(Controller, ModifiedImageAppearsOnlyAfterTheDragEnds) {
    Canvas expected = panel.initialPanel();
    // The press at 30 takes the thumb's top from 59 to 27 and the move to 40 takes it to 37, so
    // the places at 59 and 27 show background again.
    panel.press(kTracks[0].x, 30);
    panel.move(kTracks[0].x, 40);
    tick();  // the pointer is held: no judgement yet
    expected.copy(141, 59, 13, 7, 141, 59);
    expected.copy(141, 27, 13, 7, 141, 27);
    expected.copy(301, 0, 13, 7, 141, 37);
    EXPECT_EQ(differingPixels(panel.window(), expected.pixels()), 0);
    // The change stays noted during the drag, so the first tick after the release still finds it;
    // the release alone draws nothing more.
    EXPECT_TRUE(panel.controller.dirty());
    panel.release(kTracks[0].x, 40);
    EXPECT_EQ(differingPixels(panel.window(), expected.pixels()), 0);
    tick();
    expected.copy(383, 110, 126, 21, 7, 129);  // exactly the preset button changed
    EXPECT_EQ(differingPixels(panel.window(), expected.pixels()), 0);
    EXPECT_FALSE(panel.controller.dirty());
    EXPECT_EQ(panel.controls().presetButton->state(), 0);  // the selection stays
}

TEST_F(Controller, VolumeResetBringsPresetZeroBack) {
    panel.controller.applyPreset(0.0f);  // as the settings do first
    const std::vector<std::uint32_t> presetPicture = panel.window();
    drag(3, 77, 50);
    tick();
    EXPECT_EQ(panel.controls().presetButton->source().top, 110.0f);
    panel.click(kVolumeReset.x, kVolumeReset.y);
    // 0.5 is also preset 0's volume, so all four sliders match the preset once more and the next
    // tick can take the modified image away.
    EXPECT_EQ(panel.slider(kParameterVolume)->value(), 0.5f);
    EXPECT_EQ(stages->stereo().gainLeft(), 1.0f);
    EXPECT_TRUE(panel.controller.dirty());
    tick();
    EXPECT_EQ(panel.controls().presetButton->source().top, 0.0f);
    // Back to the preset's picture: the thumb too.
    EXPECT_EQ(differingPixels(panel.window(), presetPicture), 0);
}

// Here the reset itself makes the difference: it goes to 0.5, while preset 1 asks for 0.45. The
// selected preset stays 1 under the modified image.
TEST_F(Controller, VolumeResetUnderPresetOneShowsTheModifiedImage) {
    panel.click(kPreset.x, kPreset.y);
    panel.click(kVolumeReset.x, kVolumeReset.y);
    tick();
    EXPECT_EQ(panel.controls().presetButton->source().top, 110.0f);
    EXPECT_EQ(panel.controls().presetButton->state(), 1);
}

TEST_F(Controller, BypassTogglesAndTheAudioPathSeesIt) {
    // 64 frames of two 16-bit channels, 256 bytes. The multiplier 7 is odd, so i * 7 modulo 256
    // takes each byte value once and the samples are far from silence.
    unsigned char pcm[4 * 64];
    for (unsigned i = 0; i < sizeof pcm; ++i) pcm[i] = static_cast<unsigned char>(i * 7);
    unsigned char original[sizeof pcm];
    std::copy(pcm, pcm + sizeof pcm, original);
    Canvas expected = panel.initialPanel();

    panel.click(kBypass.x, kBypass.y);
    EXPECT_TRUE(stages->bypassed());
    expected.copy(301, 30, 81, 21, 7, 87);
    EXPECT_EQ(differingPixels(panel.window(), expected.pixels()), 0);
    // Bypassed audio has to come out byte for byte the same. The second run, on the same bytes,
    // has to differ, which shows that the first result came from the bypass and not from an engine
    // that changes nothing.
    stages->process(pcm, 64, 16, 2, 44100);
    EXPECT_TRUE(std::equal(pcm, pcm + sizeof pcm, original));

    panel.click(kBypass.x, kBypass.y);
    EXPECT_FALSE(stages->bypassed());
    EXPECT_EQ(differingPixels(panel.window(), panel.initialPanel().pixels()), 0);
    stages->process(pcm, 64, 16, 2, 44100);
    EXPECT_FALSE(std::equal(pcm, pcm + sizeof pcm, original));
}

// Counted clips straight into the output stage: left samples above full scale.
void clips(StereoStage& stage, int n) {
    // Interleaved frames with 2.0 on the left and 0 on the right, so each frame adds one clip, not
    // two. The PCM output takes 4 bytes a frame, which is why the byte count passed is 4 * n.
    std::vector<float> buffer(2 * n, 0.0f);
    std::vector<unsigned char> pcm(4 * n);
    for (int i = 0; i < n; ++i) buffer[2 * i] = 2.0f;
    stage.process(pcm.data(), 4 * n, 16, 2, 44100, buffer.data());
}

TEST_F(Controller, ClickingADarkClipIndicatorLeavesItDarkAndTheStageAlone) {
    // Three clips are too few to light the indicator, and the count must survive the click:
    // clearing the stage belongs to a click on a lit indicator.
    clips(stages->stereo(), 3);
    ASSERT_EQ(stages->stereo().clipCount(), 3);
    panel.click(kClip.x, kClip.y);
    EXPECT_EQ(panel.controls().clipButton->state(), 0);
    EXPECT_EQ(stages->stereo().clipCount(), 3);
    EXPECT_EQ(differingPixels(panel.window(), panel.initialPanel().pixels()), 0);
}

TEST_F(Controller, ClickingALitClipIndicatorDarkensItAndClearsTheStage) {
    // Five clips are enough: the stage sets the shared flag while processing, and the button's
    // image follows at the next tick.
    clips(stages->stereo(), 5);
    ASSERT_TRUE(stages->clipIndicator().clipIndicatorLit.load());
    tick();
    Canvas lit = panel.initialPanel();
    lit.copy(301, 74, 81, 21, 7, 108);
    EXPECT_EQ(differingPixels(panel.window(), lit.pixels()), 0);
    // The count has started over since the indicator lit, so these two read as 2 and not 7, and
    // leave something for the click to clear.
    clips(stages->stereo(), 2);
    ASSERT_EQ(stages->stereo().clipCount(), 2);
    panel.click(kClip.x, kClip.y);
    EXPECT_FALSE(stages->clipIndicator().clipIndicatorLit.load());
    EXPECT_EQ(stages->stereo().clipCount(), 0);
    EXPECT_EQ(stages->stereo().holdCount(), 0);
    EXPECT_EQ(differingPixels(panel.window(), panel.initialPanel().pixels()), 0);
    tick();  // the stage's old request must not light it again
    EXPECT_EQ(differingPixels(panel.window(), panel.initialPanel().pixels()), 0);
}

TEST_F(Controller, OtherMessagesAreIgnored) {
    const std::vector<std::uint32_t> before = panel.window();
    float v = 3.0f;
    for (std::int32_t message : {fourCC("Bded"), fourCC("PN00"), fourCC("SlXx"), 0}) {
        panel.controller.onMessage(message, &v);
        panel.controller.onMessage(message, nullptr);
    }
    // Tags that do have handlers, but without a value: the message has to be dropped before the
    // pointer is read, leaving picture, dirty mark, bypass and preset as they were.
    for (std::int32_t message : {kTagBassSlider, kTagBypassButton, kTagPresetButton, kTagClipButton})
        panel.controller.onMessage(message, nullptr);
    EXPECT_EQ(differingPixels(panel.window(), before), 0);
    EXPECT_FALSE(panel.controller.dirty());
    EXPECT_FALSE(stages->bypassed());
    EXPECT_EQ(panel.controller.presetIndex(), 0);
}

TEST_F(Controller, WithoutAPanelTheControllerTouchesNothing) {
    // The views are gone while the controller and the stages remain. The calls below would
    // normally reach for a slider, a button or the window, and must do without.
    panel.live.destroy();
    float v = 1.0f;
    panel.controller.onMessage(kTagBassSlider, &v);
    panel.controller.onMessage(kTagVolumeResetButton, &v);
    panel.controller.onMessage(kTagAboutButton, &v);
    // Applied after the volume reset, so the gain checked below is preset 2's and shows that
    // presets reach the stages without any sliders.
    panel.controller.applyPreset(2.0f);
    panel.controller.refreshPresetIndicator();
    stages->clipIndicator().request.store(kIndicatorLit);
    panel.controller.onTimer();
    EXPECT_EQ(stages->stereo().gainLeft(), 2.0f * kPresets[2][3]);
    EXPECT_TRUE(panel.controller.dirty());  // kept for a panel to come
    EXPECT_TRUE(panel.controller.broadcasters().empty());
}

// The window side of the about box and the skin files.
class FakeShell : public PanelShell {
public:
    explicit FakeShell(std::vector<std::string> files) : files(std::move(files)) {}
    void showAboutBox(WindowHandle owner) override {
        // The blit that follows puts the thumb's image near the panel's top left corner, so a
        // panel not redrawn after the box would differ in those pixels.
        owners.push_back(owner);
        // While the box is up, something else paints over the panel.
        if (panel != nullptr && panel->root() != nullptr) panel->root()->blit({0, 301, 6, 313}, {10, 10, 0, 0});
        aboutOpen = false;
    }
    void saveCurrentDirectory() override { ++saved; }
    void restoreCurrentDirectory() override { ++restored; }
    int countSkinFiles() override { return static_cast<int>(files.size()); }
    const char* selectSkinFile(int n) override {
        // n counts from 1, hence files[n - 1]. The name is kept in path so that the returned
        // pointer stays valid until the next selection.
        chosen.push_back(n);
        path = files[n - 1];
        return path.c_str();
    }

    const Panel* panel = nullptr;
    std::vector<std::string> files;
    std::vector<WindowHandle> owners;
    std::vector<int> chosen;
    std::string path;
    int saved = 0, restored = 0;
    bool aboutOpen = true;
};

TEST_F(Controller, LogoClicksStepThroughTheSkinFilesFromTheSecond) {
    std::vector<std::string> files;
    // A file's variant equals its one-based place in the list, so the expected picture can be
    // worked out from the skin index alone.
    for (std::uint32_t variant : {1u, 2u, 3u}) {
        files.push_back(panel.dir.file("soni" + std::to_string(variant) + ".bmp"));
        writeFile(files.back(), uniqueSkinBytes(variant));
    }
    FakeShell shell(files);
    shell.panel = &panel.live;
    panel.controller.setShell(&shell);
    // The index starts at 1, so the first click chooses 2; after 3, the number of files, it wraps
    // to 1.
    for (int expected : {2, 3, 1, 2}) {
        SCOPED_TRACE(expected);
        panel.click(kLogo.x, kLogo.y);
        EXPECT_EQ(panel.controller.skinIndex(), expected);
        EXPECT_EQ(shell.chosen.back(), expected);
        EXPECT_EQ(panel.skin->filePath(), files[expected - 1]);
        // The whole panel was redrawn from the new skin.
        const auto variant = static_cast<std::uint32_t>(expected);
        const Canvas now =
            firstPanelPicture([variant](int x, int y) { return uniqueSkinPixel(x, y, variant); });
        EXPECT_EQ(differingPixels(panel.window(), now.pixels()), 0);
    }
    EXPECT_EQ(shell.saved, 4);
    EXPECT_EQ(shell.restored, 4);
}

TEST_F(Controller, LogoWithoutSkinFilesDoesNothingVisible) {
    FakeShell shell({});
    shell.panel = &panel.live;
    panel.controller.setShell(&shell);
    panel.click(kLogo.x, kLogo.y);
    EXPECT_EQ(panel.controller.skinIndex(), 1);
    EXPECT_TRUE(shell.chosen.empty());
    // The directory is saved and restored even when no file is found, so leaving early must not
    // skip the restore.
    EXPECT_EQ(shell.saved, 1);
    EXPECT_EQ(shell.restored, 1);
    EXPECT_EQ(differingPixels(panel.window(), panel.initialPanel().pixels()), 0);
}

TEST_F(Controller, AboutBoxIsOwnedByThePanelAndThePanelIsRedrawnAfterIt) {
    FakeShell shell({});
    shell.panel = &panel.live;
    panel.controller.setShell(&shell);
    panel.click(kAbout.x, kAbout.y);
    ASSERT_EQ(shell.owners.size(), 1u);
    EXPECT_EQ(shell.owners[0], panel.controller.window());
    EXPECT_FALSE(shell.aboutOpen);
    EXPECT_EQ(differingPixels(panel.window(), panel.initialPanel().pixels()), 0);
}

}  // namespace
}  // namespace sonivex
