// dsp_soni.dll as the player sees it, under a real Win32 (Wine): the
// records, the life cycle, the panel window, the message boxes and the
// block loop. Every test loads the DLL afresh, so the process-wide slots
// start empty each time, and starts without saved settings, so the panel
// comes up on its first preset.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/presets.h"
#include "plugin/dsp_records.h"
#include "engine/engine.h"
#include "tests/win32/message_box_watcher.h"
#include "tests/win32/player_host.h"
#include "tests/win32/saved_settings.h"
#include "tests/win32/skewed_call_i386.h"

namespace sonivex::test {
namespace {

// Only keeps a broken plug-in from hanging the run; never a measurement.
constexpr DWORD kPatienceMs = 10000;
constexpr int kRate = 44100;
constexpr char kTitle[] = "Kestrow Sonivex 1.1 for Winamp";

// Gives null when there are several panels as well as when there is none, so a test that asserts a
// non-null result has also ruled out a second window.
HWND onlyPanel() {
    const std::vector<HWND> panels = panelWindowsOfThisThread();
    return panels.size() == 1 ? panels[0] : nullptr;
}

// A block of host PCM with a guard zone behind it, so that a write past the
// block's end shows.
class Block {
public:
    static constexpr size_t kGuardBytes = 64;

    // A format or frame count that describes no samples leaves only the guard zone, so data()
    // still points at real memory. Odd bit depths round up to whole bytes: 576 frames of 12 bits
    // in 2 channels take 576 * 2 * 2 = 2304 bytes, plus the 64 of the guard.
    Block(int bits, int channels, int frames, std::uint32_t seed) : frames_(frames) {
        const long long bytes = frames > 0 && bits > 0 && channels > 0
                                    ? static_cast<long long>(frames) * channels * ((bits + 7) / 8)
                                    : 0;
        bytes_.resize(static_cast<size_t>(bytes) + kGuardBytes);
        // The contents depend on the seed and the format alone, through unsigned arithmetic that
        // wraps, so two blocks built with the same arguments start out identical.
        std::uint32_t state = seed * 2654435761u + 1;
        auto next = [&] {
            state = state * 1664525u + 1013904223u;
            return state;
        };
        // 32-bit blocks are built as floats rather than as random bytes, since random bit patterns
        // would include NaNs and infinities. The divisor gives a range of about -1.2 to 1.2,
        // because 2147483647 / 1789569706 is roughly 1.2.
        if (bits == 32) {
            for (size_t i = 0; i + 4 <= static_cast<size_t>(bytes); i += 4) {
                // Within and beyond full scale, so that the clamp is exercised.
                const float v = static_cast<float>(static_cast<std::int32_t>(next()) / 1789569706.0);
                std::memcpy(&bytes_[i], &v, sizeof v);
            }
        } else {
            // Takes the top byte of the state because the low bits of a generator that wraps at a
            // power of two repeat after very short periods.
            for (size_t i = 0; i < static_cast<size_t>(bytes); ++i) bytes_[i] = static_cast<unsigned char>(next() >> 24);
        }
        // The pattern changes with the position (0xA5, 0xA4, 0xA7 and so on), so a run of one
        // repeated value written here cannot match more than one guard byte.
        for (size_t i = 0; i < kGuardBytes; ++i) bytes_[static_cast<size_t>(bytes) + i] = static_cast<unsigned char>(0xA5 ^ i);
    }

    unsigned char* data() { return bytes_.data(); }
    int frames() const { return frames_; }
    // Compares the guard zone along with the samples, but not frames_. A block that was overrun
    // therefore also counts as different from its reference.
    bool operator==(const Block& other) const { return bytes_ == other.bytes_; }
    bool operator!=(const Block& other) const { return !(*this == other); }
    bool guardIntact() const {
        // Counted back from the end, so that it also holds for a block with no samples, where the
        // guard starts at byte 0.
        const size_t start = bytes_.size() - kGuardBytes;
        for (size_t i = 0; i < kGuardBytes; ++i)
            if (bytes_[start + i] != static_cast<unsigned char>(0xA5 ^ i)) return false;
        return true;
    }

private:
    int frames_;
    std::vector<unsigned char> bytes_;
};

// Each test starts, and leaves, without saved settings: what one test's
// panel saves when it closes must not reach the next one's Init.
class NoSavedSettings : public ::testing::EmptyTestEventListener {
    // Comes before the test body, and so before its PlayerHost exists and any Init could read the
    // settings.
    void OnTestStart(const ::testing::TestInfo&) override { clearSavedSettings(); }
    void OnTestEnd(const ::testing::TestInfo&) override { clearSavedSettings(); }
};
// The variable is there for its initialiser, which adds the listener at program start-up, before
// the tests run. The listener list takes ownership of the pointer, so nothing here deletes it.
const bool noSavedSettingsListening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new NoSavedSettings);
    return true;
}();

