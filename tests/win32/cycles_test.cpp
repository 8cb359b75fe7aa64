// dsp_soni.dll started and quit again and again, its panel used and closed,
// while a second thread never stops calling ModifySamples: nothing crashes,
// every block comes back whole, and no cycle leaves GDI objects, USER
// objects or heap memory behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/win32/player_host.h"
#include "tests/win32/saved_settings.h"

namespace sonivex::test {
namespace {

constexpr DWORD kPatienceMs = 10000;

// Wine answers GetGuiResources with 0; its GDI and USER tables accept a
// handle given by its table index alone, so the live objects of this
// process can be counted by trying every index.
struct Resources {
    int gdi = 0;
    int user = 0;
    size_t heapBytes = 0;
};

int gdiObjects() {
    if (const DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return static_cast<int>(n);
    int n = 0;
    for (UINT_PTR i = 1; i < 0x10000; ++i) n += GetObjectType(reinterpret_cast<HGDIOBJ>(i)) != 0;
    return n;
}

int userObjects() {
    if (const DWORD n = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)) return static_cast<int>(n);
    int n = 0;
    for (UINT_PTR i = 1; i < 0x10000; ++i) {
        if (IsMenu(reinterpret_cast<HMENU>(i))) {
            ++n;
            continue;
        }
        const HWND window = reinterpret_cast<HWND>(i);
        DWORD process = 0;
        if (IsWindow(window) && GetWindowThreadProcessId(window, &process) && process == GetCurrentProcessId()) ++n;
    }
    return n;
}

size_t heapBytesInUse() {
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    size_t busy = 0;
    for (DWORD h = 0; h < count && h < 256; ++h) {
        if (!HeapLock(heaps[h])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[h], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
        HeapUnlock(heaps[h]);
    }
    return busy;
}

Resources resources() { return {gdiObjects(), userObjects(), heapBytesInUse()}; }

// Loud noise, so that the output clips and the clip indicator keeps asking
// the panel to change, panel or no panel.
void fillLoud(std::vector<unsigned char>& block, std::uint32_t seed) {
    std::uint32_t state = seed * 2654435761u + 1;
    for (unsigned char& b : block) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(state >> 24);
    }
}

void press(HWND panel, UINT message, int x, int y) {
    SendMessageA(panel, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
}

TEST(Cycles, InitAndQuitWhileTheAudioThreadPlaysNeitherCrashNorLeak) {
    const CleanSettings clean;
    PlayerHost player;
    constexpr int kFrames = 700;
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<long> wrongCounts{0};
    std::thread audio([&] {
        // One buffer for the whole run: the audio side allocates nothing
        // that would blur the heap figures.
        std::vector<unsigned char> block(kFrames * 4);
        for (std::uint32_t seed = 1; !stop.load(); ++seed) {
            fillLoud(block, seed);
            if (player.modifySamples(block.data(), kFrames, 16, 2, 44100) != kFrames) ++wrongCounts;
            ++blocks;
        }
    });
    // Until the audio thread has got a few more blocks through.
    auto audioMovesOn = [&] {
        const long from = blocks.load();
        const ULONGLONG end = GetTickCount64() + kPatienceMs;
        while (blocks.load() < from + 3) {
            if (GetTickCount64() >= end) return false;
            player.pumpPending();
            Sleep(1);
        }
        return true;
    };

    constexpr int kCycles = 50;
    constexpr int kWarmUp = 10;
    Resources before{}, after{};
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_EQ(player.init(), 0);
        const std::vector<HWND> panels = panelWindowsOfThisThread();
        ASSERT_EQ(panels.size(), 1u);
        const HWND panel = panels[0];
        // The panel in use: timer ticks, a preset, bypass on and off, a drag.
        int ticks = 0;
        EXPECT_TRUE(player.pumpUntil(
            [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == panel && ++ticks >= 2; }, kPatienceMs));
        press(panel, WM_LBUTTONDOWN, 60, 139);
        press(panel, WM_LBUTTONUP, 60, 139);
        press(panel, WM_LBUTTONDOWN, 40, 97);
        press(panel, WM_LBUTTONUP, 40, 97);
        press(panel, WM_LBUTTONDOWN, 40, 97);
        press(panel, WM_LBUTTONUP, 40, 97);
        press(panel, WM_LBUTTONDOWN, 147, 70);
        press(panel, WM_MOUSEMOVE, 147, 30 + cycle);
        press(panel, WM_LBUTTONUP, 147, 30 + cycle);
        EXPECT_TRUE(audioMovesOn());
        if (cycle % 2 == 1) {
            // Closed by the user: the sound goes on without a panel.
            SendMessageA(panel, WM_SYSCOMMAND, SC_CLOSE, 0);
            EXPECT_FALSE(IsWindow(panel));
            EXPECT_TRUE(audioMovesOn());
        }
        player.quit();
        EXPECT_TRUE(panelWindowsOfThisThread().empty());
        EXPECT_TRUE(audioMovesOn());
        player.pumpPending();
        if (cycle == kWarmUp - 1) before = resources();
    }
    after = resources();
    stop.store(true);
    audio.join();

    EXPECT_EQ(wrongCounts.load(), 0);
    const int measured = kCycles - kWarmUp;
    // A leak of one object or 32 bytes a cycle would pass these bounds.
    EXPECT_LT(after.gdi - before.gdi, measured) << before.gdi << " -> " << after.gdi;
    EXPECT_LT(after.user - before.user, measured) << before.user << " -> " << after.user;
    EXPECT_LT(static_cast<long long>(after.heapBytes) - static_cast<long long>(before.heapBytes), measured * 32LL)
        << before.heapBytes << " -> " << after.heapBytes;
}

}  // namespace
}  // namespace sonivex::test
