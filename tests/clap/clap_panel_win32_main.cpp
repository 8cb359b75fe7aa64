// The CLAP panel in our host's window on Windows (under Wine): one case a
// run, its result as an exit code, its pictures as PNG files for the
// native snapshot tool's to be compared with (clap_panel_win32.cmake).
//
//   sonivex-clap-panel-win32 picture SCALE OUT.png     the panel as first shown
//   sonivex-clap-panel-win32 automation OUT.png        after the host set the exciter to 0.25
//   sonivex-clap-panel-win32 drag                      press, drag, release on the bass slider
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/parameters.h"
#include "tests/clap/clap_host.h"
#include "tests/common/panel_picture.h"
#include "tests/win32/screen_input.h"
#include "tools/snapshot/png_writer.h"

namespace {

using namespace sonivex;
using namespace sonivex::claptest;

// Runs one scenario per process and returns 0 when it holds, 1 when a check fails and 2 for bad
// arguments. Each case activates a stereo plug-in, then builds an Editor that embeds the panel in
// a topmost popup through the gui extension. Queued window messages reach the panel only while the
// queue is pumped, so the cases pump between acting and looking. Host changes go in through flush,
// and the panel's own edits come out through a later flush into the host's received list. Host is
// declared before Editor, so the panel is destroyed while the plug-in still exists.
void pump(int milliseconds) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    // The difference is taken unsigned and read as signed, so the wait survives the tick counter
    // wrapping: with end at 5 and a tick of 0xFFFFFFFB it gives 10 milliseconds left.
    while (static_cast<int>(end - GetTickCount()) > 0) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(5);
    }
}

struct Editor {
    Host& host;
    const clap_plugin_gui_t* gui = nullptr;
    HWND frame = nullptr;
    HWND panel = nullptr;
    uint32_t width = 0, height = 0;

    Editor(Host& h, double scale) : host(h) {
        gui = host.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        if (gui == nullptr || !gui->is_api_supported(host.plugin(), CLAP_WINDOW_API_WIN32, false) ||
            !gui->create(host.plugin(), CLAP_WINDOW_API_WIN32, false)) {
            std::fprintf(stderr, "no win32 panel\n");
            std::exit(1);
        }
        // The scale goes in before the size is asked for, because the frame is created from that
        // size.
        gui->set_scale(host.plugin(), scale);
        gui->get_size(host.plugin(), &width, &height);
        // Above every other window, so that the screen shows the panel.
        frame = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "host", WS_POPUP | WS_VISIBLE, 20, 20, static_cast<int>(width),
                                static_cast<int>(height), nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        clap_window_t w{};
        w.api = CLAP_WINDOW_API_WIN32;
        w.win32 = frame;
        if (frame == nullptr || !gui->set_parent(host.plugin(), &w) || !gui->show(host.plugin())) {
            std::fprintf(stderr, "not embedded\n");
            std::exit(1);
        }
        // Only after set_parent and show have succeeded can the plug-in's window be looked up as
        // the frame's child.
        panel = GetWindow(frame, GW_CHILD);
        pump(300);
    }
    ~Editor() {
        // The panel goes first: destroying the frame would take its child window along and leave
        // the plug-in holding a dead handle.
        gui->destroy(host.plugin());
        DestroyWindow(frame);
    }

    std::vector<std::uint32_t> capture() const { return test::captureScreen(test::clientOnScreen(panel)); }

    bool write(const char* path) const {
        RECT r{};
        GetClientRect(panel, &r);
        // A panel whose real client area differs from the reported size fails here, before any
        // picture is written.
        if (r.right != static_cast<LONG>(width) || r.bottom != static_cast<LONG>(height)) {
            std::fprintf(stderr, "the panel is %ld x %ld, the gui extension said %u x %u\n", r.right, r.bottom, width,
                         height);
            return false;
        }
        return writePng(path, r.right, r.bottom, capture());
    }
};

int picture(int scale, const char* out) {
    Host host(kStereoId);
    if (!host.activate(44100.0)) return 1;
    Editor editor(host, scale);
    return editor.write(out) ? 0 : 1;
}

int automation(const char* out) {
    Host host(kStereoId);
    if (!host.activate(44100.0)) return 1;
    Editor editor(host, 1.0);
    // The first flush delivers the value, the pump lets the panel react, and the second flush
    // collects whatever the panel sent back. An echo of the host's change would land in the
    // received list.
    host.flush({{0, shell::kIdExciter, 0.25}});
    pump(200);
    host.flush();
    if (!host.received.empty()) {
        std::fprintf(stderr, "the host's own change came back as an edit\n");
        return 1;
    }
    return editor.write(out) ? 0 : 1;
}

int drag() {
    Host host(kStereoId);
    if (!host.activate(44100.0)) return 1;
    Editor editor(host, 1.0);
    const auto& bass = testing::kTracks[kParameterBass];
    // SendMessage returns once the window procedure has handled the message, so press, moves and
    // release arrive in this order without a real pointer. The coordinates are relative to the
    // panel's client area.
    SendMessageA(editor.panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(bass.x, 70));
    SendMessageA(editor.panel, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(bass.x, 55));
    SendMessageA(editor.panel, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(bass.x, 40));
    SendMessageA(editor.panel, WM_LBUTTONUP, 0, MAKELPARAM(bass.x, 40));
    pump(50);
    host.flush();
    const float expected = testing::valueForPointer(bass, 40);
    const auto& r = host.received;
    // One gesture: a begin, values, an end.
    int begins = 0, ends = 0;
    for (const OutEvent& e : r) {
        begins += e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN;
        ends += e.type == CLAP_EVENT_PARAM_GESTURE_END;
    }
    // The size test has to come before the indexing. In the shortest accepted list, begin, value,
    // end, the entry at size minus 2 is index 1, the value for y = 40.
    bool ok = begins == 1 && ends == 1 && r.size() >= 3 && host.flushRequests > 0 &&
              r.front().type == CLAP_EVENT_PARAM_GESTURE_BEGIN &&
              r.back().type == CLAP_EVENT_PARAM_GESTURE_END && r[r.size() - 2].type == CLAP_EVENT_PARAM_VALUE &&
              static_cast<float>(r[r.size() - 2].value) == expected &&
              host.value(shell::kIdBass) == static_cast<double>(expected);
    for (const OutEvent& e : r) ok = ok && e.id == shell::kIdBass;
    std::printf("%zu events from the drag, flush requested %d times, bass %g (expected %g)\n", r.size(),
                host.flushRequests, host.value(shell::kIdBass), static_cast<double>(expected));
    for (const OutEvent& e : r) std::printf("  type %u id %u value %g\n", e.type, e.id, e.value);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "picture") == 0) return picture(std::atoi(argv[2]), argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "automation") == 0) return automation(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "drag") == 0) return drag();
    std::fprintf(stderr, "usage: %s picture SCALE OUT.png | automation OUT.png | drag\n", argv[0]);
    return 2;
}