// The same code as the DLL's, in this process: stages as constructed, which
// is what the DLL plays when its panel never came up.
std::unique_ptr<Engine> freshPipeline() {
    return std::make_unique<Engine>();
}

// What a freshly started DLL plays: its panel applies the first preset.
std::unique_ptr<Engine> startedPipeline() {
    auto pipeline = std::make_unique<Engine>();
    const float* preset = kPresets[0];
    // The values go into an engine that has not processed anything yet, as the comparison needs
    // both sides to meet their first block in the same state.
    for (int i = 0; i < kParameterCount; ++i) pipeline->setParameter(i, preset[i]);
    return pipeline;
}

// Runs one block through the DLL and through `reference`; true when both
// returned the frame count and left identical bytes.
::testing::AssertionResult sameAsReference(PlayerHost& player, Engine& reference, int bits, int channels,
                                           int frames, std::uint32_t seed) {
    // The copy is made before either side runs, so both get the same input. The reference carries
    // state from block to block: it has to be given each block that the DLL's stages process, in
    // the same order, or later comparisons fail.
    Block viaDll(bits, channels, frames, seed);
    Block expected = viaDll;
    const int returned = player.modifySamples(viaDll.data(), frames, bits, channels, kRate);
    reference.process(expected.data(), frames, bits, channels, kRate);
    if (returned != frames)
        return ::testing::AssertionFailure() << "ModifySamples returned " << returned << " for " << frames;
    // Asked before the comparison below, which would also fail on a damaged guard but could not
    // say that the write went past the end.
    if (!viaDll.guardIntact()) return ::testing::AssertionFailure() << "wrote past the block";
    if (viaDll != expected) return ::testing::AssertionFailure() << "differs from the pipeline";
    return ::testing::AssertionSuccess();
}

// Counts from zero on each call, so ticks seen by an earlier call do not help. The window and the
// timer id are both checked, which keeps other timers on this thread out of the count.
bool pumpTimerTicks(PlayerHost& player, HWND panel, int wanted) {
    int ticks = 0;
    return player.pumpUntil(
        [&](const MSG& m) {
            if (m.hwnd == panel && m.message == WM_TIMER && m.wParam == 133) ++ticks;
            return ticks >= wanted;
        },
        kPatienceMs);
}

// ---------------------------------------------------------------------------
// The records

TEST(DspRecords, HeaderAndModuleDescribeThePlugIn) {
    // The records are read without Init: they must be filled in as soon as the DLL is loaded, with
    // userData still null.
    PlayerHost player;
    EXPECT_EQ(player.header()->version, 0x20);
    EXPECT_STREQ(player.header()->description, kTitle);
    EXPECT_STREQ(player.module()->description, "Kestrow Sonivex");
    EXPECT_EQ(player.module()->userData, nullptr);
    EXPECT_NE(player.module()->Config, nullptr);
    EXPECT_NE(player.module()->Init, nullptr);
    EXPECT_NE(player.module()->ModifySamples, nullptr);
    EXPECT_NE(player.module()->Quit, nullptr);
    // The export only hands out the static header.
    EXPECT_EQ(player.getHeader()(), player.header());
}

struct ModuleIndexCase {
    std::int32_t index;
    bool hasModule;
};

class GetModule : public ::testing::TestWithParam<ModuleIndexCase> {};

TEST_P(GetModule, OnlyIndexZeroHasAModule) {
    PlayerHost player;
    DspModule* const module = player.header()->getModule(GetParam().index);
    if (GetParam().hasModule) EXPECT_EQ(module, player.module());
    else EXPECT_EQ(module, nullptr);
}

