// The effect's view embedded in a host window on X11 (a private Xvfb
// server): the host's run loop drives it; its pixels equal the snapshot
// tool's at scale 1 and at the host's scale 2; a drag with the real
// pointer (xdotool) is one begin/perform/end edit of the host's parameter;
// host automation moves the slider.
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/parameters.h"
#include "tests/common/tool_test_util.h"
#include "tests/vst3/vst3_host.h"
#include "tools/snapshot/panel_snapshot.h"
#include "vst3/plugin.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace sonivex::vst3test {
namespace {

// The host window's place on the screen. The pointer is moved in screen coordinates, so a panel
// point (x, y) is pressed at (kX + x, kY + y).
constexpr int kX = 120, kY = 90;

// The host's loop: the view's descriptors and timers, run by pump().
class RunLoop final : public IRunLoop {
public:
    // Bare pointers that this loop does not own: a handler has to unregister before it is
    // destroyed, or pump() would call into a dead object.
    std::vector<std::pair<IEventHandler*, int>> handlers;
    std::vector<ITimerHandler*> timers;
    tresult SONIVEX_VST3_API queryInterface(const TUID iid, void** obj) override {
        *obj = sameUid(iid, kIRunLoopIid) || sameUid(iid, kFUnknownIid) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    uint32 SONIVEX_VST3_API addRef() override { return 1; }
    uint32 SONIVEX_VST3_API release() override { return 1; }
    tresult SONIVEX_VST3_API registerEventHandler(IEventHandler* h, FileDescriptor fd) override {
        handlers.emplace_back(h, fd);
        return kResultOk;
    }
    tresult SONIVEX_VST3_API unregisterEventHandler(IEventHandler* h) override {
        // Removes every descriptor registered with this handler, not just the first.
        std::erase_if(handlers, [h](const auto& e) { return e.first == h; });
        return kResultOk;
    }
    // The interval is ignored: each timer fires once in every pump(), however short the round.
    tresult SONIVEX_VST3_API registerTimer(ITimerHandler* h, TimerInterval) override {
        timers.push_back(h);
        return kResultOk;
    }
    tresult SONIVEX_VST3_API unregisterTimer(ITimerHandler* h) override {
        std::erase(timers, h);
        return kResultOk;
    }
    // Descriptors are served before timers, all on the calling thread. Both loops walk the live
    // vectors, so a callback must not register or unregister anything while it runs.
    void pump() {
        for (const auto& [h, fd] : handlers) {
            pollfd p{fd, POLLIN, 0};
            // Waits at most 1 ms for each descriptor. A timeout (0) or an error (-1) skips the
            // handler.
            if (poll(&p, 1, 1) > 0) h->onFDIsSet(fd);
        }
        for (ITimerHandler* t : timers) t->onTimer();
        usleep(2000);
    }
};

class Frame final : public IPlugFrame {
public:
    RunLoop loop;
    Display* display = nullptr;
    Window window = 0;
    int resizes = 0;
    ViewRect last{};
    tresult SONIVEX_VST3_API queryInterface(const TUID iid, void** obj) override {
        // The view reaches the run loop by querying its frame, so the frame hands that one
        // interface on to its loop member.
        if (sameUid(iid, kIRunLoopIid)) return loop.queryInterface(iid, obj);
        *obj = sameUid(iid, kIPlugFrameIid) || sameUid(iid, kFUnknownIid) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    uint32 SONIVEX_VST3_API addRef() override { return 1; }
    uint32 SONIVEX_VST3_API release() override { return 1; }
    tresult SONIVEX_VST3_API resizeView(IPlugView* view, ViewRect* r) override {
        ++resizes;
        // Copied, since the pointer is only the caller's for the length of this call.
        last = *r;
        XResizeWindow(display, window, static_cast<unsigned>(r->right - r->left), static_cast<unsigned>(r->bottom - r->top));
        // Xlib buffers requests. The flush sends the resize to the server before the view is told
        // its new size.
        XFlush(display);
        return view->onSize(r);
    }
};

// A failed rendering is recorded with ADD_FAILURE because ASSERT macros need a function returning
// void. The caller still gets whatever pixels the image holds.
std::vector<std::uint32_t> snapshot(const SnapshotSettings& s) {
    RgbImage image;
    std::string error;
    if (!renderPanelSnapshot(s, image, error)) ADD_FAILURE() << error;
    return image.pixels;
}

// The settings for an untouched panel, with the skin taken from the bundle under test.
SnapshotSettings defaults(int scale = 1) {
    SnapshotSettings s;
    s.skinPath = std::string(SONIVEX_VST3_BUNDLE) + "/Contents/Resources/skins/sonivex1.bmp";
    s.scale = scale;
    return s;
}

class Vst3X11View : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.loaded()) << module.error();
        ASSERT_TRUE(instance.created());
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        XSetWindowAttributes a{};
        // Keeps a window manager from moving or framing the window, so it stays at (kX, kY), where
        // the pointer will be sent.
        a.override_redirect = True;
        host = XCreateWindow(display, DefaultRootWindow(display), kX, kY, 300, 156, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect, &a);
        XMapRaised(display, host);
        // Waits until the server has handled the creation and the mapping, so the window exists
        // before its id is given to the view.
        XSync(display, False);
        frame.display = display;
        frame.window = host;
        view = instance.controller()->createView("editor");
        ASSERT_NE(view, nullptr);
        view->setFrame(&frame);
    }
    void TearDown() override {
        if (view != nullptr) {
            // In a test that has already removed the view this is a second call, and its result is
            // not checked.
            view->removed();
            view->release();
        }
        // Closing the connection also destroys the host window made on it, so the view must be
        // gone first.
        if (display != nullptr) XCloseDisplay(display);
    }
    // The view's window in the host, or 0 while there is none. XQueryTree allocates the list of
    // children, which has to be freed here.
    Window child() {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        XQueryTree(display, host, &root, &parent, &children, &n);
        const Window c = n > 0 ? children[0] : 0;
        if (children != nullptr) XFree(children);
        return c;
    }
    // The child window's pixels row by row, or an empty vector when there is no window or image
    // yet. Empty never equals a real picture, so a waiting caller simply tries again.
    std::vector<std::uint32_t> capture() {
        XSync(display, False);
        const Window w = child();
        XWindowAttributes attributes{};
        if (w == 0 || !XGetWindowAttributes(display, w, &attributes)) return {};
        XImage* image = XGetImage(display, w, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(attributes.width) * attributes.height);
        // Only the low 24 bits of each pixel are kept, so unused high bits cannot spoil the
        // comparison.
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
                pixels[static_cast<std::size_t>(y) * attributes.width + x] =
                    static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xffffffu;
        XDestroyImage(image);
        return pixels;
    }
    // Tests the condition before each round and once after the last. Each of the 1500 rounds
    // sleeps at least 2 ms, so it gives up after 3 seconds at the earliest. The condition is
    // called many times and must allow that.
    template <class F>
    bool pumpUntil(F done) {
        for (int i = 0; i < 1500; ++i) {
            if (done()) return true;
            frame.loop.pump();
        }
        return done();
    }
    // Vectors of different lengths are unequal, so a window still at its old size just means
    // another round.
    bool shows(const std::vector<std::uint32_t>& expected) {
        return pumpUntil([&] { return capture() == expected; });
    }

