// The effect's view embedded in a host window under Wine: the panel's
// pixels on the screen at scale 1 and at the host's scale 2, a drag on a
// slider as the host's begin, perform and end edits, and host automation
// moving the slider.
#include <windows.h>

#include <gtest/gtest.h>

#include "gui/bmp_decode.h"
#include "shell/parameters.h"
#include "tests/common/panel_picture.h"
#include "tests/vst3/vst3_host.h"
#include "tests/win32/screen_input.h"
#include "vst3/plugin.h"

namespace sonivex::vst3test {
namespace {

using sonivex::testing::Canvas;
using sonivex::testing::PanelLook;

// Each round empties this thread's message queue without blocking, then sleeps 10 ms, so the
// default 30 rounds last at least 300 ms. Posted input, timers and paints of windows made on this
// thread are handled only while messages are dispatched like this.
void pump(int rounds = 30) {
    for (int i = 0; i < rounds; ++i) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(10);
    }
}

// A host's frame: it resizes its window when the view asks.
class Frame final : public IPlugFrame {
public:
    HWND window = nullptr;
    int resizes = 0;
    tresult SONIVEX_VST3_API queryInterface(const TUID iid, void** obj) override {
        *obj = sameUid(iid, kIPlugFrameIid) || sameUid(iid, kFUnknownIid) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    // The frame is a member of the fixture, so references are not counted and release() never
    // deletes it.
    uint32 SONIVEX_VST3_API addRef() override { return 1; }
    uint32 SONIVEX_VST3_API release() override { return 1; }
    tresult SONIVEX_VST3_API resizeView(IPlugView* view, ViewRect* r) override {
        ++resizes;
        // The host takes its new size before the view is told through onSize(). SWP_NOMOVE makes
        // the two zeros for the position count for nothing.
        SetWindowPos(window, nullptr, 0, 0, r->right - r->left, r->bottom - r->top, SWP_NOMOVE | SWP_NOZORDER);
        return view->onSize(r);
    }
};

// The picture is static, so the returned function can read it without capturing it and stays valid
// after this call. While the pixels are empty, each call tries the file again.
Canvas::Skin builtinSkin() {
    static RgbImage image;
    if (image.pixels.empty()) {
        EXPECT_TRUE(loadBmpFile(SONIVEX_BUILTIN_SKIN, image));
    }
    return [](int x, int y) { return image.at(x, y); };
}

class Vst3View : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here skips the test body, but TearDown() still runs, which is why it
        // checks view and host for null.
        ASSERT_TRUE(module.loaded()) << module.error();
        ASSERT_TRUE(instance.created());
        // A popup without a border has a client area as large as the window, 300 x 156. Topmost
        // keeps ordinary windows from covering it, which matters because the pixels are read from
        // the screen.
        host = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "host", WS_POPUP | WS_VISIBLE, 40, 40, 300, 156, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
        frame.window = host;
        view = instance.controller()->createView("editor");
        ASSERT_NE(view, nullptr);
        view->setFrame(&frame);
    }
    void TearDown() override {
        if (view != nullptr) {
            // The view goes before the host window: DestroyWindow() destroys child windows too,
            // and would take the view's window from under it.
            view->removed();
            view->release();
        }
        if (host != nullptr) DestroyWindow(host);
    }
    // The view's child window in the host.
    HWND child() const { return GetWindow(host, GW_CHILD); }
    std::vector<std::uint32_t> shown() const { return test::captureScreen(test::clientOnScreen(child())); }

    // Members are destroyed in reverse order, so the instance goes before the module it was made
    // from. TearDown() has released the view by then.
    Module module{SONIVEX_VST3_BUNDLE};
    Instance instance{module, "Sonivex Stereo"};
    Frame frame;
    HWND host = nullptr;
    IPlugView* view = nullptr;
};

TEST_F(Vst3View, ShowsThePanelAtScaleOneAndAtTheHostsScale) {
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultTrue);
    EXPECT_NE(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    ViewRect r{};
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 156);
    ASSERT_EQ(view->attached(host, "HWND"), kResultOk);
    pump();
    const Canvas want = testing::panelCanvas(builtinSkin(), PanelLook::preset(0));
    EXPECT_EQ(testing::differingPixels(shown(), want.pixels()), 0);

    void* s = nullptr;
    ASSERT_EQ(view->queryInterface(kIPlugViewContentScaleSupportIid.bytes, &s), kResultOk);
    ASSERT_EQ(static_cast<IPlugViewContentScaleSupport*>(s)->setContentScaleFactor(2.0f), kResultOk);
    // Gives back the reference that queryInterface() handed out.
    static_cast<IPlugViewContentScaleSupport*>(s)->release();
    // The new scale must reach the host as exactly one resizeView() call.
    EXPECT_EQ(frame.resizes, 1);
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(r.right - r.left, 600);
    EXPECT_EQ(r.bottom - r.top, 312);
    pump();
    EXPECT_EQ(testing::differingPixels(shown(), testing::upscaledPixels(want, 2)), 0);
}

TEST_F(Vst3View, ADragEditsTheHostsParameterAndAutomationMovesTheSlider) {
    ASSERT_EQ(view->attached(host, "HWND"), kResultOk);
    pump();
    const testing::SliderTrack& bass = testing::kTracks[kParameterBass];
    // Three pixels below the thumb's top edge, so that the press takes hold of the thumb itself.
    const int from = testing::thumbTopFor(bass, kPresets[0][kParameterBass]) + 3;
    test::leftDown(child(), bass.x, from);
    pump(5);
    test::pointerTo(child(), bass.x, from - 20, MOUSEEVENTF_MOVE);
    pump(5);
    // Released where the move ended, so the release brings no further change of value.
    test::leftUp(child(), bass.x, from - 20);
    pump(5);
    const std::vector<HandlerCall>& calls = instance.handler().calls;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().kind, HandlerCall::kBegin);
    EXPECT_EQ(calls.front().id, shell::kIdBass);
    EXPECT_EQ(calls.back().kind, HandlerCall::kEnd);
    EXPECT_EQ(calls.back().id, shell::kIdBass);
    const float dragged = testing::valueForPointer(bass, from - 20);
    // The end edit is last, so the call before it must carry the final value of the drag.
    const HandlerCall& last = calls[calls.size() - 2];
    EXPECT_EQ(last.kind, HandlerCall::kPerform);
    EXPECT_EQ(last.value, dragged);
    EXPECT_EQ(instance.controller()->getParamNormalized(shell::kIdBass), dragged);

    // The host moves the exciter: the panel follows on its timer, and tells
    // the host nothing back.
    instance.handler().calls.clear();
    ASSERT_EQ(instance.controller()->setParamNormalized(shell::kIdExciter, 0.9), kResultOk);
    pump();
    // Checked after pumping, so an echo sent late, from the timer, would be caught too.
    EXPECT_TRUE(instance.handler().calls.empty());
    PanelLook look = PanelLook::preset(0);
    // The bass thumb is placed by the pointer's position, the exciter's by its value.
    look.dragged(kParameterBass, from - 20);
    look.sliders[kParameterExciter] = 0.9f;
    look.presetImage = testing::kModifiedPresetImage;
    EXPECT_EQ(testing::differingPixels(shown(), testing::panelCanvas(builtinSkin(), look).pixels()), 0);
}

}  // namespace
}  // namespace sonivex::vst3test