// Both neighbours of 0 and both extremes are here, so that a check against an upper bound alone
// would be caught by the negative indexes.
INSTANTIATE_TEST_SUITE_P(Indexes, GetModule,
                         ::testing::Values(ModuleIndexCase{0, true}, ModuleIndexCase{1, false},
                                           ModuleIndexCase{-1, false}, ModuleIndexCase{2, false},
                                           ModuleIndexCase{INT32_MAX, false},
                                           ModuleIndexCase{INT32_MIN, false}));

// A player built by another compiler: stack aligned to 4 bytes only, and
// perhaps an argument for the header export.
class ForeignCaller : public ::testing::TestWithParam<int> {};

TEST_P(ForeignCaller, HeaderExportTakesAnArgumentAndLeavesTheStackToTheCaller) {
    PlayerHost player;
    const void* const getHeader = reinterpret_cast<const void*>(player.getHeader());
    // With no argument there is nothing a callee could wrongly remove. With one, a function that
    // cleaned up its own arguments would leave the stack pointer 4 bytes off, which the second
    // pass shows.
    for (int count : {0, 1}) {
        // Pointers are squeezed into 32-bit words here and below, which loses nothing only because
        // the test runs as a 32-bit process.
        const std::uint32_t argument = static_cast<std::uint32_t>(reinterpret_cast<uintptr_t>(player.window()));
        // Starts at a value that fails the check below, so the zero has to come from the call.
        std::int32_t stackDelta = -1;
        const std::uint32_t header = callSkewed(getHeader, &argument, count, GetParam(), &stackDelta);
        EXPECT_EQ(header, static_cast<std::uint32_t>(reinterpret_cast<uintptr_t>(player.header()))) << count;
        EXPECT_EQ(stackDelta, 0) << "arguments: " << count;
    }
}

TEST_P(ForeignCaller, ModifySamplesOnAFourByteAlignedStack) {
    PlayerHost player;
    ASSERT_EQ(player.init(), 0);
    auto reference = startedPipeline();
    // The six blocks form one stream: the DLL and the reference both carry their state from each
    // block to the next, so a fault in one call can also surface in later ones.
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        Block viaDll(16, 2, 1000, seed);
        Block expected = viaDll;
        // In the order of the ModifySamples parameters: module, samples, frames, bits, channels,
        // rate. The count of 6 given to callSkewed has to match this array.
        const std::uint32_t arguments[6] = {
            static_cast<std::uint32_t>(reinterpret_cast<uintptr_t>(player.module())),
            static_cast<std::uint32_t>(reinterpret_cast<uintptr_t>(viaDll.data())), 1000, 16, 2, kRate};
        std::int32_t stackDelta = -1;
        const std::uint32_t returned = callSkewed(reinterpret_cast<const void*>(player.module()->ModifySamples),
                                                  arguments, 6, GetParam(), &stackDelta);
        reference->process(expected.data(), 1000, 16, 2, kRate);
        EXPECT_EQ(returned, 1000u);
        EXPECT_EQ(stackDelta, 0);
        EXPECT_TRUE(viaDll == expected) << "block " << seed;
    }
    player.quit();
}

// These are the four places a stack aligned to 4 bytes can have within a 16-byte unit, so code
// that counts on 16-byte alignment meets three that break it.
INSTANTIATE_TEST_SUITE_P(StackSkews, ForeignCaller, ::testing::Values(0, 4, 8, 12));

// ---------------------------------------------------------------------------
// Init and the panel window

