// The CLAP panel embedded in our host's X11 window (under Xvfb): what the
// gui extension tells the host, the pixels against the snapshot tool's at
// scale 1 and 2, host automation moving a thumb, and a real drag (xdotool)
// reaching the host as a gesture with its values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/presets.h"
#include "gui/skin_bitmap_portable.h"
#include "shell/parameters.h"
#include "shell/state.h"
#include "tests/clap/clap_host.h"
#include "tests/common/panel_picture.h"
#include "tests/common/tool_test_util.h"
#include "tools/snapshot/panel_snapshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace sonivex::claptest {
namespace {

// Tests the panel inside a real X11 window by comparing its pixels with pictures rendered
// in-process and its edits with the events the host receives. An Editor embeds the panel of an
// already activated Host, and the panel moves only while the test pumps the host's timers and file
// descriptors. Drawing and pointer input are asynchronous, so checks repeat until they hold or
// time runs out. Host changes enter through flush, and panel edits are collected by flushing
// again.
constexpr int kW = PortableSkinBitmap::kWindowWidth;
constexpr int kH = PortableSkinBitmap::kWindowHeight;
// Where the parent window is placed on the root window. The pointer tool works in root
// coordinates, so a panel point (x, y) is reached at (kX + x, kY + y).
constexpr int kX = 120, kY = 90;
const std::string kSkins = std::string(SONIVEX_CLAP_SKINS);

// Our host's window with the plug-in's panel in it.
class Editor {
public:
    // Follows the order the gui extension needs: create, scale, size, parent, show. A throw at any
    // step fails the test that is building the editor.
    Editor(Host& host, double scale = 1.0) : host_(host) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) throw std::runtime_error("no display");
        gui_ = host.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        if (gui_ == nullptr || !gui_->is_api_supported(host.plugin(), CLAP_WINDOW_API_X11, false) ||
            !gui_->create(host.plugin(), CLAP_WINDOW_API_X11, false))
            throw std::runtime_error("no panel");
        gui_->set_scale(host.plugin(), scale);
        gui_->get_size(host.plugin(), &width_, &height_);
        parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), kX, kY, width_, height_, 0, 0, 0);
        // Structure events are selected before mapping; selected afterwards, the MapNotify could
        // be missed and the loop below would block for good.
        XSelectInput(display_, parent_, StructureNotifyMask);
        XMapWindow(display_, parent_);
        // Other structure events are read and dropped until the window is mapped. By then the
        // server knows the window, so its id is usable from any other X connection.
        for (XEvent e;;) {
            XNextEvent(display_, &e);
            if (e.type == MapNotify) break;
        }
        clap_window_t w{};
        w.api = CLAP_WINDOW_API_X11;
        w.x11 = parent_;
        if (!gui_->set_parent(host.plugin(), &w) || !gui_->show(host.plugin())) throw std::runtime_error("not embedded");
        pump(5);
    }
    ~Editor() {
        // The panel is destroyed before its parent, since XDestroyWindow also destroys the
        // subwindows, and the display is closed last because the parent belongs to this
        // connection.
        gui_->destroy(host_.plugin());
        XDestroyWindow(display_, parent_);
        XCloseDisplay(display_);
    }

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

    // Stands in for a host's event loop: each round serves the registered timers and descriptors
    // once and then sleeps 2 ms.
    void pump(int times) {
        for (int i = 0; i < times; ++i) {
            host_.pumpPanel();
            usleep(2000);
        }
    }
    template <class F>
    bool pumpUntil(F done) {
        // Up to 1500 rounds of 2 ms, so at least 3 seconds of sleeping before giving up. The
        // condition is tested once more after the last round, so a change made by that round still
        // counts.
        for (int i = 0; i < 1500; ++i) {
            if (done()) return true;
            pump(1);
        }
        return done();
    }

    Window panelWindow() {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        XQueryTree(display_, parent_, &root, &parent, &children, &n);
        // The plug-in's window is the parent's first child, or 0 while there is none. The child
        // list is allocated by Xlib and has to be freed here.
        const Window w = n > 0 ? children[0] : 0;
        if (children != nullptr) XFree(children);
        return w;
    }

    std::vector<std::uint32_t> capture() {
        XSync(display_, False);
        const Window w = panelWindow();
        XWindowAttributes a;
        // A missing window yields an empty picture, which shows() treats as not there yet and, at
        // the end, reports as a wrong size.
        if (w == 0 || XGetWindowAttributes(display_, w, &a) == 0) return {};
        XImage* image = XGetImage(display_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(a.width) * a.height);
        // Only the low 24 bits of each pixel are kept, so an unused top byte cannot make equal
        // colours differ.
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                pixels[static_cast<std::size_t>(y) * a.width + x] = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xffffffu;
        XDestroyImage(image);
        return pixels;
    }

    ::testing::AssertionResult shows(const std::vector<std::uint32_t>& expected) {
        // Polls until the whole picture matches exactly. On a timeout a fresh capture is compared
        // by size first, because the count below indexes both pictures with one index.
        if (pumpUntil([&] { return capture() == expected; })) return ::testing::AssertionSuccess();
        const std::vector<std::uint32_t> seen = capture();
        if (seen.size() != expected.size())
            return ::testing::AssertionFailure() << "a picture of " << seen.size() << " pixels, not " << expected.size();
        int count = 0;
        for (std::size_t i = 0; i < seen.size(); ++i) count += seen[i] != expected[i];
        return ::testing::AssertionFailure() << count << " pixels differ";
    }