    // The instance is made from the module, so the module must be declared first.
    Module module{SONIVEX_VST3_BUNDLE};
    Instance instance{module, "Sonivex Stereo"};
    Frame frame;
    Display* display = nullptr;
    Window host = 0;
    IPlugView* view = nullptr;
};

TEST_F(Vst3X11View, ShowsTheSnapshotsPixelsAtScaleOneAndAtTheHostsScale) {
    EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    EXPECT_NE(view->isPlatformTypeSupported("HWND"), kResultTrue);
    ViewRect r{};
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 156);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host), "X11EmbedWindowID"), kResultOk);
    // Attaching must register one descriptor and one timer; without them pump() would have nothing
    // to drive the view with.
    EXPECT_EQ(frame.loop.handlers.size(), 1u);
    EXPECT_EQ(frame.loop.timers.size(), 1u);
    EXPECT_TRUE(shows(snapshot(defaults())));

    void* s = nullptr;
    ASSERT_EQ(view->queryInterface(kIPlugViewContentScaleSupportIid.bytes, &s), kResultOk);
    ASSERT_EQ(static_cast<IPlugViewContentScaleSupport*>(s)->setContentScaleFactor(2.0f), kResultOk);
    static_cast<IPlugViewContentScaleSupport*>(s)->release();
    EXPECT_TRUE(shows(snapshot(defaults(2))));
    // The host was asked to make room.
    EXPECT_GE(frame.resizes, 1);
    // The last size asked for: twice 300 x 156.
    EXPECT_EQ(frame.last.right - frame.last.left, 600);
    EXPECT_EQ(frame.last.bottom - frame.last.top, 312);
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(r.right - r.left, 600);
    EXPECT_EQ(r.bottom - r.top, 312);

    // Gone from the host's loop when removed.
    ASSERT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(frame.loop.handlers.empty());
    EXPECT_TRUE(frame.loop.timers.empty());
}