TEST(PanelWindow, InitOpensThePanelOwnedByTheHostWithItsTimerRunning) {
    PlayerHost player;
    ASSERT_EQ(player.init(), 0);
    const HWND panel = onlyPanel();
    ASSERT_NE(panel, nullptr);

    EXPECT_EQ(classOf(panel), "Sonivex");
    EXPECT_EQ(textOf(panel), kTitle);
    EXPECT_EQ(GetWindow(panel, GW_OWNER), player.window());
    EXPECT_EQ(GetWindowLongPtrA(panel, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(player.module()));
    EXPECT_EQ(reinterpret_cast<HMODULE>(GetWindowLongPtrA(panel, GWLP_HINSTANCE)), player.library());
    EXPECT_TRUE(IsWindowVisible(panel));

    // Caption and fixed frame with a system menu; nothing to size, minimise
    // or maximise with.
    const DWORD style = static_cast<DWORD>(GetWindowLongA(panel, GWL_STYLE));
    // The mask also names the styles that must be absent, so one comparison checks both sides.
    // WS_CAPTION is made of two bits, and testing for a non-zero result would accept a window that
    // had just one of them.
    const DWORD shape = WS_POPUP | WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                        WS_MAXIMIZEBOX | WS_VISIBLE;
    EXPECT_EQ(style & shape, static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_VISIBLE)) << std::hex << style;
    const DWORD extended = static_cast<DWORD>(GetWindowLongA(panel, GWL_EXSTYLE));
    EXPECT_TRUE(extended & WS_EX_APPWINDOW) << std::hex << extended;
    EXPECT_TRUE(extended & WS_EX_TOOLWINDOW) << std::hex << extended;

    RECT client{}, outer{};
    ASSERT_TRUE(GetClientRect(panel, &client));
    ASSERT_TRUE(GetWindowRect(panel, &outer));
    // The drawing area is fixed at 300 by 156 and the frame is added outside it. With a dialog
    // frame 3 pixels wide, for example, the outer width would be 306. The height uses the small
    // caption, which is the one a tool window gets.
    EXPECT_EQ(client.right - client.left, 300);
    EXPECT_EQ(client.bottom - client.top, 156);
    EXPECT_EQ(outer.right - outer.left, 300 + 2 * GetSystemMetrics(SM_CXDLGFRAME));
    EXPECT_EQ(outer.bottom - outer.top,
              156 + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYSMCAPTION));

    // The class: no double clicks, nothing of its own to draw with, the DLL's instance.
    EXPECT_EQ(GetClassLongPtrA(panel, GCL_STYLE), 0u);
    EXPECT_EQ(GetClassLongPtrA(panel, GCLP_HBRBACKGROUND), 0u);
    EXPECT_EQ(GetClassLongPtrA(panel, GCLP_HCURSOR), 0u);
    EXPECT_EQ(GetClassLongPtrA(panel, GCLP_HICON), 0u);
    // Only the success of the lookup matters here, not the contents: it tells whether the class is
    // registered for the DLL's instance.
    WNDCLASSA registered{};
    EXPECT_TRUE(GetClassInfoA(player.library(), "Sonivex", &registered));

    // Timer 133 ticks on the panel through the host's own message loop.
    EXPECT_TRUE(pumpTimerTicks(player, panel, 3));

    // Quit has to remove the window and the class, since a class left registered would make the
    // next Init fail. The host's window, which owns the panel, must survive.
    player.quit();
    EXPECT_FALSE(IsWindow(panel));
    EXPECT_FALSE(GetClassInfoA(player.library(), "Sonivex", &registered));
    EXPECT_TRUE(IsWindow(player.window()));
}

TEST(PanelWindow, SecondInitReportsTheClassAndLeavesTheRunningPanelAlone) {
    PlayerHost player;
    ASSERT_EQ(player.init(), 0);
    const HWND first = onlyPanel();
    ASSERT_NE(first, nullptr);
    auto reference = startedPipeline();
    // Gives the stages some history before the second Init. If that call replaced them, the block
    // compared at the end of the test would no longer match this reference.
    ASSERT_TRUE(sameAsReference(player, *reference, 16, 2, 2000, 1));

    // A message box holds up its caller until it is dismissed, so the watcher has to be running
    // before the Init that raises one.
    MessageBoxWatcher watcher;
    const std::int32_t second = player.init();
    const std::vector<SeenMessageBox> boxes = watcher.stop();

    EXPECT_EQ(second, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "blah");
    EXPECT_EQ(boxes[0].text, "Error registering window class");
    EXPECT_EQ(boxes[0].owner, player.window());
    EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});

    // Comparing the whole list checks two things at once: the first window is still there and no
    // second one has joined it.
    EXPECT_EQ(panelWindowsOfThisThread(), std::vector<HWND>{first});
    EXPECT_TRUE(IsWindowVisible(first));
    EXPECT_TRUE(pumpTimerTicks(player, first, 2));
    // The stages were kept: the stream carries on where it was.
    EXPECT_TRUE(sameAsReference(player, *reference, 16, 2, 2000, 2));

    player.quit();
    EXPECT_FALSE(IsWindow(first));
}