private:
    Host& host_;
    Display* display_ = nullptr;
    Window parent_ = 0;
    const clap_plugin_gui_t* gui_ = nullptr;
    uint32_t width_ = 0, height_ = 0;
};

// Takes the settings by value so that an empty skin path can be filled in with the first skin. A
// rendering error is recorded as a failure, but the function still returns.
std::vector<std::uint32_t> snapshot(SnapshotSettings s) {
    if (s.skinPath.empty()) s.skinPath = kSkins + "/sonivex1.bmp";
    RgbImage image;
    std::string error;
    if (!renderPanelSnapshot(s, image, error)) ADD_FAILURE() << error;
    return image.pixels;
}

void xdotool(const std::vector<std::string>& args) {
    const auto r = tooltest::run(SONIVEX_XDOTOOL, args);
    // ASSERT_EQ returns from this helper only; the calling test goes on and fails again at its own
    // checks.
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running side by side out of each other's
        // home. HOME is redirected before the test body creates a Host.
        home_ = std::filesystem::temp_directory_path() / ("sonivex-clap-home-" + std::to_string(getpid()));
        std::filesystem::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
    }
    // Hosts and editors are locals of the test body, so they are gone before their home directory
    // is removed.
    void TearDown() override { std::filesystem::remove_all(home_); }
    std::filesystem::path home_;
};

