// A started dsp_soni.dll with its panel window, driven by real input and
// checked through the screen, the registry and the sound it makes. Each
// test loads the DLL afresh and starts and ends without saved settings.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/bmp_decode.h"
#include "engine/engine.h"
#include "tests/common/skin_fixture.h"
#include "tests/common/panel_picture.h"
#include "tests/win32/player_host.h"
#include "tests/win32/saved_settings.h"
#include "tests/win32/screen_input.h"

namespace sonivex::test {

using testing::kModifiedPresetImage;
using testing::kTracks;
using testing::panelCanvas;
using testing::PanelLook;
using testing::SliderTrack;
using testing::thumbTopFor;
using testing::thumbTopForPointer;
using testing::valueForPointer;

// Only keeps a broken plug-in from hanging the run; never a measurement.
inline constexpr DWORD kPatienceMs = 10000;
// How long the pointer must stay put before a move counts as arrived.
inline constexpr DWORD kSettleMs = 150;

// Where the panel is moved for the pictures: clear of the player's window
// and of the other test programs' windows on the prefix's shared desktop,
// with room below and to the right for the about box.
inline constexpr int kSpotX = 600;
inline constexpr int kSpotY = 40;

struct Params {
    float bass, exciter, stereo, volume;
    static Params preset(int i) { return {kPresets[i][0], kPresets[i][1], kPresets[i][2], kPresets[i][3]}; }
};

std::unique_ptr<Engine> pipelineWith(const Params& p);

// One block of loud 16-bit stereo through the DLL and through `reference`.
// At another rate when given.
::testing::AssertionResult playsLike(PlayerHost& player, Engine& reference, std::uint32_t seed, int rate = 44100);
// The block comes back exactly as it went in (bypass, or no stages).
::testing::AssertionResult passesUntouched(PlayerHost& player, std::uint32_t seed);

std::string currentDirectory();

class LivePanel : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Init with whatever the test stored. moveToSpot: then moves the window
    // where its pictures are taken.
    void start(bool moveToSpot = true);
    void quit();
    void moveToSpot();

    PlayerHost& player() { return *player_; }
    HWND panel() const { return panel_; }

    testing::Canvas::Skin builtinSkin() const;
    static testing::Canvas::Skin fileSkin(std::uint32_t variant);

    // The panel's client area on the screen equals `expected` (pumping the
    // window's messages until it does, up to the patience).
    ::testing::AssertionResult shows(const testing::Canvas& expected);
    // The same with the panel at `scale`: each of the picture's pixels a block.
    ::testing::AssertionResult shows(const testing::Canvas& expected, int scale);
    ::testing::AssertionResult shows(const PanelLook& look, int scale = 1) {
        return shows(panelCanvas(builtinSkin(), look), scale);
    }

    // Real pointer input at client coordinates; each returns once the panel
    // has handled the message it brings.
    void press(int x, int y);
    void moveTo(int x, int y);
    void release(int x, int y);
    void click(int x, int y);
    // Waits until `message` for the panel has been dispatched; `again`, if
    // given, repeats the input now and then while it has not.
    void handled(UINT message, std::optional<LPARAM> lParam = std::nullopt,
                 const std::function<void()>& again = {});
    // Lets timer 133 tick n times.
    void ticks(int n);

    CleanSettings clean_;
    std::optional<PlayerHost> player_;
    bool started_ = false;
    HWND panel_ = nullptr;
    RgbImage builtin_;
};

// The buttons' centres and the point between logo and bass slider that no
// control covers.
inline constexpr POINT kAboutButton{40, 75}, kBypassButton{40, 97}, kClipButton{40, 118},
    kPresetButton{60, 139}, kLogoButton{60, 45}, kVolumeResetButton{260, 130}, kNoControl{137, 50};

}  // namespace sonivex::test