TEST_F(Vst3X11View, ADragEditsTheHostsParameterAndAutomationMovesTheSlider) {
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host), "X11EmbedWindowID"), kResultOk);
    // The panel must be on the screen before the pointer is used, because the press goes to
    // whatever window is there.
    ASSERT_TRUE(shows(snapshot(defaults())));
    // The bass slider's track runs down x 141 to 153, y 22 to 102.
    const auto r = tooltest::run(SONIVEX_XDOTOOL, {"mousemove", std::to_string(kX + 147), std::to_string(kY + 70),
                                                   "mousedown", "1", "mousemove", std::to_string(kX + 147),
                                                   std::to_string(kY + 40), "mouseup", "1"});
    // The tool pressed at screen point (267, 160) and let go at (267, 130), 30 pixels higher. The
    // view handles those events only in the pumping that follows.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<HandlerCall>& calls = instance.handler().calls;
    // calls refers to the handler's live list, so the condition sees edits as they arrive.
    ASSERT_TRUE(pumpUntil([&] { return !calls.empty() && calls.back().kind == HandlerCall::kEnd; }));
    EXPECT_EQ(calls.front().kind, HandlerCall::kBegin);
    EXPECT_EQ(calls.front().id, shell::kIdBass);
    EXPECT_EQ(calls.back().id, shell::kIdBass);
    int performs = 0;
    // Each comparison adds 0 or 1. The number of performs depends on how the moves arrive, so only
    // one is required.
    for (const HandlerCall& c : calls) performs += c.kind == HandlerCall::kPerform && c.id == shell::kIdBass;
    EXPECT_GE(performs, 1);
    // The call just before the closing end edit, which holds the drag's final value.
    const double dragged = calls[calls.size() - 2].value;
    // Up means more: the pointer rose, so the value must exceed the preset's.
    EXPECT_GT(dragged, kPresets[0][kParameterBass]);
    EXPECT_EQ(instance.controller()->getParamNormalized(shell::kIdBass), dragged);

    // The host automates the exciter: the thumb moves, nothing is echoed.
    instance.handler().calls.clear();
    ASSERT_EQ(instance.controller()->setParamNormalized(shell::kIdExciter, 0.25), kResultOk);
    SnapshotSettings moved = defaults();
    moved.sliders[kParameterBass] = static_cast<float>(dragged);
    // 0.25 is exact in both float and double, so the picture is drawn for the very value the host
    // set.
    moved.sliders[kParameterExciter] = 0.25f;
    const std::vector<std::uint32_t> want = snapshot(moved);
    // Only the exciter's column is compared: a dragged thumb sits where the
    // pointer left it, not always where its value would put it.
    ASSERT_TRUE(pumpUntil([&] {
        const std::vector<std::uint32_t> seen = capture();
        // Guards the indexing below, which relies on 300 x 156 pixels; a failed capture is empty.
        if (seen.size() != want.size()) return false;
        for (int y = 0; y < 156; ++y)
            for (int x = 180; x < 200; ++x)
                if (seen[y * 300 + x] != want[y * 300 + x]) return false;
        return true;
    }));
    // The thumb has moved by now, so the view has handled the change and an echo would be in the
    // list.
    EXPECT_TRUE(instance.handler().calls.empty());
}

// Audio too loud for the engine lights the panel's clip light, from the
// engine in the same instance.
TEST_F(Vst3X11View, ClippedAudioLightsTheClipLight) {
    ASSERT_EQ(instance.start(44100, 512), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host), "X11EmbedWindowID"), kResultOk);
    ASSERT_TRUE(shows(snapshot(defaults())));
    std::vector<float> loud(2 * 8192);
    // A full-scale square wave: 64 values of -1, then 64 of +1, and so on through all 16384.
    for (std::size_t i = 0; i < loud.size(); ++i) loud[i] = (i / 64) % 2 ? 1.0f : -1.0f;
    // All the audio is processed before the loop is pumped again, so the view has to learn of the
    // clipping afterwards, from a timer or descriptor call.
    instance.process(loud, 512, {{0, shell::kIdVolume, 1.0}});
    // The volume came from the host's side: the controller has it too.
    ASSERT_EQ(instance.controller()->setParamNormalized(shell::kIdVolume, 1.0), kResultOk);
    SnapshotSettings lit = defaults();
    lit.sliders[kParameterVolume] = 1.0f;
    lit.clipLit = true;
    // The raised volume thumb and the lit clip light must appear together in one capture.
    EXPECT_TRUE(shows(snapshot(lit)));
}

}  // namespace
}  // namespace sonivex::vst3test