// Lets the test refuse the panel window's creation, as a system short of
// resources would.
LRESULT CALLBACK refusePanelWindow(int code, WPARAM wParam, LPARAM lParam) {
    // For this hook code wParam is the handle of the new window, and a non-zero return makes the
    // creation fail. Only the panel's class is refused, because the error box that Init then shows
    // is a window too and must still be created.
    if (code == HCBT_CREATEWND && classOf(reinterpret_cast<HWND>(wParam)) == "Sonivex") return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(PanelWindow, WindowThatCannotBeCreatedIsReportedAndInitFails) {
    PlayerHost player;
    // The hook is limited to this thread, and its procedure lives in this process, so no module
    // handle is needed.
    const HHOOK hook = SetWindowsHookExA(WH_CBT, refusePanelWindow, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    MessageBoxWatcher watcher;
    const std::int32_t result = player.init();
    const std::vector<SeenMessageBox> boxes = watcher.stop();
    // Removed before the checks, so that an assertion that ends the test cannot leave it
    // installed, and so that the Init further down can create its window.
    UnhookWindowsHookEx(hook);

    EXPECT_EQ(result, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, " ");
    EXPECT_EQ(boxes[0].text, "Error creating window");
    EXPECT_EQ(boxes[0].owner, player.window());
    EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});
    EXPECT_TRUE(panelWindowsOfThisThread().empty());

    // Half-started: no window and so no panel to apply a preset, but the
    // stages are there and play as constructed.
    auto reference = freshPipeline();
    EXPECT_TRUE(sameAsReference(player, *reference, 16, 2, 1500, 3));

    // Quit must also clear up after an Init that failed halfway. The Init that follows succeeds
    // only if the window class is no longer registered.
    player.quit();
    ASSERT_EQ(player.init(), 0);
    EXPECT_NE(onlyPanel(), nullptr);
    player.quit();
}

struct KeyCase {
    UINT message;
    WPARAM key;
    LPARAM flags;
};

class PanelKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PanelKeys, ReachTheHostWindowUnchanged) {
    PlayerHost player;
    ASSERT_EQ(player.init(), 0);
    const HWND panel = onlyPanel();
    ASSERT_NE(panel, nullptr);
    const KeyCase key = GetParam();

    // The message goes straight to the panel's window procedure, whereas the forwarded key is
    // looked for among the messages the host's loop fetches. It therefore has to be posted to the
    // host window, not sent.
    EXPECT_EQ(SendMessageA(panel, key.message, key.key, key.flags), 0);
    EXPECT_TRUE(player.pumpUntil(
        [&](const MSG& m) { return m.hwnd == player.window() && m.message == key.message; }, kPatienceMs));
    ASSERT_EQ(player.keysReceived().size(), 1u);
    EXPECT_EQ(player.keysReceived()[0].message, key.message);
    EXPECT_EQ(player.keysReceived()[0].wParam, key.key);
    EXPECT_EQ(player.keysReceived()[0].lParam, key.flags);
    player.quit();
}

INSTANTIATE_TEST_SUITE_P(Keys, PanelKeys,
                         ::testing::Values(KeyCase{WM_KEYDOWN, 'Z', 0x002C0001},
                                           KeyCase{WM_KEYUP, 'X', static_cast<LPARAM>(0xC02D0001u)},
                                           KeyCase{WM_KEYDOWN, VK_RIGHT, 0x014D0001},
                                           // The panel's own keys are the player's until Tab enters the panel.
                                           KeyCase{WM_KEYDOWN, VK_UP, 0x01480001},
                                           KeyCase{WM_KEYDOWN, VK_SPACE, 0x00390001},
                                           KeyCase{WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC01C0001u)}));

// ---------------------------------------------------------------------------
// The life cycle

TEST(Lifecycle, QuitThenInitBuildsEverythingAnew) {
    PlayerHost player;
    ASSERT_EQ(player.init(), 0);
    const HWND first = onlyPanel();
    ASSERT_NE(first, nullptr);
    Block once(16, 2, 3000, 7);
    // Kept from before the processing, both to show that the block was changed and to feed the
    // second run with the same bytes.
    const Block input = once;
    ASSERT_EQ(player.modifySamples(once.data(), 3000, 16, 2, kRate), 3000);
    // Without this, a DLL that passed sound through unchanged would satisfy the comparison of the
    // two runs as well.
    ASSERT_TRUE(once != input);

    player.quit();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(panelWindowsOfThisThread().empty());

    ASSERT_EQ(player.init(), 0);
    const HWND second = onlyPanel();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(IsWindowVisible(second));
    EXPECT_TRUE(pumpTimerTicks(player, second, 2));
    // New stages start from nothing, so the same input gives the same output;
    // kept ones would still hold the first run's delay lines.
    Block again = input;
    ASSERT_EQ(player.modifySamples(again.data(), 3000, 16, 2, kRate), 3000);
    EXPECT_TRUE(again == once);
    player.quit();
}