TEST_F(Panel, OffersX11EmbeddedOnlyAndNeedsTheHostsTimer) {
    Host host(kStereoId);
    const auto* gui = host.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(host.plugin(), &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);
    EXPECT_FALSE(gui->is_api_supported(host.plugin(), CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE(gui->is_api_supported(host.plugin(), CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE(gui->can_resize(host.plugin()));

    Host bare(kStereoId);
    // Without timer and descriptor support nothing would drive the panel, so create has to refuse.
    bare.offerPanelSupport = false;
    const auto* g = bare.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    EXPECT_FALSE(g->create(bare.plugin(), CLAP_WINDOW_API_X11, false));
}

class Scales : public Panel, public ::testing::WithParamInterface<int> {};

TEST_P(Scales, ShowsThePanelAsTheSnapshotToolDrawsItAtTheHostsScale) {
    const int scale = GetParam();
    Host host(kStereoId);
    ASSERT_TRUE(host.activate(44100.0));
    Editor editor(host, scale);
    EXPECT_EQ(editor.width(), static_cast<uint32_t>(kW * scale));
    EXPECT_EQ(editor.height(), static_cast<uint32_t>(kH * scale));
    SnapshotSettings s;
    s.scale = scale;
    EXPECT_TRUE(editor.shows(snapshot(s)));
    // With the panel open, exactly one timer and one descriptor are registered with the host.
    EXPECT_EQ(host.timers.size(), 1u);
    EXPECT_EQ(host.fds.size(), 1u);
    // Bring-up edits nothing.
    host.flush();
    EXPECT_TRUE(host.received.empty());
}
INSTANTIATE_TEST_SUITE_P(Clap, Scales, ::testing::Values(1, 2));

TEST_F(Panel, HostAutomationMovesTheThumbAndAHostPresetShows) {
    for (const char* id : {kStereoId}) {
        Host host(id);
        ASSERT_TRUE(host.activate(44100.0));
        Editor editor(host);
        // 0.25 is exact in both float and double, so the event and the snapshot setting describe
        // the same thumb position.
        host.flush({{0, shell::kIdExciter, 0.25}});
        SnapshotSettings s;
        s.sliders[kParameterExciter] = 0.25f;
        const std::vector<std::uint32_t> want = snapshot(s);
        EXPECT_TRUE(editor.shows(want)) << id;
        std::vector<Event> rock;
        // Sends preset row 3 as separate parameter events, all at frame 0; the expected picture
        // selects the same row by its index.
        for (int k = 0; k < kParameterCount; ++k) rock.push_back({0, shell::kDawParameters[k].id, kPresets[3][k]});
        host.flush(rock);
        SnapshotSettings r;
        r.preset = 3;
        EXPECT_TRUE(editor.shows(snapshot(r))) << id;
        host.flush();
        EXPECT_TRUE(host.received.empty()) << id;
    }
}

TEST_F(Panel, ADragIsAGestureTheHostSeesWithItsValues) {
    Host host(kStereoId);
    ASSERT_TRUE(host.activate(44100.0));
    Editor editor(host);
    // Waiting for the finished picture makes sure the panel is up before the pointer presses on
    // it.
    ASSERT_TRUE(editor.shows(snapshot({})));
    const auto& bass = testing::kTracks[kParameterBass];
    // The press is at root y 160 (90 + 70) and the release at 130 (90 + 40), which is y 40 inside
    // the panel.
    xdotool({"mousemove", std::to_string(kX + bass.x), std::to_string(kY + 70), "mousedown", "1", "mousemove",
             std::to_string(kX + bass.x), std::to_string(kY + 40), "mouseup", "1"});
    const float expected = testing::valueForPointer(bass, 40);
    // Each round flushes as well as pumps, since the panel's edits reach the host only through a
    // flush. The gesture's end marks the whole drag as received.
    ASSERT_TRUE(editor.pumpUntil([&] {
        host.flush();
        return !host.received.empty() && host.received.back().type == CLAP_EVENT_PARAM_GESTURE_END;
    }));
    EXPECT_GT(host.flushRequests, 0);
    ASSERT_GE(host.received.size(), 3u);
    EXPECT_EQ(host.received.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(host.received.front().id, shell::kIdBass);
    // The entry before the closing gesture end is the value the drag finished on; the size check
    // above keeps this index in range.
    const OutEvent& last = host.received[host.received.size() - 2];
    EXPECT_EQ(last.type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(last.id, shell::kIdBass);
    EXPECT_EQ(static_cast<float>(last.value), expected);
    EXPECT_EQ(host.value(shell::kIdBass), static_cast<double>(expected));
    int begins = 0, ends = 0;
    for (const OutEvent& e : host.received) {
        EXPECT_EQ(e.id, shell::kIdBass);
        begins += e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN;
        ends += e.type == CLAP_EVENT_PARAM_GESTURE_END;
    }
    // One gesture.
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
}

TEST_F(Panel, TheSkinAndSizeTravelInTheState) {
    Host a(kStereoId);
    ASSERT_TRUE(a.activate(44100.0));
    std::vector<uint8_t> blob;
    {
        Editor editor(a);
        ASSERT_TRUE(editor.shows(snapshot({})));
        blob = a.save();
    }
    shell::State st = shell::defaultState();
    ASSERT_TRUE(shell::readState(blob.data(), blob.size(), st));
    // An untouched panel stores an empty skin path, while its picture matches the skin that
    // snapshot() fills in.
    EXPECT_STREQ(st.skin, "");
    // Another skin and size 2 in a state: the panel opens with both.
    std::strcpy(st.skin, (kSkins + "/soniice.bmp").c_str());
    st.panelSize = 2;
    // The buffer starts at the largest state size and is then cut to the length writeState
    // returns.
    std::vector<uint8_t> changed(shell::kStateMaxBytes);
    changed.resize(shell::writeState(st, changed.data(), changed.size()));
    Host b(kStereoId);
    ASSERT_TRUE(b.activate(44100.0));
    // The state is loaded before the panel opens. The Editor passes scale 1, so the doubled width
    // below has to come from the stored panel size.
    ASSERT_TRUE(b.load(changed));
    Editor editor(b);
    EXPECT_EQ(editor.width(), static_cast<uint32_t>(2 * kW));
    SnapshotSettings s;
    s.skinPath = kSkins + "/soniice.bmp";
    s.scale = 2;
    EXPECT_TRUE(editor.shows(snapshot(s)));
}

}  // namespace
}  // namespace sonivex::claptest
