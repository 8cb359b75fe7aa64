/*
 * Operates the plug-in's panel the way a user does and checks the result on the screen and in the
 * sound. A start must come first, because it runs Init and finds the window that the pointer,
 * timer and picture methods work on; after a quit the same loaded DLL can be started again. The
 * pointer methods each send input and then pump this thread's messages until the panel has been
 * given it, so the next step does not overtake the last. Sound is compared with an Engine run in
 * this process, and pictures with a Canvas drawn by the test.
 */
#include "tests/win32/live_panel.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace sonivex::test {
namespace {

// Four bytes a frame, for 16-bit stereo: 3000 frames give 12000 bytes. The same seed gives the
// same block, and the values spread over the whole sample range.
std::vector<unsigned char> loudBlock(int frames, std::uint32_t seed) {
    std::vector<unsigned char> bytes(static_cast<size_t>(frames) * 4);
    std::uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

}  // namespace

std::unique_ptr<Engine> pipelineWith(const Params& p) {
    auto pipeline = std::make_unique<Engine>();
    // The position in this array is the parameter's index in the engine, from bass at 0 to volume
    // at 3. If kParameterCount grew without a new entry here, the extra parameter would silently
    // be set to zero.
    const float values[kParameterCount] = {p.bass, p.exciter, p.stereo, p.volume};
    for (int i = 0; i < kParameterCount; ++i) pipeline->setParameter(i, values[i]);
    return pipeline;
}

::testing::AssertionResult playsLike(PlayerHost& player, Engine& reference, std::uint32_t seed, int rate) {
    constexpr int kFrames = 3000;
    std::vector<unsigned char> viaDll = loudBlock(kFrames, seed);
    std::vector<unsigned char> expected = viaDll;
    // Both sides process the same bytes and both carry state onwards, so the reference has to have
    // followed the DLL's stream up to this point.
    const int returned = player.modifySamples(viaDll.data(), kFrames, 16, 2, rate);
    reference.process(expected.data(), kFrames, 16, 2, rate);
    if (returned != kFrames) return ::testing::AssertionFailure() << "ModifySamples returned " << returned;
    if (viaDll != expected) return ::testing::AssertionFailure() << "the DLL's block differs from the reference";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult passesUntouched(PlayerHost& player, std::uint32_t seed) {
    constexpr int kFrames = 2000;
    std::vector<unsigned char> block = loudBlock(kFrames, seed);
    const std::vector<unsigned char> input = block;
    player.modifySamples(block.data(), kFrames, 16, 2, 44100);
    if (block != input) return ::testing::AssertionFailure() << "the block was processed";
    return ::testing::AssertionSuccess();
}

std::string currentDirectory() {
    // Zeroed first, so that a call that writes nothing yields an empty string.
    char path[MAX_PATH * 2] = {};
    GetCurrentDirectoryA(sizeof path, path);
    return path;
}

void LivePanel::SetUp() { ASSERT_TRUE(loadBmpFile(SONIVEX_BUILTIN_SKIN, builtin_)); }

void LivePanel::TearDown() {
    // Closes the panel when a failed assertion has ended the test before its own quit. It has to
    // happen while the player, and with it the DLL, is still there.
    if (player_ && started_) player_->quit();
    started_ = false;
    player_.reset();
}

void LivePanel::start(bool spot) {
    // A player left from an earlier start is kept, so a restart runs Init again in the DLL that is
    // already loaded.
    if (!player_) player_.emplace();
    ASSERT_EQ(player_->init(), 0);
    // Set before the window is looked for, so that TearDown still calls Quit if the check on the
    // number of panels fails.
    started_ = true;
    const std::vector<HWND> panels = panelWindowsOfThisThread();
    ASSERT_EQ(panels.size(), 1u);
    panel_ = panels[0];
    player_->pumpPending();
    if (spot) moveToSpot();
}

void LivePanel::quit() {
    player_->quit();
    started_ = false;
    panel_ = nullptr;
}

void LivePanel::moveToSpot() {
    const RECT frame = frameOnScreen(panel_);
    if (frame.left == kSpotX && frame.top == kSpotY) return;
    // Also raises the window, so that others do not cover it when the screen is captured. The zero
    // size is ignored because of SWP_NOSIZE.
    SetWindowPos(panel_, HWND_TOP, kSpotX, kSpotY, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    player_->pumpPending();
}

testing::Canvas::Skin LivePanel::builtinSkin() const {
    // The returned function keeps a pointer to the fixture's image, so it must not be used after
    // the fixture is gone.
    const RgbImage* image = &builtin_;
    return [image](int x, int y) { return image->at(x, y); };
}

testing::Canvas::Skin LivePanel::fileSkin(std::uint32_t variant) {
    return [variant](int x, int y) { return testing::uniqueSkinPixel(x, y, variant); };
}

::testing::AssertionResult LivePanel::shows(const testing::Canvas& expected) { return shows(expected, 1); }

::testing::AssertionResult LivePanel::shows(const testing::Canvas& canvas, int scale) {
    const std::vector<std::uint32_t> expected = testing::upscaledPixels(canvas, scale);
    const int width = testing::Canvas::kWidth * scale, height = testing::Canvas::kHeight * scale;
    const ULONGLONG end = GetTickCount64() + kPatienceMs;
    std::vector<std::uint32_t> seen;
    int differing = -1;
    // The picture may be late, so it is captured again until it matches or the time is up. The
    // deadline is tested after a capture, so there is always a picture to report.
    for (;;) {
        player_->pumpPending();
        // Wine shows what was drawn when the thread next waits for messages.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        seen = captureScreen(clientOnScreen(panel_));
        differing = testing::differingPixels(seen, expected);
        if (differing == 0) return ::testing::AssertionSuccess();
        if (GetTickCount64() >= end) break;
    }
    // Both pictures beside the test's output, to look at.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Names of parameterised tests contain slashes, which a file name cannot hold:
    // "Keys/Panel.Shows/0" would become "Keys_Panel.Shows_0".
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name)
        if (c == '/') c = '_';
    // A window of another size shows as a picture of another size.
    const RECT client = clientOnScreen(panel_);
    writeBmp(name + "-seen.bmp", client.right - client.left, client.bottom - client.top, seen);
    writeBmp(name + "-expected.bmp", width, height, expected);
    return ::testing::AssertionFailure() << differing << " pixels differ from the expected panel (see " << name
                                         << "-seen.bmp and -expected.bmp)";
}

// Waits until the panel is given the message, with exactly this lParam if one is passed. With a
// resend function it waits 300 ms at a time and repeats the input in between; without one it makes
// a single long wait. Other pointer messages are noted for the failure text, up to roughly 400
// characters.
void LivePanel::handled(UINT message, std::optional<LPARAM> lParam, const std::function<void()>& again) {
    std::string others;
    const ULONGLONG end = GetTickCount64() + kPatienceMs;
    bool seen = false;
    while (!seen && GetTickCount64() < end) {
        seen = player_->pumpUntil(
            [&](const MSG& m) {
                if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST && others.size() < 400) {
                    char line[80];
                    std::snprintf(line, sizeof line, " [%s 0x%x (%d,%d)]", m.hwnd == panel_ ? "panel" : "other",
                                  m.message, static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam)));
                    others += line;
                }
                return m.hwnd == panel_ && m.message == message && (!lParam || m.lParam == *lParam);
            },
            again ? 300 : kPatienceMs);
        if (!seen && again) again();
    }
    ASSERT_TRUE(seen) << "message 0x" << std::hex << message << " never reached the panel; pointer messages seen:"
                      << others;
}

