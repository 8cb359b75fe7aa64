// The panel window of dsp_soni.dll under Wine: its bring-up from the saved
// settings, what it saves, the pointer, keys, timer and paint messages, all
// through the real window, the real registry and real input, checked on the
// screen, in the registry and in the sound.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/win32/live_panel.h"

namespace sonivex::test {
namespace {

using testing::Canvas;

// The skin path a run must save when none was stored before it. Its length also tells the first
// test where the zero padding of the 260-byte value has to begin.
constexpr char kDefaultSkinPath[] = "C:\\Program Files\\Winamp\\Plugins\\Sonivex 1.1 for Winamp\\sonivex1.bmp";

// Stops at the first zero byte, or takes the whole value if it holds none, so a value without a
// terminator is not read past its end.
std::string textUpToZero(const RegistryValue& value) {
    const auto zero = std::find(value.bytes.begin(), value.bytes.end(), 0);
    return std::string(value.bytes.begin(), zero);
}

// "LastBitmap" as the plug-in writes it: REG_SZ, always 260 bytes.
::testing::AssertionResult lastBitmapIs(const std::string& path) {
    // Presence, type and size are checked before the text, so the failure names the first thing
    // that is wrong. Bytes after the terminating zero play no part here; the first test looks at
    // those itself.
    const std::optional<RegistryValue> value = readValue(Key::kMain, "LastBitmap");
    if (!value) return ::testing::AssertionFailure() << "no LastBitmap";
    if (value->type != REG_SZ) return ::testing::AssertionFailure() << "LastBitmap has type " << value->type;
    if (value->bytes.size() != 260) return ::testing::AssertionFailure() << "LastBitmap is " << value->bytes.size() << " bytes";
    if (textUpToZero(*value) != path)
        return ::testing::AssertionFailure() << "LastBitmap is \"" << textUpToZero(*value) << "\", not \"" << path << "\"";
    return ::testing::AssertionSuccess();
}

// A LastSettings value as the plug-in writes it: REG_DWORD holding a float.
::testing::AssertionResult savedFloatIs(const char* name, float expected) {
    const std::optional<RegistryValue> value = readValue(Key::kLastSettings, name);
    if (!value) return ::testing::AssertionFailure() << name << " was not saved";
    if (value->type != REG_DWORD) return ::testing::AssertionFailure() << name << " has type " << value->type;
    // Comparing bytes instead of floats asks for the exact bit pattern, so 0.0 and -0.0 count as
    // different, and a value of the wrong length fails as well.
    if (value->bytes != floatBytes(expected)) {
        // Used for the message alone. It stays 0 when the value is not four bytes long, so "holds
        // 0" in a failure can also mean a wrong size.
        float f = 0;
        if (value->bytes.size() == 4) std::memcpy(&f, value->bytes.data(), 4);
        return ::testing::AssertionFailure() << name << " holds " << f << ", not " << expected;
    }
    return ::testing::AssertionSuccess();
}

// The bytes for a REG_QWORD value. The load cases use it to store a number in eight bytes, a size
// that the panel has to ignore.
std::vector<std::uint8_t> doubleBytes(double v) {
    std::vector<std::uint8_t> bytes(8);
    std::memcpy(bytes.data(), &v, 8);
    return bytes;
}

// ---------------------------------------------------------------------------
// Bring-up and what the teardown saves

TEST_F(LivePanel, WithNothingSavedTheFirstPresetComesUpAndTheTeardownSavesAllButTheInstallFolder) {
    start();
    EXPECT_TRUE(shows(PanelLook::preset(0)));
    auto reference = pipelineWith(Params::preset(0));
    EXPECT_TRUE(playsLike(player(), *reference, 1));

    // Taken while the window still exists; after quit() there is no frame left to compare WX and
    // WY with.
    const RECT frame = frameOnScreen(panel());
    quit();
    EXPECT_TRUE(lastBitmapIs(kDefaultSkinPath));
    const std::optional<RegistryValue> bitmap = readValue(Key::kMain, "LastBitmap");
    ASSERT_TRUE(bitmap);
    // The rest of the path buffer: zeros, since no longer path was ever in it.
    for (size_t i = std::strlen(kDefaultSkinPath); i < bitmap->bytes.size(); ++i) EXPECT_EQ(bitmap->bytes[i], 0) << i;
    EXPECT_FALSE(readValue(Key::kMain, "InstallDir"));
    // The names stand in slider order, so k picks the registry name and the matching column of
    // kPresets together. Reordering one without the other would compare the wrong values.
    const char* names[] = {"BS", "HE", "QS", "VO"};
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(savedFloatIs(names[k], kPresets[0][k]));
    EXPECT_TRUE(savedFloatIs("PR", 0.0f));
    EXPECT_TRUE(savedFloatIs("WX", static_cast<float>(frame.left)));
    EXPECT_TRUE(savedFloatIs("WY", static_cast<float>(frame.top)));
}

// One registry value to write before the panel starts. Type and bytes are kept apart from each
// other so that a case can store a value with an unusual type or size.
struct Stored {
    Key key;
    const char* name;
    DWORD type;
    std::vector<std::uint8_t> bytes;
};

Stored storedFloat(const char* name, float v) { return {Key::kLastSettings, name, REG_DWORD, floatBytes(v)}; }

// One row of the load table: what is in the registry beforehand, then what the panel must show and
// the sound must be. windowAt stays empty where the case does not check the position.
struct LoadCase {
    const char* name;
    std::vector<Stored> stored;
    PanelLook look;
    Params plays;
    std::optional<POINT> windowAt;
};

// The look of a preset with one slider changed; a negative slider index leaves the preset's values
// alone. The image is passed separately because a changed slider makes the indicator show the
// modified image and not the preset's own.
PanelLook lookWith(int preset, int slider, float v, int image) {
    PanelLook look = PanelLook::preset(preset);
    if (slider >= 0) look.sliders[slider] = v;
    look.presetImage = image;
    return look;
}

Params paramsWith(int preset, int slider, float v) {
    Params p = Params::preset(preset);
    // Indexed like the sliders and the names BS, HE, QS, VO, so paramsWith(0, 3, 1.0f) is preset 0
    // with its volume at 1.0. This order has to agree with PanelLook::sliders, or look and sound
    // would be expected to differ.
    float* fields[] = {&p.bass, &p.exciter, &p.stereo, &p.volume};
    if (slider >= 0) *fields[slider] = v;
    return p;
}

// NaN compares false with every number, so a range check built from comparisons can let it
// through. That is why it has a load case of its own.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Positions and presets lose their fraction toward zero: 120.5 becomes 120, -0.5 becomes 0 and not
// -1, preset 2.75 becomes 2. Slider values are clamped to 0..1, so 1.5 loads as 1.0 and -4.0 as
// 0.0. Size decides whether a value counts, not type: a four-byte REG_BINARY is taken, while two
// or eight bytes leave the preset's value standing. A stored slider wins over the stored preset,
// as with HE 0.9 on preset 3. Presets 5 and -1 lie outside 0..4 and leave preset 0.
const LoadCase kLoadCases[] = {
    {"PositionIsTruncated", {storedFloat("WX", 120.5f), storedFloat("WY", 64.75f)}, PanelLook::preset(0),
     Params::preset(0), POINT{120, 64}},
    {"PositionTruncatesTowardZero", {storedFloat("WX", 300.9f), storedFloat("WY", -0.5f)}, PanelLook::preset(0),
     Params::preset(0), POINT{300, 0}},
    {"VolumeAboveOneIsClamped", {storedFloat("VO", 1.5f)}, lookWith(0, 3, 1.0f, kModifiedPresetImage),
     paramsWith(0, 3, 1.0f), std::nullopt},
    {"SliderBelowZeroIsClamped", {storedFloat("HE", -4.0f)}, lookWith(0, 1, 0.0f, kModifiedPresetImage),
     paramsWith(0, 1, 0.0f), std::nullopt},
    {"EightBytePresetIsIgnored", {{Key::kLastSettings, "PR", REG_QWORD, doubleBytes(3.0)}}, PanelLook::preset(0),
     Params::preset(0), std::nullopt},
    {"PresetThenExciterShowsTheModifiedImage", {storedFloat("PR", 3.0f), storedFloat("HE", 0.9f)},
     lookWith(3, 1, 0.9f, kModifiedPresetImage), paramsWith(3, 1, 0.9f), std::nullopt},
    {"PresetAloneShowsThePreset", {storedFloat("PR", 4.0f)}, PanelLook::preset(4), Params::preset(4), std::nullopt},
    {"PresetIsTruncated", {storedFloat("PR", 2.75f)}, PanelLook::preset(2), Params::preset(2), std::nullopt},
    {"PresetFiveIsIgnored", {storedFloat("PR", 5.0f)}, PanelLook::preset(0), Params::preset(0), std::nullopt},
    {"PresetMinusOneIsIgnored", {storedFloat("PR", -1.0f), storedFloat("BS", 0.3f)}, PanelLook::preset(0),
     Params::preset(0), std::nullopt},
    {"AnyFourByteValueWhateverItsType",
     {{Key::kLastSettings, "BS", REG_BINARY, floatBytes(0.8f)},
      {Key::kLastSettings, "QS", REG_BINARY, {0x00, 0x3F}},
      {Key::kLastSettings, "VO", REG_QWORD, doubleBytes(0.9)}},
     lookWith(0, 0, 0.8f, kModifiedPresetImage), paramsWith(0, 0, 0.8f), std::nullopt},
    {"NotANumberIsSkipped", {storedFloat("BS", kNaN), storedFloat("PR", 1.0f)}, PanelLook::preset(1),
     Params::preset(1), std::nullopt},
};

class SavedSettingsLoad : public LivePanel, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SavedSettingsLoad, ReachTheWindowTheControlsAndTheStages) {
    const LoadCase& c = GetParam();
    // Has to come before start(), since the settings are read when the panel comes up.
    for (const Stored& s : c.stored) writeValue(s.key, s.name, s.type, s.bytes);
    start(false);
    // Checked before moveToSpot(), which moves the window away from the place it opened at.
    if (c.windowAt) {
        const RECT frame = frameOnScreen(panel());
        EXPECT_EQ(frame.left, c.windowAt->x);
        EXPECT_EQ(frame.top, c.windowAt->y);
    }
    moveToSpot();
    EXPECT_TRUE(shows(c.look));
    auto reference = pipelineWith(c.plays);
    EXPECT_TRUE(playsLike(player(), *reference, 2));
    // What was read is what the controls hold, so it is what goes back.
    quit();
    // The expected values are those of the look, not the stored ones: a VO stored as 1.5 goes back
    // as 1.0, and one stored in eight bytes goes back as a four-byte REG_DWORD with the preset's
    // volume.
    const char* names[] = {"BS", "HE", "QS", "VO"};
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(savedFloatIs(names[k], c.look.sliders[k]));
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedSettingsLoad, ::testing::ValuesIn(kLoadCases),
                         [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A saved position on no monitor, or with the caption out of reach

enum class Opens { kThere, kSystemsPlace, kMoved };

struct PositionCase {
    const char* name;
    float x, y;
    DWORD scale;
    Opens opens;
    POINT moved;  // for kMoved: the nearest place whose top-left 32 x 16 are on the screen
};

// The test screen is 1024 x 768.
const PositionCase kPositionCases[] = {
    {"MinimisedFarOff", 100000.0f, -32000.0f, 1, Opens::kSystemsPlace, {}},
    {"LeftOfEveryMonitor", -5000.0f, 40.0f, 1, Opens::kSystemsPlace, {}},
    {"OnTheScreen", 200.0f, 150.0f, 1, Opens::kThere, {}},
    {"CornerJustInReach", 992.0f, 752.0f, 1, Opens::kThere, {}},
    {"CaptionLeftOfTheScreen", -100.0f, 40.0f, 1, Opens::kMoved, {0, 40}},
    {"OnePixelInTheCornerAtTripleSize", 1023.0f, 767.0f, 3, Opens::kMoved, {992, 752}},
    {"OneColumnOnTheLeftAtTripleSize", -905.0f, 100.0f, 3, Opens::kMoved, {0, 100}},
    {"CaptionAboveTheScreenAtTripleSize", -800.0f, -400.0f, 3, Opens::kMoved, {0, 0}},
};

class SavedPosition : public LivePanel, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(SavedPosition, OpensWithItsCaptionOnAMonitorAndIsSavedWhereItOpened) {
    const PositionCase& c = GetParam();
    // Where the system puts the panel when nothing is saved.
    start(false);
    const RECT fresh = frameOnScreen(panel());
    quit();
    clearSavedSettings();

    writeFloat("WX", c.x);
    writeFloat("WY", c.y);
    writeValue(Key::kMain, "PanelScale", REG_DWORD,
               {static_cast<std::uint8_t>(c.scale), 0, 0, 0});
    start(false);
    const RECT frame = frameOnScreen(panel());
    const POINT expected = c.opens == Opens::kThere          ? POINT{static_cast<LONG>(c.x), static_cast<LONG>(c.y)}
                           : c.opens == Opens::kSystemsPlace ? POINT{fresh.left, fresh.top}
                                                             : c.moved;
    EXPECT_EQ(frame.left, expected.x);
    EXPECT_EQ(frame.top, expected.y);
    const RECT caption{frame.left, frame.top, frame.left + 32, frame.top + 16};
    EXPECT_NE(MonitorFromRect(&caption, MONITOR_DEFAULTTONULL), nullptr);
    quit();
    EXPECT_TRUE(savedFloatIs("WX", static_cast<float>(expected.x)));
    EXPECT_TRUE(savedFloatIs("WY", static_cast<float>(expected.y)));
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedPosition, ::testing::ValuesIn(kPositionCases),
                         [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

// Moved by the user or a program to where its caption would be out of
// reach, the panel stops at the nearest place that keeps it in reach.
TEST_F(LivePanel, AMoveThatWouldTakeTheCaptionOffTheScreenStopsAtTheEdge) {
    start(false);
    struct Move {
        int x, y;
        POINT ends;
    };
    for (const Move& m : {Move{-600, 200, {0, 200}}, Move{1020, -50, {992, 0}}, Move{300, 900, {300, 752}},
                          Move{500, 300, {500, 300}}}) {
        SetWindowPos(panel(), HWND_TOP, m.x, m.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        player().pumpPending();
        const RECT frame = frameOnScreen(panel());
        EXPECT_EQ(frame.left, m.ends.x) << m.x << ", " << m.y;
        EXPECT_EQ(frame.top, m.ends.y) << m.x << ", " << m.y;
    }
}

// ---------------------------------------------------------------------------
// The pointer

TEST_F(LivePanel, APressNoControlTakesGetsNoCaptureAndOneOnAControlHoldsThePointerUntilTheRelease) {
    start();
    press(kNoControl.x, kNoControl.y);
    // GetCapture and GetFocus answer for the calling thread, so these checks need the panel to
    // live on the thread that runs the test.
    EXPECT_NE(GetCapture(), panel());
    release(kNoControl.x, kNoControl.y);
    // Moves with no press under way reach no control.
    moveTo(kTracks[0].x, 30);
    moveTo(kTracks[0].x, 90);
    EXPECT_TRUE(shows(PanelLook::preset(0)));

    press(kBypassButton.x, kBypassButton.y);
    EXPECT_EQ(GetCapture(), panel());
    EXPECT_EQ(GetFocus(), panel());
    release(kBypassButton.x, kBypassButton.y);
    EXPECT_EQ(GetCapture(), nullptr);
    PanelLook look = PanelLook::preset(0);
    look.bypass = true;
    EXPECT_TRUE(shows(look));
    EXPECT_TRUE(passesUntouched(player(), 3));
    // The second click switches the bypass off again, and both the button and the preset's sound
    // have to return.
    click(kBypassButton.x, kBypassButton.y);
    EXPECT_TRUE(shows(PanelLook::preset(0)));
    auto reference = pipelineWith(Params::preset(0));
    EXPECT_TRUE(playsLike(player(), *reference, 4));
}

TEST_F(LivePanel, ACapturedDragOffTheWindowTakesTheSliderToItsEndAndTheIndicatorWaitsForTheRelease) {
    start();
    const SliderTrack& bass = kTracks[0];
    // The press has to land on the thumb, whose place follows from the preset's bass value, so the
    // row is computed and not fixed.
    const int thumbCentre = thumbTopFor(bass, kPresets[0][0]) + 3;
    press(bass.x, thumbCentre);
    moveTo(bass.x, 40);
    PanelLook look = PanelLook::preset(0);
    look.dragged(0, 40);
    // The thumb follows; the preset button waits while the pointer is held.
    ticks(3);
    EXPECT_TRUE(shows(look));
    EXPECT_EQ(GetCapture(), panel());

    // Above the window and to its left: the coordinates arrive negative.
    moveTo(bass.x, -20);
    // Mouse messages carry each coordinate in 16 bits, so -20 travels as 0xFFEC. Read as unsigned
    // that is 65516, far below the track, and the slider would not go to its top end.
    release(-30, -20);
    EXPECT_EQ(GetCapture(), nullptr);
    ticks(2);
    look.dragged(0, -20);
    look.presetImage = kModifiedPresetImage;
    // Checks the expectation itself: a pointer above the track must give exactly 1.0, not a value
    // beyond the end.
    EXPECT_EQ(look.sliders[0], 1.0f);
    EXPECT_TRUE(shows(look));
    auto reference = pipelineWith(paramsWith(0, 0, 1.0f));
    EXPECT_TRUE(playsLike(player(), *reference, 5));

    // The top end is saved as 1.0 exactly and comes back so.
    quit();
    const std::optional<RegistryValue> saved = readValue(Key::kLastSettings, "BS");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->type, static_cast<DWORD>(REG_DWORD));
    // 1.0f is 0x3F800000, stored with the lowest byte first.
    EXPECT_EQ(saved->bytes, (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3F}));
    start();
    look.thumbTops[0] = -1;  // now placed by its value
    EXPECT_TRUE(shows(look));
    auto again = pipelineWith(paramsWith(0, 0, 1.0f));
    EXPECT_TRUE(playsLike(player(), *again, 6));
}

TEST_F(LivePanel, PresetClicksStepThePresetsAndDoubleClicksAreTwoPresses) {
    start();
    click(kPresetButton.x, kPresetButton.y);
    EXPECT_TRUE(shows(PanelLook::preset(1)));
    auto hiphop = pipelineWith(Params::preset(1));
    EXPECT_TRUE(playsLike(player(), *hiphop, 7));

    // Two quick clicks: the class has no double clicks, so two presets on.
    click(kPresetButton.x, kPresetButton.y);
    click(kPresetButton.x, kPresetButton.y);
    EXPECT_TRUE(shows(PanelLook::preset(3)));

    // A double click sent from outside is a press like any other.
    const LPARAM at = MAKELPARAM(kPresetButton.x, kPresetButton.y);
    EXPECT_EQ(SendMessageA(panel(), WM_LBUTTONDBLCLK, MK_LBUTTON, at), 0);
    // Ends the press that the double click began, so that the next click starts with nothing held.
    EXPECT_EQ(SendMessageA(panel(), WM_LBUTTONUP, 0, at), 0);
    EXPECT_TRUE(shows(PanelLook::preset(4)));
    // From preset 4, the last, the button goes round to preset 0.
    click(kPresetButton.x, kPresetButton.y);
    EXPECT_TRUE(shows(PanelLook::preset(0)));
}

TEST_F(LivePanel, OnlyTimer133RefreshesThePresetIndicator) {
    start();
    // Stops the panel's own timer, so that from here on the indicator can change only through the
    // WM_TIMER messages the test sends.
    KillTimer(panel(), 133);
    const SliderTrack& volume = kTracks[3];
    press(volume.x, thumbTopFor(volume, kPresets[0][3]) + 3);
    release(volume.x, 50);
    PanelLook look = PanelLook::preset(0);
    look.dragged(3, 50);
    // Neither another id nor the neighbouring 134 may refresh the indicator: the thumb has moved,
    // but the image is still that of preset 0.
    EXPECT_EQ(SendMessageA(panel(), WM_TIMER, 7, 0), 0);
    EXPECT_EQ(SendMessageA(panel(), WM_TIMER, 134, 0), 0);
    EXPECT_TRUE(shows(look));
    EXPECT_EQ(SendMessageA(panel(), WM_TIMER, 133, 0), 0);
    look.presetImage = kModifiedPresetImage;
    EXPECT_TRUE(shows(look));
    // The volume reset brings preset 0 back, and the indicator with it.
    click(kVolumeResetButton.x, kVolumeResetButton.y);
    // The timer is still stopped, so the indicator needs this message to show that the values
    // match preset 0 again.
    EXPECT_EQ(SendMessageA(panel(), WM_TIMER, 133, 0), 0);
    EXPECT_TRUE(shows(PanelLook::preset(0)));
}

TEST_F(LivePanel, PaintingRedrawsThePanelAndValidatesTheWindow) {
    start();
    ASSERT_TRUE(shows(PanelLook::preset(0)));
    // Something else draws over the panel; the next paint puts it back.
    HDC dc = GetDC(panel());
    RECT all{0, 0, 300, 156};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(panel(), dc);
    // Drawing through GetDC marks nothing as needing a repaint, so the window has to be
    // invalidated by hand.
    InvalidateRect(panel(), nullptr, FALSE);
    // Sends WM_PAINT straight to the window and returns after it is handled, so the checks below
    // need no message loop.
    UpdateWindow(panel());
    // A paint handler that leaves the update region in place would be sent WM_PAINT again and
    // again.
    EXPECT_FALSE(GetUpdateRect(panel(), nullptr, FALSE));
    EXPECT_TRUE(shows(PanelLook::preset(0)));
}

TEST_F(LivePanel, KeysTypedIntoThePanelReachTheHostWindow) {
    start();
    click(kNoControl.x, kNoControl.y);  // activates the panel
    click(kBypassButton.x, kBypassButton.y);  // an accepted press: the focus
    ASSERT_EQ(GetFocus(), panel());
    keyDown('Z');
    keyUp('Z');
    // Typed keys arrive through the message queue, so the test pumps until the key-up reaches the
    // host window. As the later of the two, it shows that the key-down has had its turn.
    ASSERT_TRUE(player().pumpUntil(
        [&](const MSG& m) { return m.hwnd == player().window() && m.message == WM_KEYUP; }, kPatienceMs));
    // One message for each of the two keystrokes: none lost and none passed on twice.
    ASSERT_EQ(player().keysReceived().size(), 2u);
    EXPECT_EQ(player().keysReceived()[0].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(player().keysReceived()[0].wParam, static_cast<WPARAM>('Z'));
    EXPECT_EQ(player().keysReceived()[1].message, static_cast<UINT>(WM_KEYUP));
    EXPECT_EQ(player().keysReceived()[1].wParam, static_cast<WPARAM>('Z'));
    // The scan code and the transition bits come through untouched.
    EXPECT_EQ(player().keysReceived()[0].lParam & 0x00FF0000, static_cast<LPARAM>(MapVirtualKeyA('Z', MAPVK_VK_TO_VSC)) << 16);
    EXPECT_TRUE(player().keysReceived()[1].lParam & (LPARAM{1} << 31));
}

// ---------------------------------------------------------------------------
// The keyboard

class PanelKeyboard : public LivePanel {
protected:
    // The panel active and holding the keyboard, as after a click on it.
    void focusPanel() {
        click(kNoControl.x, kNoControl.y);
        SetFocus(panel());
        ASSERT_EQ(GetFocus(), panel());
    }
    void type(WORD key, bool shift = false) {
        if (shift) {
            keyDown(VK_SHIFT);
            handled(WM_KEYDOWN);
        }
        keyDown(key);
        handled(WM_KEYDOWN);
        keyUp(key);
        handled(WM_KEYUP);
        if (shift) {
            keyUp(VK_SHIFT);
            handled(WM_KEYUP);
        }
    }
    // Some pixel of the panel differs from `plain`: the focus mark is up.
    bool markShown(const testing::Canvas& plain) {
        const std::vector<std::uint32_t> expected = testing::upscaledPixels(plain, 1);
        // The panel's timer brings a message every 10 ms to look again on.
        return player().pumpUntil(
            [&](const MSG&) { return captureScreen(clientOnScreen(panel())) != expected; }, kPatienceMs);
    }
};

struct SliderKeys {
    const char* name;
    std::vector<WORD> keys;
    int pointerY;  // where a drag would have left the bass thumb
};

class KeyedSlider : public PanelKeyboard, public ::testing::WithParamInterface<SliderKeys> {};

// Six Tabs reach the bass slider; its keys move it as a drag to the
// pointer position would, pixel for pixel (travel 75: a page is 7), and the
// same value is played and saved. A click puts the mark away again, and the
// panel then looks exactly as after that drag.
TEST_P(KeyedSlider, MovesTheFocusedSliderAsADragWouldAndAClickPutsTheMarkAway) {
    const SliderKeys& c = GetParam();
    start();
    focusPanel();
    const testing::Canvas plain = panelCanvas(builtinSkin(), PanelLook::preset(0));
    ASSERT_TRUE(shows(plain)) << "a mark before any key";
    for (int i = 0; i < 6; ++i) type(VK_TAB);
    EXPECT_TRUE(markShown(plain));
    for (WORD key : c.keys) type(key);
    click(kNoControl.x, kNoControl.y);
    ticks(2);
    PanelLook look = PanelLook::preset(0);
    look.dragged(0, c.pointerY);
    look.presetImage = kModifiedPresetImage;
    EXPECT_TRUE(shows(panelCanvas(builtinSkin(), look)));
    auto reference = pipelineWith(Params{look.sliders[0], look.sliders[1], look.sliders[2], look.sliders[3]});
    EXPECT_TRUE(playsLike(player(), *reference, 61));
    quit();
    EXPECT_TRUE(savedFloatIs("BS", valueForPointer(kTracks[0], c.pointerY)));
}

const SliderKeys kSliderKeys[] = {
    {"HomeUpPageUpPageDownDown", {VK_HOME, VK_UP, VK_UP, VK_UP, VK_PRIOR, VK_NEXT, VK_DOWN}, 99 - 3 + 1},
    {"EndDownPageDown", {VK_END, VK_DOWN, VK_DOWN, VK_NEXT}, 25 + 2 + 7},
    {"PastTheTop", {VK_END, VK_UP, VK_PRIOR}, 25},
};
INSTANTIATE_TEST_SUITE_P(Keys, KeyedSlider, ::testing::ValuesIn(kSliderKeys),
                         [](const ::testing::TestParamInfo<SliderKeys>& info) { return std::string(info.param.name); });

// Shift+Tab goes backwards from the last control; Space and Enter press the
// focused button (here the preset button, twice).
TEST_F(PanelKeyboard, ShiftTabReachesTheButtonsAndSpaceAndEnterPressThem) {
    start();
    focusPanel();
    const testing::Canvas plain = panelCanvas(builtinSkin(), PanelLook::preset(0));
    ASSERT_TRUE(shows(plain));
    type(VK_TAB, true);  // the volume reset, last of the ten
    EXPECT_TRUE(markShown(plain));
    for (int i = 0; i < 5; ++i) type(VK_TAB, true);  // back to the preset button
    type(VK_SPACE);
    type(VK_RETURN);
    click(kNoControl.x, kNoControl.y);
    EXPECT_TRUE(shows(PanelLook::preset(2)));
    // Escape puts the mark away, and the keys are the player's again.
    type(VK_TAB);
    EXPECT_TRUE(markShown(panelCanvas(builtinSkin(), PanelLook::preset(2))));
    type(VK_ESCAPE);
    EXPECT_TRUE(shows(PanelLook::preset(2)));
    const size_t before = player().keysReceived().size();
    type(VK_UP);
    ASSERT_TRUE(player().pumpUntil(
        [&](const MSG& m) { return m.hwnd == player().window() && m.message == WM_KEYUP; }, kPatienceMs));
    EXPECT_GE(player().keysReceived().size(), before + 2);
    EXPECT_TRUE(shows(PanelLook::preset(2)));
    auto reference = pipelineWith(Params::preset(2));
    EXPECT_TRUE(playsLike(player(), *reference, 62));
    quit();
    EXPECT_TRUE(savedFloatIs("PR", 2.0f));
}

// ---------------------------------------------------------------------------
// Closing the window

TEST_F(LivePanel, ClosingThePanelSavesTheSettingsAndTheSoundGoesOnUntilQuit) {
    start();
    click(kPresetButton.x, kPresetButton.y);
    ASSERT_TRUE(shows(PanelLook::preset(1)));
    const RECT frame = frameOnScreen(panel());
    // SendMessage returns after the close has been handled, so the window must be gone and the
    // settings saved by the next line.
    SendMessageA(panel(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(panel()));
    EXPECT_TRUE(savedFloatIs("PR", 1.0f));
    const char* names[] = {"BS", "HE", "QS", "VO"};
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(savedFloatIs(names[k], kPresets[1][k]));
    EXPECT_TRUE(savedFloatIs("WX", static_cast<float>(frame.left)));
    EXPECT_TRUE(savedFloatIs("WY", static_cast<float>(frame.top)));
    EXPECT_TRUE(lastBitmapIs(kDefaultSkinPath));

    auto hiphop = pipelineWith(Params::preset(1));
    // Two stretches against the same reference, so the sound has to keep matching preset 1 after
    // the window is gone.
    EXPECT_TRUE(playsLike(player(), *hiphop, 8));
    EXPECT_TRUE(playsLike(player(), *hiphop, 9));
    // Here the teardown runs with the panel already closed, and it must not leave a panel window
    // behind on this thread.
    quit();
    EXPECT_TRUE(panelWindowsOfThisThread().empty());
}

TEST_F(LivePanel, APanelClosedInTheMiddleOfADragLeavesTheNextOneWorking) {
    start();
    const SliderTrack& exciter = kTracks[1];
    press(exciter.x, thumbTopFor(exciter, kPresets[0][1]) + 3);
    moveTo(exciter.x, 60);
    SendMessageA(panel(), WM_SYSCOMMAND, SC_CLOSE, 0);
    // The button is still down when the window closes. It is let go and the queue emptied so that
    // the press does not reach into the next run.
    leftUp(panel(), exciter.x, 60);
    player().pumpPending();
    quit();
    // The slider had already taken the value for row 60 during the move, so closing saves it
    // although the drag never ended in a release.
    EXPECT_TRUE(savedFloatIs("HE", valueForPointer(exciter, 60)));

    // Removes the exciter value just saved; otherwise the next panel would not start from preset
    // 0, which the look below is built on.
    clearSavedSettings();
    start();
    const SliderTrack& stereo = kTracks[2];
    // A drag on another slider of the new panel. Any state left over from the unfinished one would
    // show in the thumbs or in the indicator.
    press(stereo.x, thumbTopFor(stereo, kPresets[0][2]) + 3);
    release(stereo.x, 40);
    ticks(2);
    PanelLook look = PanelLook::preset(0);
    look.dragged(2, 40);
    look.presetImage = kModifiedPresetImage;
    EXPECT_TRUE(shows(look));
}

}  // namespace
}  // namespace sonivex::test
