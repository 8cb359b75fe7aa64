// sonivex-panel-wine-picture: the panel window of dsp_soni.dll as Wine
// shows it, frame and caption included, read off the screen into a 24-bit
// BMP. For the README; `cmake --build <win32 build> --target
// panel-wine-picture` runs it under Xvfb and turns the BMP into
// tools/snapshot/panel-wine.png.
//
//   sonivex-panel-wine-picture OUTPUT.bmp
//
// The panel starts as a user first sees it: no saved settings, the built-in
// skin, the first preset. The plug-in's registry key is removed before and
// after.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/win32/player_host.h"
#include "tests/win32/saved_settings.h"
#include "tests/win32/screen_input.h"

int main(int argc, char** argv) {
    using namespace sonivex::test;
    if (argc != 2) {
        std::fprintf(stderr, "usage: sonivex-panel-wine-picture OUTPUT.bmp\n");
        return 2;
    }
    try {
        const CleanSettings clean;
        writeFloat("WX", 200.0f);
        writeFloat("WY", 150.0f);
        PlayerHost player;
        if (player.init() != 0) throw std::runtime_error("Init failed");
        const std::vector<HWND> panels = panelWindowsOfThisThread();
        if (panels.size() != 1) throw std::runtime_error("no panel window");
        const HWND panel = panels[0];
        SetForegroundWindow(panel);
        // Long enough for the first draw and a few timer ticks to be shown.
        int ticks = 0;
        player.pumpUntil([&](const MSG& m) { return m.hwnd == panel && m.message == WM_TIMER && ++ticks >= 20; },
                         5000);
        const RECT frame = frameOnScreen(panel);
        const std::vector<std::uint32_t> pixels = captureScreen(frame);
        player.quit();
        if (!writeBmp(argv[1], frame.right - frame.left, frame.bottom - frame.top, pixels))
            throw std::runtime_error(std::string("cannot write ") + argv[1]);
        std::fprintf(stderr, "sonivex-panel-wine-picture: %ld x %ld -> %s\n", frame.right - frame.left,
                     frame.bottom - frame.top, argv[1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sonivex-panel-wine-picture: %s\n", e.what());
        return 1;
    }
}
