// A host that calls Quit on another thread than the one that ran Init,
// then unloads the DLL and goes on taking its messages: the panel window
// must not outlive the code of its window procedure. A program of its own,
// since the DLL then stays loaded for the rest of the process.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "plugin/dsp_records.h"
#include "tests/win32/player_host.h"
#include "tests/win32/saved_settings.h"

namespace sonivex::test {
namespace {

// Only keeps a broken plug-in from hanging the run; never a measurement.
constexpr DWORD kPatienceMs = 10000;

HWND hostWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "SonivexForeignQuitHost";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, windowClass.lpszClassName, "host", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                           nullptr, windowClass.hInstance, nullptr);
}

// Takes this thread's messages, the panel's timer among them, until `done`.
template <typename Done>
bool pumpUntil(Done done) {
    const ULONGLONG end = GetTickCount64() + kPatienceMs;
    while (!done()) {
        if (GetTickCount64() > end) return false;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

TEST(ForeignThreadQuit, PanelIsEndedOnItsOwnThreadAfterTheHostUnloadedTheDll) {
    const CleanSettings clean;
    const HWND host = hostWindow();
    ASSERT_NE(host, nullptr);
    HMODULE library = LoadLibraryA(pluginBesideProgram().c_str());
    ASSERT_NE(library, nullptr);
    const auto getHeader = reinterpret_cast<GetDspHeaderFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, kDspHeaderExportName)));
    ASSERT_NE(getHeader, nullptr);
    DspModule* const module = getHeader()->getModule(0);
    module->hwndParent = host;
    module->hDllInstance = library;
    ASSERT_EQ(module->Init(module), 0);
    const std::vector<HWND> panels = panelWindowsOfThisThread();
    ASSERT_EQ(panels.size(), 1u);
    const HWND panel = panels[0];
    // A few timer ticks, so that the timer is surely running.
    int ticks = 0;
    ASSERT_TRUE(pumpUntil([&] {
        MSG message;
        if (PeekMessageA(&message, panel, WM_TIMER, WM_TIMER, PM_NOREMOVE)) ++ticks;
        return ticks >= 3;
    }));

    // This thread takes no message while the other quits, as a host that
    // waits for its worker would.
    std::thread([module] { module->Quit(module); }).join();
    ASSERT_TRUE(FreeLibrary(library));

    // The panel's timer and the posted end come to a window procedure that
    // must still be there: a crash would end this process here.
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(panel); })) << "the panel window stayed";
    EXPECT_NE(GetModuleHandleA("dsp_soni.dll"), nullptr) << "unloaded while its window was up";
    // The window went the usual way: its position was saved on the way out.
    EXPECT_TRUE(readFloat("WX").has_value());
    DestroyWindow(host);
}

}  // namespace
}  // namespace sonivex::test