TEST(Lifecycle, QuitWithoutInitTouchesNothing) {
    PlayerHost player;
    // There is no window, class or stage to release at this point, and the Init afterwards shows
    // that the early Quit left nothing that blocks a normal start.
    player.quit();
    EXPECT_TRUE(panelWindowsOfThisThread().empty());
    EXPECT_TRUE(IsWindow(player.window()));
    ASSERT_EQ(player.init(), 0);
    EXPECT_NE(onlyPanel(), nullptr);
    player.quit();
}

TEST(Lifecycle, ClosingThePanelKeepsTheSoundGoingUntilQuit) {
    PlayerHost player;
    ASSERT_EQ(player.init(), 0);
    const HWND panel = onlyPanel();
    ASSERT_NE(panel, nullptr);
    auto reference = startedPipeline();
    // Moves the DLL and the reference past their starting state, so the block after the close
    // shows that the same stages go on rather than new ones.
    ASSERT_TRUE(sameAsReference(player, *reference, 32, 2, 1200, 1));

    // What the caption's close button does.
    SendMessageA(panel, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(panel));
    EXPECT_TRUE(sameAsReference(player, *reference, 32, 2, 1200, 2));

    // The panel is already gone when Quit runs, so Quit has to cope with a window that no longer
    // exists and still leave the way clear for another Init.
    player.quit();
    EXPECT_TRUE(IsWindow(player.window()));
    ASSERT_EQ(player.init(), 0);
    EXPECT_NE(onlyPanel(), nullptr);
    player.quit();
}

TEST(Lifecycle, BlocksBeforeInitAndAfterQuitPassUntouched) {
    PlayerHost player;
    Block before(16, 2, 1000, 1);
    // Serves both halves of the test, because the block made after Quit uses the same seed and
    // format and so starts with the same bytes.
    const Block original = before;
    EXPECT_EQ(player.modifySamples(before.data(), 1000, 16, 2, kRate), 1000);
    EXPECT_TRUE(before == original);

    ASSERT_EQ(player.init(), 0);
    player.quit();
    Block after(16, 2, 1000, 1);
    EXPECT_EQ(player.modifySamples(after.data(), 1000, 16, 2, kRate), 1000);
    EXPECT_TRUE(after == original);
}

TEST(Config, ShowsTheCopyrightBoxOwnedByTheHostAndChangesNothing) {
    PlayerHost player;
    // The first pass asks for the box before any Init, the second with the panel open. Init
    // happens only in the second pass, and the Quit after the loop belongs to it.
    for (bool running : {false, true}) {
        if (running) {
            ASSERT_EQ(player.init(), 0);
        }
        // Empty in the first pass and holding the panel in the second, so the comparison shows
        // that the box neither opened a panel nor closed one.
        const std::vector<HWND> panelsBefore = panelWindowsOfThisThread();
        MessageBoxWatcher watcher;
        player.config();
        const std::vector<SeenMessageBox> boxes = watcher.stop();
        ASSERT_EQ(boxes.size(), 1u) << "running: " << running;
        EXPECT_EQ(boxes[0].caption, "Configuration");
        EXPECT_NE(boxes[0].text.find("Copyright"), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].owner, player.window());
        EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});
        EXPECT_EQ(panelWindowsOfThisThread(), panelsBefore);
    }
    player.quit();
}

// ---------------------------------------------------------------------------
// ModifySamples

struct Format {
    int bits;
    int channels;
};

std::string formatName(const ::testing::TestParamInfo<Format>& info) {
    // GoogleTest accepts only letters, digits and underscores in these names, so a minus sign is
    // spelt out: {-16, 2} becomes "minus16bits2ch".
    auto number = [](int v) { return v < 0 ? "minus" + std::to_string(-v) : std::to_string(v); };
    return number(info.param.bits) + "bits" + number(info.param.channels) + "ch";
}

class HostFormat : public ::testing::TestWithParam<Format> {};