namespace {
// Packs x into the low word and y into the high one, as mouse messages do. Going through WORD
// keeps a negative x out of the upper half: (-1, 2) gives 0x0002FFFF.
LPARAM clientLParam(int x, int y) {
    return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(x)) |
                               (static_cast<DWORD>(static_cast<WORD>(y)) << 16));
}
}  // namespace

void LivePanel::press(int x, int y) {
    leftDown(panel_, x, y);
    handled(WM_LBUTTONDOWN, clientLParam(x, y));
}

void LivePanel::moveTo(int x, int y) {
    pointerTo(panel_, x, y);
    // Wine may still hand over an older pointer position from the X server
    // after this move, and a later move replaces an earlier one that is still
    // waiting in the queue: the move is sent again until it has arrived.
    handled(WM_MOUSEMOVE, clientLParam(x, y), [&] { pointerTo(panel_, x, y); });
    // The older position can also arrive after this one (the X server's answer
    // to an earlier warp), and during a drag it would take the thumb back: the
    // move counts as done once the pointer has stayed here for a while.
    const ULONGLONG end = GetTickCount64() + kPatienceMs;
    // Each round listens for kSettleMs. Silence, or nothing but the wanted position, ends the
    // loop; a stray position has the pointer sent back and the wait begun again.
    for (;;) {
        bool strayed = false;
        player_->pumpUntil(
            [&](const MSG& m) {
                strayed = m.hwnd == panel_ && m.message == WM_MOUSEMOVE && m.lParam != clientLParam(x, y);
                return strayed;
            },
            kSettleMs);
        if (!strayed || GetTickCount64() >= end) break;
        handled(WM_MOUSEMOVE, clientLParam(x, y), [&] { pointerTo(panel_, x, y); });
    }
}

void LivePanel::release(int x, int y) {
    leftUp(panel_, x, y);
    handled(WM_LBUTTONUP, clientLParam(x, y));
}

void LivePanel::click(int x, int y) {
    // Returns only after the panel has been given the press, so the release cannot arrive ahead of
    // it.
    press(x, y);
    release(x, y);
}

void LivePanel::ticks(int n) {
    // Starts from zero, so n means ticks from now on, whatever the timer did before.
    int seen = 0;
    const bool ticked = player_->pumpUntil(
        [&](const MSG& m) {
            if (m.hwnd == panel_ && m.message == WM_TIMER && m.wParam == 133) ++seen;
            return seen >= n;
        },
        kPatienceMs);
    ASSERT_TRUE(ticked) << "timer 133 did not tick";
}

}  // namespace sonivex::test