TEST_P(HostFormat, EveryBlockSizeComesBackProcessedLikeThePipelineDoesIt) {
    PlayerHost player;
    ASSERT_EQ(player.init(), 0);
    auto reference = startedPipeline();
    std::uint32_t seed = 1;
    // Two sides that both left the sound alone would agree on each block. The flag covers the
    // whole run because an empty block cannot change.
    bool changedSomething = false;
    // Sizes on both sides of 576, empty blocks at the start and in mid-stream, and a tiny block
    // right after the largest one. They all go through the same stages, so state that depended on
    // the block size would spoil the blocks that follow.
    for (int frames : {0, 1, 575, 576, 577, 1000, 1152, 4096, 3, 0, 2000}) {
        Block viaDll(GetParam().bits, GetParam().channels, frames, seed);
        const Block input = viaDll;
        Block expected = viaDll;
        EXPECT_EQ(player.modifySamples(viaDll.data(), frames, GetParam().bits, GetParam().channels, kRate), frames);
        reference->process(expected.data(), frames, GetParam().bits, GetParam().channels, kRate);
        EXPECT_TRUE(viaDll.guardIntact()) << frames;
        EXPECT_TRUE(viaDll == expected) << "block of " << frames << " frames";
        changedSomething = changedSomething || viaDll != input;
        ++seed;
    }
    EXPECT_TRUE(changedSomething);
    player.quit();
}

// Together with the list for OtherFormat this pins the limit on channels: 8 are processed at 32
// bits, while 9 pass through at 16, 24 and 32.
INSTANTIATE_TEST_SUITE_P(Formats, HostFormat,
                         ::testing::Values(Format{8, 1}, Format{8, 2}, Format{16, 1}, Format{16, 2},
                                           Format{32, 1}, Format{32, 2}, Format{24, 1}, Format{24, 2},
                                           Format{16, 3}, Format{16, 6}, Format{24, 6}, Format{32, 8}),
                         formatName);

class OtherFormat : public ::testing::TestWithParam<Format> {};

TEST_P(OtherFormat, BlocksComeBackUntouchedAndReachNoStage) {
    PlayerHost player;
    ASSERT_EQ(player.init(), 0);
    for (int frames : {0, 1, 576, 1000}) {
        // Where the channel count or the bit depth is zero or negative the block has no samples,
        // and the comparison then watches the guard bytes alone.
        Block block(GetParam().bits, GetParam().channels, frames, 11);
        const Block input = block;
        EXPECT_EQ(player.modifySamples(block.data(), frames, GetParam().bits, GetParam().channels, kRate), frames);
        EXPECT_TRUE(block == input) << frames;
    }
    // No stage saw those blocks: the first real block meets stages that
    // have only been given the start-up preset.
    auto reference = startedPipeline();
    EXPECT_TRUE(sameAsReference(player, *reference, 16, 2, 2000, 5));
    player.quit();
}

INSTANTIATE_TEST_SUITE_P(Formats, OtherFormat,
                         ::testing::Values(Format{24, 9}, Format{0, 2}, Format{4, 1}, Format{12, 2},
                                           Format{64, 1}, Format{-16, 2}, Format{16, 0}, Format{16, 9},
                                           Format{8, -1}, Format{32, 9}),
                         formatName);

TEST(ModifySamples, NegativeFrameCountsComeBackAsGiven) {
    PlayerHost player;
    ASSERT_EQ(player.init(), 0);
    // INT_MIN has no positive counterpart in an int, so code that turned the sign round or
    // multiplied the count before checking it would overflow.
    for (int frames : {-1, -576, INT_MIN}) {
        // Holds 16 real frames whatever count is passed on, so a write at the start of the block
        // would show.
        Block block(16, 2, 16, 3);
        const Block input = block;
        EXPECT_EQ(player.modifySamples(block.data(), frames, 16, 2, kRate), frames);
        EXPECT_TRUE(block == input);
    }
    player.quit();
}

TEST(ModifySamples, NullBlockOfNoFramesReturnsZero) {
    PlayerHost player;
    ASSERT_EQ(player.init(), 0);
    // With no frames there is nothing to read or write, so the null pointer must not be touched.
    EXPECT_EQ(player.modifySamples(nullptr, 0, 16, 2, kRate), 0);
    player.quit();
}

TEST(AudioThread, BlocksFromASecondThreadWhileThePanelHandlesItsMessages) {
    PlayerHost player;
    ASSERT_EQ(player.init(), 0);
    const HWND panel = onlyPanel();
    ASSERT_NE(panel, nullptr);
    auto reference = startedPipeline();
    // Counted on the audio thread and checked on this one afterwards, which relies on
    // runOnAudioThread returning only when the work is done. The lambda's references to local
    // variables rely on the same thing.
    int matching = 0;
    constexpr int kBlocks = 150;
    // Varying sizes and stack skews, as a player's audio thread may bring them.
    player.runOnAudioThread([&] {
        for (int b = 0; b < kBlocks; ++b) {
            // Gives sizes from 200 to 1099 that do not repeat within the run: block 0 has 200
            // frames, block 1 has 297 and block 10 has 200 + 970 % 900 = 270.
            const int frames = 200 + (b * 97) % 900;
            Block viaDll(16, 2, frames, static_cast<std::uint32_t>(b));
            Block expected = viaDll;
            const std::uint32_t arguments[6] = {
                static_cast<std::uint32_t>(reinterpret_cast<uintptr_t>(player.module())),
                static_cast<std::uint32_t>(reinterpret_cast<uintptr_t>(viaDll.data())),
                static_cast<std::uint32_t>(frames), 16, 2, kRate};
            std::int32_t stackDelta = 0;
            // The skew goes through 0, 4, 8 and 12 in turn, so a new alignment meets the same
            // running stages at each block.
            const std::uint32_t returned =
                callSkewed(reinterpret_cast<const void*>(player.module()->ModifySamples), arguments, 6,
                           (b % 4) * 4, &stackDelta);
            // The reference is used on this thread alone, so it needs no lock.
            reference->process(expected.data(), frames, 16, 2, kRate);
            if (returned == static_cast<std::uint32_t>(frames) && viaDll == expected) ++matching;
            // Give the window thread its turns in between.
            if (b % 10 == 0) Sleep(1);
        }
    });
    EXPECT_EQ(matching, kBlocks);
    EXPECT_TRUE(IsWindow(panel));
    // The panel must still be getting its timer messages after the second thread has finished, not
    // merely exist.
    EXPECT_TRUE(pumpTimerTicks(player, panel, 2));
    player.quit();
}

// A host that breaks the one-audio-thread contract: three threads at once,
// with formats and rates changing under one another, as the stages would
// have to set themselves up again in the middle of another block. Every
// block must come back whole (the count, nothing past its end) and the
// process must live; afterwards one thread plays again as usual.
TEST(AudioThread, ThreeThreadsAtOnceNeitherCrashNorWritePastABlock) {
    // With the filters following the rate, a rate change redesigns the
    // stages: the widest change one block can make under another.
    writeValue(Key::kMain, "MatchRate", REG_DWORD, {1, 0, 0, 0});
    PlayerHost player;
    ASSERT_EQ(player.init(), 0);
    struct Format {
        int bits, channels, rate;
    };
    constexpr Format kFormats[] = {{16, 2, 44100}, {24, 1, 48000}, {32, 6, 44100}, {8, 2, 22050}, {16, 1, 96000}};
    constexpr int kBlocksPerThread = 20000;
    std::atomic<int> wrong{0};
    player.runOnAudioThread([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&, t] {
                for (int b = 0; b < kBlocksPerThread; ++b) {
                    const Format& f = kFormats[(b + t * 2) % std::size(kFormats)];
                    const int frames = 64 + (b * 131 + t * 17) % 700;
                    Block block(f.bits, f.channels, frames, static_cast<std::uint32_t>(b * 3 + t));
                    const std::int32_t returned = player.module()->ModifySamples(
                        player.module(), block.data(), frames, f.bits, f.channels, f.rate);
                    if (returned != frames || !block.guardIntact()) ++wrong;
                }
            });
        for (std::thread& t : threads) t.join();
    });
    EXPECT_EQ(wrong.load(), 0);
    Block block(16, 2, 512, 7);
    const Block original = block;
    EXPECT_EQ(player.modifySamples(block.data(), 512, 16, 2, kRate), 512);
    EXPECT_NE(block, original) << "a block on its own was left untouched: the entry stayed taken";
    player.quit();
}

}  // namespace
}  // namespace sonivex::test
