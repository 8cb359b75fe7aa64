// The panel as an LV2 UI in a real host: the plug-in through lilv, its UI
// through suil embedded in a window of ours, on the X server the test runs
// under (Xvfb). The pointer is moved with xdotool, so every click and drag
// arrives as the server's own events; what the panel shows is read back
// from the server and compared, pixel for pixel, with the snapshot tool's
// drawing of the same settings.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <malloc.h>
#include <suil/suil.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/parameters.h"
#include "engine/presets.h"
#include "gui/skin_bitmap_portable.h"
#include "lv2/ports.h"
#include "panel/control_tags.h"
#include "panel/engine_sink.h"
#include "panel/panel.h"
#include "tests/gui/small_skins.h"
#include "tests/lv2/lv2_host.h"
#include "tests/lv2/urid_map.h"
#include "tests/common/panel_picture.h"
#include "tests/common/tool_test_util.h"
#include "tools/snapshot/panel_snapshot.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include "x11/menu.h"

namespace sonivex::lv2test {
namespace {

namespace fs = std::filesystem;
using sonivex::lv2::PortLayout;

const std::string kBundle = std::string(SONIVEX_LV2_PATH) + "/sonivex.lv2";
const std::string kSkins = kBundle + "/skins";
constexpr int kW = PortableSkinBitmap::kWindowWidth;
constexpr int kH = PortableSkinBitmap::kWindowHeight;
constexpr int kBlock = 256;
// Where our window sits on the screen; there is no window manager to move it.
constexpr int kX = 100, kY = 100;

UridMap& uridMap() {
    static UridMap m;
    return m;
}

struct AtomBuffer {
    alignas(16) std::uint8_t bytes[8192];
    LV2_Atom_Sequence* seq() { return reinterpret_cast<LV2_Atom_Sequence*>(bytes); }
};

// One plug-in instance run block by block, its UI embedded in our window;
// port writes from the UI reach the plug-in in the next block, outputs and
// host-side changes reach the UI as port events.
class UiHost {
public:
    UiHost(const std::string& uri, const LilvState* state = nullptr) : uri_(uri) {
        plugin_ = findPlugin(uri);
        if (plugin_ == nullptr) throw std::runtime_error("no plug-in");
        const uint32_t n = lilv_plugin_get_num_ports(plugin_);
        controls_.assign(n, 0.0f);
        std::vector<float> defaults(n, NAN);
        lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
        for (uint32_t i = 0; i < n; ++i)
            if (!std::isnan(defaults[i])) controls_[i] = defaults[i];
        layout_ = PortLayout{uri == kStereoUri ? 2 : 1};
        features_[0] = {LV2_URID__map, &uridMap().feature};
        const LV2_Feature* features[] = {&features_[0], nullptr};
        instance_ = lilv_plugin_instantiate(plugin_, 44100.0, features);
        if (instance_ == nullptr) throw std::runtime_error("no instance");
        for (int c = 0; c < layout_.channels; ++c) {
            lilv_instance_connect_port(instance_, layout_.audioIn(c), in_[c]);
            lilv_instance_connect_port(instance_, layout_.audioOut(c), out_[c]);
        }
        for (uint32_t i = 0; i < n; ++i)
            if (static_cast<int>(i) >= 2 * layout_.channels && static_cast<int>(i) < layout_.control())
                lilv_instance_connect_port(instance_, i, &controls_[i]);
        lilv_instance_connect_port(instance_, layout_.control(), control_.bytes);
        lilv_instance_connect_port(instance_, layout_.notify(), notify_.bytes);
        if (state != nullptr) lilv_state_restore(state, instance_, nullptr, nullptr, 0, features);
        lilv_instance_activate(instance_);
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) throw std::runtime_error("no display");
    }
    ~UiHost() {
        closeUi();
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
        XCloseDisplay(display_);
    }

    // At (x, y) on the screen, where xdotool finds it.
    void openUi(int x = kX, int y = kY) {
        parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, kW, kH, 0, 0, 0);
        XSelectInput(display_, parent_, StructureNotifyMask);
        XMapWindow(display_, parent_);
        for (XEvent e;;) {
            XNextEvent(display_, &e);
            if (e.type == MapNotify) break;
        }
        host_ = suil_host_new(&UiHost::write, nullptr, nullptr, nullptr);
        LilvUIs* uis = lilv_plugin_get_uis(plugin_);
        const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
        char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
        char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
        // As a host does: its window takes the size the UI asks for.
        resize_ = {this, [](LV2UI_Feature_Handle h, int w, int hgt) {
                       auto& host = *static_cast<UiHost*>(h);
                       host.announced_ = {w, hgt};
                       XResizeWindow(host.display_, host.parent_, static_cast<unsigned>(w), static_cast<unsigned>(hgt));
                       XSync(host.display_, False);
                       return 0;
                   }};
        uiFeatures_[0] = {LV2_URID__map, &uridMap().feature};
        uiFeatures_[1] = {LV2_UI__parent, reinterpret_cast<void*>(parent_)};
        uiFeatures_[2] = {LV2_UI__resize, &resize_};
        uiFeatures_[3] = {LV2_UI__idleInterface, nullptr};
        uiFeatures_[4] = {LV2_OPTIONS__options, options_.data()};
        std::vector<const LV2_Feature*> features = {&uiFeatures_[0], &uiFeatures_[1], &uiFeatures_[2],
                                                    &uiFeatures_[3]};
        if (!options_.empty()) features.push_back(&uiFeatures_[4]);
        features.push_back(nullptr);
        ui_ = suil_instance_new(host_, this, LV2_UI__X11UI, uri_.c_str(), lilv_node_as_uri(lilv_ui_get_uri(ui)),
                                LV2_UI__X11UI, bundle, binary, features.data());
        lilv_free(bundle);
        lilv_free(binary);
        lilv_uis_free(uis);
        if (ui_ == nullptr) throw std::runtime_error("no UI");
        idle_ = static_cast<const LV2UI_Idle_Interface*>(suil_instance_extension_data(ui_, LV2_UI__idleInterface));
        widget_ = reinterpret_cast<Window>(suil_instance_get_widget(ui_));
        // As hosts do: every control port's value once.
        for (int i = 2 * layout_.channels; i < layout_.control(); ++i)
            suil_instance_port_event(ui_, static_cast<uint32_t>(i), sizeof(float), 0, &controls_[i]);
        shownOutputs_[0] = controls_[layout_.latency()];
        shownOutputs_[1] = controls_[layout_.clip()];
        pump(20);
    }

    // The host's ui:scaleFactor for the next openUi, as a float (or, as
    // some hosts do, a double).
    void giveScaleFactor(double factor, bool asDouble = false) {
        factorFloat_ = static_cast<float>(factor);
        factorDouble_ = factor;
        options_.clear();
        options_.push_back({LV2_OPTIONS_INSTANCE, 0, uridMap().map(LV2_UI__scaleFactor),
                            asDouble ? static_cast<uint32_t>(sizeof(double)) : static_cast<uint32_t>(sizeof(float)),
                            uridMap().map(asDouble ? LV2_ATOM__Double : LV2_ATOM__Float),
                            asDouble ? static_cast<const void*>(&factorDouble_) : &factorFloat_});
        options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    }
    // A new factor through the UI's options interface; its status.
    uint32_t changeScaleFactor(float factor) {
        const auto* iface =
            static_cast<const LV2_Options_Interface*>(suil_instance_extension_data(ui_, LV2_OPTIONS__interface));
        if (iface == nullptr) return ~0u;
        factorFloat_ = factor;
        const LV2_Options_Option options[] = {
            {LV2_OPTIONS_INSTANCE, 0, uridMap().map(LV2_UI__scaleFactor), sizeof(float), uridMap().map(LV2_ATOM__Float),
             &factorFloat_},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        return iface->set(suil_instance_get_handle(ui_), options);
    }
    std::pair<int, int> widgetSize() {
        XWindowAttributes a;
        if (XGetWindowAttributes(display_, widget_, &a) == 0) return {0, 0};
        return {a.width, a.height};
    }
    Display* display() const { return display_; }
    Window parent() const { return parent_; }
    bool uiOpen() const { return ui_ != nullptr; }

    void closeUi() {
        if (ui_ == nullptr) return;
        suil_instance_free(ui_);
        suil_host_free(host_);
        ui_ = nullptr;
        host_ = nullptr;
        if (parent_ != 0) XDestroyWindow(display_, parent_);
        parent_ = 0;
        XSync(display_, False);
    }
    // The host's window goes before the UI's cleanup, as some hosts do it.
    void destroyParent() {
        XDestroyWindow(display_, parent_);
        XSync(display_, False);
        parent_ = 0;
    }

    // One audio block, then everything the UI should hear about it.
    void cycle(float level = 0.0f) {
        LV2_Atom_Sequence* in = control_.seq();
        in->atom.type = uridMap().map(LV2_ATOM__Sequence);
        in->body.unit = 0;
        in->body.pad = 0;
        in->atom.size = sizeof(LV2_Atom_Sequence_Body);
        for (const std::vector<std::uint8_t>& message : pending_) {
            auto* event = reinterpret_cast<LV2_Atom_Event*>(control_.bytes + sizeof(LV2_Atom) +
                                                            lv2_atom_pad_size(in->atom.size));
            event->time.frames = 0;
            std::memcpy(&event->body, message.data(), message.size());
            in->atom.size = lv2_atom_pad_size(in->atom.size) + sizeof(LV2_Atom_Event) - sizeof(LV2_Atom) +
                            static_cast<uint32_t>(message.size());
        }
        pending_.clear();
        notify_.seq()->atom.size = sizeof notify_.bytes - sizeof(LV2_Atom);
        notify_.seq()->atom.type = uridMap().map(LV2_ATOM__Chunk);
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < kBlock; ++f) in_[c][f] = f % 2 == 0 ? level : -level;
        lilv_instance_run(instance_, kBlock);
        if (ui_ == nullptr) return;
        const float outputs[2] = {controls_[layout_.latency()], controls_[layout_.clip()]};
        const int ports[2] = {layout_.latency(), layout_.clip()};
        for (int i = 0; i < 2; ++i)
            if (outputs[i] != shownOutputs_[i]) {
                shownOutputs_[i] = outputs[i];
                suil_instance_port_event(ui_, static_cast<uint32_t>(ports[i]), sizeof(float), 0, &outputs[i]);
            }
        LV2_ATOM_SEQUENCE_FOREACH(notify_.seq(), event) {
            suil_instance_port_event(ui_, static_cast<uint32_t>(layout_.notify()),
                                     sizeof(LV2_Atom) + event->body.size, uridMap().map(LV2_ATOM__eventTransfer),
                                     &event->body);
        }
    }

    void pump(int times, float level = 0.0f) {
        for (int i = 0; i < times; ++i) {
            cycle(level);
            if (idle_ != nullptr && ui_ != nullptr) idle_->idle(suil_instance_get_handle(ui_));
            usleep(1000);
        }
    }

    // Pumps until `done` holds; the bound only keeps a broken UI from hanging the test.
    template <class F>
    bool pumpUntil(F done, float level = 0.0f) {
        for (int i = 0; i < 2000; ++i) {
            if (done()) return true;
            pump(1, level);
        }
        return done();
    }

    // A change from the host's side (automation, a preset in the host's menu).
    void set(int port, float v) {
        controls_[static_cast<std::size_t>(port)] = v;
        suil_instance_port_event(ui_, static_cast<uint32_t>(port), sizeof v, 0, &v);
    }

    // The widget at whatever size it has now.
    std::vector<std::uint32_t> capture() {
        XSync(display_, False);
        const auto [w, h] = widgetSize();
        if (w <= 0 || h <= 0) return {};
        XImage* image = XGetImage(display_, widget_, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                                  ZPixmap);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
        if (image == nullptr) return {};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xffffffu;
        XDestroyImage(image);
        return pixels;
    }

    // Waits until the window shows `expected`, as the UI's drawing reaches the server.
    ::testing::AssertionResult shows(const std::vector<std::uint32_t>& expected) {
        if (pumpUntil([&] { return capture() == expected; })) return ::testing::AssertionSuccess();
        const std::vector<std::uint32_t> seen = capture();
        if (seen.size() != expected.size())
            return ::testing::AssertionFailure() << "a picture of " << seen.size() << " pixels, not " << expected.size();
        int count = 0, first = -1, last = -1;
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (seen[i] != expected[i]) {
                ++count;
                if (first < 0) first = static_cast<int>(i);
                last = static_cast<int>(i);
            }
        const int w = widgetSize().first;
        return ::testing::AssertionFailure() << count << " pixels differ, from (" << first % w << ", " << first / w
                                             << ") to (" << last % w << ", " << last / w << ")";
    }

    LilvState* saveState() {
        return lilv_state_new_from_instance(plugin_, instance_, &uridMap().feature, nullptr, nullptr, nullptr,
                                            nullptr, &UiHost::portValue, this, LV2_STATE_IS_POD, nullptr);
    }

    float control(int port) const { return controls_[static_cast<std::size_t>(port)]; }
    const PortLayout& layout() const { return layout_; }
    Window widget() const { return widget_; }
    std::pair<int, int> announced() const { return announced_; }
    // Every control port write of the UI, in order.
    std::vector<std::pair<uint32_t, float>> writes;
    int skinMessages = 0;

private:
    static void write(SuilController controller, uint32_t port, uint32_t size, uint32_t protocol,
                      const void* buffer) {
        auto& h = *static_cast<UiHost*>(controller);
        if (protocol == 0 && size == sizeof(float)) {
            float v;
            std::memcpy(&v, buffer, sizeof v);
            h.controls_[port] = v;
            h.writes.emplace_back(port, v);
        } else if (protocol == uridMap().map(LV2_ATOM__eventTransfer) &&
                   static_cast<int>(port) == h.layout_.control()) {
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            h.pending_.emplace_back(bytes, bytes + size);
            ++h.skinMessages;
        }
    }
    static const void* portValue(const char* symbol, void* data, uint32_t* size, uint32_t* type) {
        auto& h = *static_cast<UiHost*>(data);
        LilvNode* s = lilv_new_string(world(), symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(h.plugin_, s);
        lilv_node_free(s);
        const int i = static_cast<int>(lilv_port_get_index(h.plugin_, port));
        if (i < 2 * h.layout_.channels || i >= h.layout_.latency()) return nullptr;
        *size = sizeof(float);
        *type = uridMap().map(LV2_ATOM__Float);
        return &h.controls_[static_cast<std::size_t>(i)];
    }

    std::string uri_;
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    PortLayout layout_{2};
    LV2_Feature features_[1];
    std::vector<float> controls_;
    float in_[2][kBlock] = {};
    float out_[2][kBlock] = {};
    AtomBuffer control_, notify_;
    std::vector<std::vector<std::uint8_t>> pending_;
    float shownOutputs_[2] = {};

    Display* display_ = nullptr;
    Window parent_ = 0;
    Window widget_ = 0;
    SuilHost* host_ = nullptr;
    SuilInstance* ui_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;
    LV2UI_Resize resize_{};
    LV2_Feature uiFeatures_[5];
    std::vector<LV2_Options_Option> options_;
    float factorFloat_ = 1.0f;
    double factorDouble_ = 1.0;
    std::pair<int, int> announced_{0, 0};
};

std::vector<std::uint32_t> snapshot(const SnapshotSettings& s) {
    RgbImage image;
    std::string error;
    if (!renderPanelSnapshot(s, image, error)) ADD_FAILURE() << error;
    return image.pixels;
}

SnapshotSettings defaults(const std::string& skin = "sonivex1.bmp") {
    SnapshotSettings s;
    s.skinPath = kSkins + "/" + skin;
    return s;
}

void xdotool(const std::vector<std::string>& args) {
    const auto r = tooltest::run(SONIVEX_XDOTOOL, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Where a point of the panel is on the screen, for xdotool; the panel's
// window at (left, top).
std::vector<std::string> at(int x, int y, int left = kX, int top = kY) {
    return {"mousemove", std::to_string(left + x), std::to_string(top + y)};
}

void click(int x, int y, int button = 1, int left = kX) {
    auto args = at(x, y, left);
    args.insert(args.end(), {"click", std::to_string(button)});
    xdotool(args);
}

// The DLL's panel after the same press, drag and release: the slider's
// value and the window's pixels (a drag redraws the thumb alone, at the
// pointer's place).
std::pair<float, std::vector<std::uint32_t>> dragged(std::int32_t tag, Point from, Point to) {
    Engine engine;
    EngineSink sink(&engine);
    Panel panel(&sink, nullptr);
    int token = 0;
    auto* skin = new PortableSkinBitmap(kSkins + "/builtin.bmp");
    ContainerView* root = panel.build(skin, &token);
    PanelController& controller = panel.controller();
    controller.applyPreset(0.0f);
    panel.controls().presetButton->setValue(0.0f);
    controller.applyPreset(0.0f);
    root->loadSkin((kSkins + "/sonivex1.bmp").c_str(), 0);
    root->draw();
    panel.press(from);
    panel.move(to);
    panel.release(to);
    panel.tick();
    const int k = parameterForTag(tag);
    const float v = k >= 0 ? panel.controls().sliders[k]->value() : -1.0f;
    return {v, skin->windowPixels().pixels};
}

// The stereo width slider's place on the panel.
ViewRect stereoFrame() {
    Panel panel(nullptr, nullptr);
    int token = 0;
    panel.build(new PortableSkinBitmap(kSkins + "/builtin.bmp"), &token);
    return panel.controls().sliders[kParameterStereo]->frame();
}

// What the mono plug-in's panel shows: the stereo width slider, which it
// has no port for, greyed from the skin's own pixels.
std::vector<std::uint32_t> asMono(std::vector<std::uint32_t> pixels) {
    const ViewRect f = stereoFrame();
    for (int y = static_cast<int>(f.top); y <= static_cast<int>(f.bottom); ++y)
        for (int x = static_cast<int>(f.left); x <= static_cast<int>(f.right); ++x) {
            std::uint32_t& p = pixels[static_cast<std::size_t>(y) * kW + x];
            p = PortableSkinBitmap::greyed(p);
        }
    return pixels;
}

std::vector<std::uint32_t> upscaled(const std::vector<std::uint32_t>& pixels, int n) {
    return testing::upscaledPixels(pixels, kW, kH, n);
}

class Lv2Ui : public ::testing::Test {
protected:
    void SetUp() override {
        // The desktop's own scale is each test's to set.
        unsetenv("GDK_SCALE");
        // The user's skin folder lives in a scratch home of the test's own.
        home_ = fs::temp_directory_path() / ("sonivex-ui-home-" + std::to_string(getpid()));
        fs::create_directories(home_ / ".config/sonivex/skins");
        setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(home_); }
    fs::path home_;
};

TEST_F(Lv2Ui, ShowsThePanelAsTheSnapshotToolDrawsIt) {
    UiHost host(kStereoUri);
    host.openUi();
    EXPECT_TRUE(host.shows(snapshot(defaults())));
    EXPECT_EQ(host.announced(), std::make_pair(kW, kH));
    // Bring-up writes nothing: the host's values stand.
    EXPECT_TRUE(host.writes.empty());
}

TEST_F(Lv2Ui, ADragWritesTheSliderValueAndMovesTheThumb) {
    UiHost host(kStereoUri);
    host.openUi();
    ASSERT_TRUE(host.shows(snapshot(defaults())));
    const int bass = host.layout().parameter(kParameterBass);
    // The bass slider's track runs down x 141 to 153, y 22 to 102.
    auto args = at(147, 70);
    args.insert(args.end(), {"mousedown", "1", "mousemove", std::to_string(kX + 147),
                             std::to_string(kY + 40), "mouseup", "1"});
    xdotool(args);
    // Not a structured binding: clang 14 cannot capture one in the lambda below.
    const std::pair<float, std::vector<std::uint32_t>> drag = dragged(kTagBassSlider, {147, 70}, {147, 40});
    const float expected = drag.first;
    const std::vector<std::uint32_t>& pixels = drag.second;
    ASSERT_TRUE(host.pumpUntil([&] { return !host.writes.empty() && host.writes.back().second == expected; }));
    EXPECT_EQ(host.writes.back().first, static_cast<uint32_t>(bass));
    EXPECT_EQ(host.writes.back().second, expected);
    EXPECT_EQ(host.control(bass), expected);
    EXPECT_TRUE(host.shows(pixels));
}

TEST_F(Lv2Ui, AValueFromTheHostMovesTheThumb) {
    for (const std::string& uri : {kStereoUri, kMonoUri}) {
        UiHost host(uri);
        host.openUi();
        host.set(host.layout().parameter(kParameterExciter), 0.25f);
        SnapshotSettings s = defaults();
        s.sliders[kParameterExciter] = 0.25f;
        const auto look = [&uri](std::vector<std::uint32_t> p) { return uri == kMonoUri ? asMono(std::move(p)) : p; };
        EXPECT_TRUE(host.shows(look(snapshot(s)))) << uri;
        // A host's preset shows as that preset on the button.
        for (int k = 0; k < kParameterCount; ++k)
            if (host.layout().parameter(k) >= 0) host.set(host.layout().parameter(k), kPresets[3][k]);
        SnapshotSettings rock = defaults();
        rock.preset = 3;
        EXPECT_TRUE(host.shows(look(snapshot(rock)))) << uri;
        EXPECT_TRUE(host.writes.empty()) << uri;
    }
}

TEST_F(Lv2Ui, PresetButtonWritesThePresetsValues) {
    UiHost host(kStereoUri);
    host.openUi();
    ASSERT_TRUE(host.shows(snapshot(defaults())));
    // The preset button: x 7 to 132 at y 129 to 149.
    click(70, 139);
    const PortLayout& l = host.layout();
    ASSERT_TRUE(host.pumpUntil([&] { return host.writes.size() >= kParameterCount; }));
    for (int k = 0; k < kParameterCount; ++k) EXPECT_EQ(host.control(l.parameter(k)), kPresets[1][k]) << k;
    SnapshotSettings s = defaults();
    s.preset = 1;
    EXPECT_TRUE(host.shows(snapshot(s)));
}

TEST_F(Lv2Ui, BypassAndClipLightFollowTheirPorts) {
    UiHost host(kStereoUri);
    host.openUi();
    // The bypass button: x 7 to 87 at y 87 to 107.
    click(47, 97);
    ASSERT_TRUE(host.pumpUntil([&] { return host.control(host.layout().enabled()) == 0.0f; }));
    SnapshotSettings s = defaults();
    s.bypass = true;
    EXPECT_TRUE(host.shows(snapshot(s)));
    host.set(host.layout().enabled(), 1.0f);
    EXPECT_TRUE(host.shows(snapshot(defaults())));
    // Loud blocks light the plug-in's clip output, and the panel's light with it.
    ASSERT_TRUE(host.pumpUntil([&] { return host.control(host.layout().clip()) == 1.0f; }, 4.0f));
    SnapshotSettings lit = defaults();
    lit.clipLit = true;
    EXPECT_TRUE(host.shows(snapshot(lit)));
}

TEST_F(Lv2Ui, SkinChosenInTheMenuIsShownAndKeptInTheState) {
    // A malformed file among the user's skins, and a good one.
    std::ofstream(home_ / ".config/sonivex/skins/broken.bmp") << "BM not a bitmap";
    fs::copy_file(kSkins + "/soniamber.bmp", home_ / ".config/sonivex/skins/mine.bmp");
    LilvState* state = nullptr;
    {
        UiHost host(kStereoUri);
        host.openUi();
        ASSERT_TRUE(host.shows(snapshot(defaults())));
        // Menu rows of 18 pixels from the pointer: soniamber, soniice, sonivex1, then the user's
        // broken.bmp and mine.bmp.
        click(200, 60, 3);
        host.pump(5);
        xdotool({"mousemove", std::to_string(kX + 210), std::to_string(kY + 60 + 18 + 9), "click", "1"});
        EXPECT_TRUE(host.shows(snapshot(defaults("soniice.bmp"))));
        // The broken one keeps the current image and the session's skin.
        const int before = host.skinMessages;
        click(200, 60, 3);
        host.pump(5);
        xdotool({"mousemove", std::to_string(kX + 210), std::to_string(kY + 60 + 3 * 18 + 9), "click", "1"});
        host.pump(30);
        EXPECT_EQ(host.capture(), snapshot(defaults("soniice.bmp")));
        EXPECT_EQ(host.skinMessages, before);
        host.pump(5);
        state = host.saveState();
        ASSERT_NE(state, nullptr);
    }
    // A reopened session shows the skin.
    {
        UiHost host(kStereoUri, state);
        host.openUi();
        EXPECT_TRUE(host.shows(snapshot(defaults("soniice.bmp"))));
        // The logo button goes on to the next skin.
        click(66, 47);
        EXPECT_TRUE(host.shows(snapshot(defaults("sonivex1.bmp"))));
    }
    lilv_state_free(state);
}

// Bitmaps too small for the layout among the user's skins: the menu and the
// logo offer them like any other, and choosing one keeps the picture and
// the session's skin.
TEST_F(Lv2Ui, SkinFilesSmallerThanTheLayoutKeepThePictureAndTheSessionsSkin) {
    for (const sonivex::testing::SmallSkin& small : sonivex::testing::kSmallSkins)
        sonivex::testing::writeFile((home_ / ".config/sonivex/skins" / (std::string(small.name) + ".bmp")).string(),
                                    sonivex::testing::smallSkinBytes(small));
    UiHost host(kStereoUri);
    host.openUi();
    ASSERT_TRUE(host.shows(snapshot(defaults())));
    const int before = host.skinMessages;
    // The menu's fourth row, the first of the user's files after the bundle's three.
    click(200, 60, 3);
    host.pump(5);
    xdotool({"mousemove", std::to_string(kX + 210), std::to_string(kY + 60 + 3 * 18 + 9), "click", "1"});
    host.pump(30);
    EXPECT_EQ(host.capture(), snapshot(defaults()));
    // The logo steps from sonivex1.bmp over every one of them.
    for (const sonivex::testing::SmallSkin& small : sonivex::testing::kSmallSkins) {
        SCOPED_TRACE(small.name);
        click(66, 47);
        host.pump(30);
        EXPECT_EQ(host.capture(), snapshot(defaults()));
    }
    EXPECT_EQ(host.skinMessages, before);
    // And on round to the bundle's first skin, which is shown and kept.
    click(66, 47);
    EXPECT_TRUE(host.shows(snapshot(defaults("soniamber.bmp"))));
    EXPECT_TRUE(host.pumpUntil([&] { return host.skinMessages > before; }));
}

TEST_F(Lv2Ui, AboutButtonOpensTheAboutPicture) {
    RgbImage about;
    ASSERT_TRUE(loadBmpFile((kSkins + "/about.bmp").c_str(), about));
    // At 2x the box is twice as large, each of the picture's pixels a block.
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        UiHost host(kStereoUri);
        if (n > 1) host.giveScaleFactor(n);
        host.openUi();
        Display* d = XOpenDisplay(nullptr);
        auto topLevels = [&] {
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
            std::vector<Window> v(children, children + count);
            if (children != nullptr) XFree(children);
            return v;
        };
        const auto before = topLevels();
        // The about button: x 7 to 87 at y 66 to 86.
        click(47 * n, 76 * n);
        const int w = about.width * n, h = about.height * n;
        Window shown = 0;
        ASSERT_TRUE(host.pumpUntil([&] {
            for (Window win : topLevels()) {
                XWindowAttributes a;
                if (std::find(before.begin(), before.end(), win) == before.end() && XGetWindowAttributes(d, win, &a) &&
                    a.map_state == IsViewable && a.width == w && a.height == h)
                    shown = win;
            }
            return shown != 0;
        }));
        const bool same = host.pumpUntil([&] {
            XImage* image = XGetImage(d, shown, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                                      ZPixmap);
            if (image == nullptr) return false;
            bool ok = true;
            for (int y = 0; y < h && ok; ++y)
                for (int x = 0; x < w && ok; ++x) ok = (XGetPixel(image, x, y) & 0xffffffu) == about.at(x / n, y / n);
            XDestroyImage(image);
            return ok;
        });
        EXPECT_TRUE(same);
        XCloseDisplay(d);
    }
}

// Two plug-ins with their UIs open at once in one host process, side by
// side: a drag held in one panel, host values and a preset click in the
// other, each panel keeping its own values, capture and writes.
TEST_F(Lv2Ui, TwoUisAtOnceKeepTheirOwnValuesAndCapture) {
    constexpr int kLeftB = kX + kW + 100;
    UiHost a(kStereoUri), b(kStereoUri);
    a.openUi();
    b.openUi(kLeftB, kY);
    ASSERT_TRUE(a.shows(snapshot(defaults())));
    ASSERT_TRUE(b.shows(snapshot(defaults())));
    const int bass = a.layout().parameter(kParameterBass);

    // Press on a's bass slider and drag, the button still held.
    auto args = at(147, 70);
    args.insert(args.end(), {"mousedown", "1", "mousemove", std::to_string(kX + 147), std::to_string(kY + 40)});
    xdotool(args);
    const std::pair<float, std::vector<std::uint32_t>> drag = dragged(kTagBassSlider, {147, 70}, {147, 40});
    const float dragValue = drag.first;
    ASSERT_TRUE(a.pumpUntil([&] { return !a.writes.empty() && a.writes.back().second == dragValue; }));

    // A host value for each: a's hand wins, b is free and follows it.
    a.set(bass, 0.25f);
    b.set(bass, 0.25f);
    SnapshotSettings quarter = defaults();
    quarter.sliders[kParameterBass] = 0.25f;
    EXPECT_TRUE(b.shows(snapshot(quarter)));
    // While the pointer is held the preset button is not judged yet: a shows
    // the dragged thumb beside preset 0's image.
    std::vector<std::uint32_t> held = drag.second;
    const std::vector<std::uint32_t> preset0 = snapshot(defaults());
    for (int y = 129; y <= 149; ++y)
        for (int x = 7; x <= 132; ++x) held[static_cast<std::size_t>(y) * kW + x] = preset0[static_cast<std::size_t>(y) * kW + x];
    EXPECT_TRUE(a.shows(held));

    xdotool({"mouseup", "1"});
    a.pump(10);
    EXPECT_TRUE(a.shows(drag.second));

    // b's preset button; a hears nothing of it.
    const std::size_t aWrites = a.writes.size();
    click(70, 139, 1, kLeftB);
    ASSERT_TRUE(b.pumpUntil([&] { return b.writes.size() >= kParameterCount; }));
    SnapshotSettings hiphop = defaults();
    hiphop.preset = 1;
    EXPECT_TRUE(b.shows(snapshot(hiphop)));
    for (int k = 0; k < kParameterCount; ++k) EXPECT_EQ(b.control(b.layout().parameter(k)), kPresets[1][k]) << k;
    a.pump(10);
    EXPECT_EQ(a.writes.size(), aWrites);
    for (const auto& [port, v] : a.writes) EXPECT_EQ(port, static_cast<uint32_t>(bass));
    EXPECT_TRUE(a.shows(drag.second));

    // Closing one leaves the other working.
    a.closeUi();
    click(47, 97, 1, kLeftB);  // b's bypass button
    ASSERT_TRUE(b.pumpUntil([&] { return b.control(b.layout().enabled()) == 0.0f; }));
    SnapshotSettings bypassed = hiphop;
    bypassed.bypass = true;
    EXPECT_TRUE(b.shows(snapshot(bypassed)));
}

// All X resources of every client, and the clients themselves.
std::pair<int, long> xResources(Display* d) {
    int clients = 0;
    XResClient* list = nullptr;
    XResQueryClients(d, &clients, &list);
    long total = 0;
    for (int i = 0; i < clients; ++i) {
        int types = 0;
        XResType* counts = nullptr;
        XResQueryClientResources(d, list[i].resource_base, &types, &counts);
        for (int t = 0; t < types; ++t) total += counts[t].count;
        XFree(counts);
    }
    XFree(list);
    return {clients, total};
}

TEST_F(Lv2Ui, OpeningAndClosingFiftyTimesLeaksNothing) {
    UiHost host(kStereoUri);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    auto cycleOnce = [&] {
        host.openUi();
        click(47, 76);  // the about window too
        host.pump(5);
        host.closeUi();
    };
    for (int i = 0; i < 3; ++i) cycleOnce();
    const auto resources = xResources(d);
    const std::size_t memory = mallinfo2().uordblks;
    for (int i = 0; i < 50; ++i) cycleOnce();
    EXPECT_EQ(xResources(d), resources);
    // A leaked panel would be a 300 x 156 picture or more each time.
    EXPECT_LT(mallinfo2().uordblks, memory + 16384);
    XCloseDisplay(d);
}

// ---------------------------------------------------------------------------
// The panel's size

struct FactorCase {
    const char* name;
    double factor;
    bool asDouble;
    int scale;
};
const FactorCase kFactors[] = {
    {"One", 1.0, false, 1},        {"Two", 2.0, false, 2},       {"OneAndAHalfRoundsUp", 1.5, false, 2},
    {"ThreeAsADouble", 3.0, true, 3}, {"TwoPointFourAsADouble", 2.4, true, 2}, {"Zero", 0.0, false, 1},
    {"NotANumber", NAN, false, 1}, {"Huge", 1e9, false, 1},
};

class Lv2UiScaleFactor : public Lv2Ui, public ::testing::WithParamInterface<FactorCase> {};

TEST_P(Lv2UiScaleFactor, TheHostsFactorSizesThePanel) {
    const FactorCase& c = GetParam();
    UiHost host(kStereoUri);
    host.giveScaleFactor(c.factor, c.asDouble);
    host.openUi();
    EXPECT_EQ(host.widgetSize(), std::make_pair(kW * c.scale, kH * c.scale));
    EXPECT_EQ(host.announced(), std::make_pair(kW * c.scale, kH * c.scale));
    EXPECT_TRUE(host.shows(upscaled(snapshot(defaults()), c.scale)));
    EXPECT_TRUE(host.writes.empty());
}

INSTANTIATE_TEST_SUITE_P(Factors, Lv2UiScaleFactor, ::testing::ValuesIn(kFactors),
                         [](const ::testing::TestParamInfo<FactorCase>& info) { return std::string(info.param.name); });

// Puts X resources on the server, as xrdb does, for the connections opened after.
class ServerResources {
public:
    explicit ServerResources(const char* text) : display_(XOpenDisplay(nullptr)) {
        atom_ = XInternAtom(display_, "RESOURCE_MANAGER", False);
        XChangeProperty(display_, DefaultRootWindow(display_), atom_, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
        XSync(display_, False);
    }
    ~ServerResources() {
        XDeleteProperty(display_, DefaultRootWindow(display_), atom_);
        XCloseDisplay(display_);
    }

private:
    Display* display_;
    Atom atom_;
};

TEST_F(Lv2Ui, WithoutAFactorThePanelFollowsTheDesktopAndLaterFactorsResizeIt) {
    {
        const ServerResources dpi("Xft.antialias:\t1\nXft.dpi:\t192\n");
        UiHost host(kStereoUri);
        host.openUi();
        EXPECT_EQ(host.widgetSize(), std::make_pair(2 * kW, 2 * kH));
        EXPECT_TRUE(host.shows(upscaled(snapshot(defaults()), 2)));
        // The host's factor, when it comes, wins over the desktop's.
        EXPECT_EQ(host.changeScaleFactor(1.0f), 0u);
        EXPECT_EQ(host.widgetSize(), std::make_pair(kW, kH));
        EXPECT_EQ(host.announced(), std::make_pair(kW, kH));
        EXPECT_TRUE(host.shows(snapshot(defaults())));
        EXPECT_EQ(host.changeScaleFactor(3.0f), 0u);
        EXPECT_EQ(host.announced(), std::make_pair(3 * kW, 3 * kH));
        EXPECT_TRUE(host.shows(upscaled(snapshot(defaults()), 3)));
    }
    setenv("GDK_SCALE", "3", 1);
    UiHost host(kStereoUri);
    host.openUi();
    EXPECT_EQ(host.widgetSize(), std::make_pair(3 * kW, 3 * kH));
    EXPECT_TRUE(host.shows(upscaled(snapshot(defaults()), 3)));
    unsetenv("GDK_SCALE");
}

TEST_F(Lv2Ui, ADragAtTwoAndThreeTimesWritesWhatItWritesAtOneTimes) {
    const std::pair<float, std::vector<std::uint32_t>> drag = dragged(kTagBassSlider, {147, 70}, {147, 40});
    const int bass = PortLayout{2}.parameter(kParameterBass);
    for (int n : {2, 3}) {
        SCOPED_TRACE(n);
        UiHost host(kStereoUri);
        host.giveScaleFactor(n);
        host.openUi();
        ASSERT_TRUE(host.shows(upscaled(snapshot(defaults()), n)));
        // Anywhere in the panel pixel's block: its last row and column here.
        const int last = n - 1;
        auto args = at(147 * n + last, 70 * n + last);
        args.insert(args.end(), {"mousedown", "1", "mousemove", std::to_string(kX + 147 * n + last),
                                 std::to_string(kY + 40 * n + last), "mouseup", "1"});
        xdotool(args);
        const float expected = drag.first;
        ASSERT_TRUE(host.pumpUntil([&] { return !host.writes.empty() && host.writes.back().second == expected; }));
        EXPECT_EQ(host.writes.back().first, static_cast<uint32_t>(bass));
        EXPECT_EQ(host.control(bass), expected);
        EXPECT_TRUE(host.shows(upscaled(drag.second, n)));
    }
}

// The windows at the top of the screen's tree that appeared since `before`
// and are shown.
std::vector<Window> newTopLevels(Display* d, const std::vector<Window>& before) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
    std::vector<Window> shown;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (std::find(before.begin(), before.end(), children[i]) == before.end() &&
            XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
            shown.push_back(children[i]);
    }
    if (children != nullptr) XFree(children);
    return shown;
}

std::vector<Window> topLevels(Display* d) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
    std::vector<Window> v(children, children + n);
    if (children != nullptr) XFree(children);
    return v;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
Geometry geometryOf(Display* d, Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    return {a.x, a.y, a.width, a.height};
}

// Opens the right-click menu at panel point (x, y); its window's place.
Geometry openMenu(UiHost& host, int x, int y, const std::vector<Window>& before, Window* menu = nullptr) {
    click(x, y, 3);
    Geometry g;
    host.pumpUntil([&] {
        const std::vector<Window> shown = newTopLevels(host.display(), before);
        if (shown.empty()) return false;
        g = geometryOf(host.display(), shown.back());
        if (menu != nullptr) *menu = shown.back();
        return true;
    });
    return g;
}

// Rests the pointer on a menu's row at screen point (x, y) and waits for the
// submenu the row opens; false when none shows.
bool openSubmenu(UiHost& host, int x, int y, const std::vector<Window>& before, Geometry& submenu) {
    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    return host.pumpUntil([&] {
        const std::vector<Window> shown = newTopLevels(host.display(), before);
        if (shown.size() < 2) return false;
        submenu = geometryOf(host.display(), shown.back());
        return true;
    });
}

void clickOnScreen(int x, int y) { xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }

TEST_F(Lv2Ui, TheSizeSubmenuOverridesTheFactorAndIsKeptInTheState) {
    LilvState* state = nullptr;
    {
        UiHost host(kStereoUri);
        host.giveScaleFactor(2.0);
        host.openUi();
        ASSERT_TRUE(host.shows(upscaled(snapshot(defaults()), 2)));
        const std::vector<Window> before = topLevels(host.display());
        // Rows of 36 pixels at 2x: the three bundle skins, then Size.
        const Geometry menu = openMenu(host, 400, 100, before);
        ASSERT_EQ(menu.height, 4 * 2 * 18);
        Geometry sizes;
        ASSERT_TRUE(openSubmenu(host, menu.x + 40, menu.y + 3 * 36 + 18, before, sizes));
        EXPECT_EQ(sizes.height, 4 * 36);
        // 1x, 2x, 3x, Follow the screen: 3x.
        clickOnScreen(sizes.x + 40, sizes.y + 2 * 36 + 18);
        ASSERT_TRUE(host.pumpUntil([&] { return host.widgetSize() == std::make_pair(3 * kW, 3 * kH); }));
        EXPECT_EQ(host.announced(), std::make_pair(3 * kW, 3 * kH));
        EXPECT_TRUE(host.shows(upscaled(snapshot(defaults()), 3)));
        host.pump(5);
        state = host.saveState();
        ASSERT_NE(state, nullptr);
    }
    {
        // The session's size, over the host's factor.
        UiHost host(kStereoUri, state);
        host.giveScaleFactor(2.0);
        host.openUi();
        ASSERT_TRUE(host.pumpUntil([&] { return host.widgetSize() == std::make_pair(3 * kW, 3 * kH); }));
        EXPECT_TRUE(host.shows(upscaled(snapshot(defaults()), 3)));
        // Follow the screen again: the host's factor.
        const std::vector<Window> before = topLevels(host.display());
        const Geometry menu = openMenu(host, 200, 100, before);
        ASSERT_EQ(menu.height, 4 * 3 * 18);
        Geometry sizes;
        ASSERT_TRUE(openSubmenu(host, menu.x + 40, menu.y + 3 * 54 + 27, before, sizes));
        clickOnScreen(sizes.x + 40, sizes.y + 3 * 54 + 27);
        ASSERT_TRUE(host.pumpUntil([&] { return host.widgetSize() == std::make_pair(2 * kW, 2 * kH); }));
        EXPECT_TRUE(host.shows(upscaled(snapshot(defaults()), 2)));
        host.pump(5);
        LilvState* following = host.saveState();
        ASSERT_NE(following, nullptr);
        // A panel that follows the screen leaves the state as it was before sizes.
        EXPECT_EQ(lilv_state_get_num_properties(following), 0u);
        lilv_state_free(following);
    }
    lilv_state_free(state);
}

TEST_F(Lv2Ui, TheMonoPanelShowsTheStereoSliderGreyedAndIgnoresIt) {
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        UiHost host(kMonoUri);
        host.giveScaleFactor(n);
        host.openUi();
        const std::vector<std::uint32_t> shown = upscaled(asMono(snapshot(defaults())), n);
        ASSERT_TRUE(host.shows(shown));
        // A drag on its track: nothing is written, nothing moves.
        auto args = at(233 * n, 60 * n);
        args.insert(args.end(),
                    {"mousedown", "1", "mousemove", std::to_string(kX + 233 * n), std::to_string(kY + 40 * n), "mouseup", "1"});
        xdotool(args);
        host.pump(30);
        EXPECT_TRUE(host.writes.empty());
        EXPECT_EQ(host.capture(), shown);
        // The other sliders work as in the stereo plug-in.
        click(147 * n, 40 * n);
        ASSERT_TRUE(host.pumpUntil([&] { return !host.writes.empty(); }));
        EXPECT_EQ(host.writes.back().first, static_cast<uint32_t>(host.layout().parameter(kParameterBass)));
    }
}

// ---------------------------------------------------------------------------
// The host's process survives whatever happens to the UI's X connection

// A host whose own handlers end the process, as GTK's do: a UI that let
// them see its connection's troubles would end the test.
class HostHandlers {
public:
    HostHandlers() {
        error_ = XSetErrorHandler([](Display*, XErrorEvent*) -> int { _exit(71); });
        io_ = XSetIOErrorHandler([](Display*) -> int { _exit(72); });
    }
    ~HostHandlers() {
        XSetErrorHandler(error_);
        XSetIOErrorHandler(io_);
    }

private:
    XErrorHandler error_;
    XIOErrorHandler io_;
};

TEST_F(Lv2Ui, KillingTheUisConnectionLeavesTheHostRunning) {
    const HostHandlers handlers;
    UiHost host(kStereoUri);
    host.openUi();
    ASSERT_TRUE(host.shows(snapshot(defaults())));
    xdotool({"windowkill", std::to_string(host.widget())});
    host.pump(30);
    host.set(host.layout().parameter(kParameterBass), 0.25f);
    host.pump(5);
    host.closeUi();
    // The host goes on: its plug-in runs, and a new panel opens and works.
    host.pump(5);
    host.openUi();
    SnapshotSettings quarter = defaults();
    quarter.sliders[kParameterBass] = 0.25f;
    ASSERT_TRUE(host.shows(snapshot(quarter)));
    click(70, 139);
    ASSERT_TRUE(host.pumpUntil([&] { return host.writes.size() >= kParameterCount; }));
}

TEST_F(Lv2Ui, AParentDestroyedBeforeCleanupEndsNothing) {
    const HostHandlers handlers;
    for (bool idleBetween : {false, true}) {
        SCOPED_TRACE(idleBetween);
        UiHost host(kStereoUri);
        host.openUi();
        ASSERT_TRUE(host.shows(snapshot(defaults())));
        // The about box and the menu are open too, on the root window.
        click(47, 76);
        host.pump(5);
        host.destroyParent();
        if (idleBetween) host.pump(20);
        host.closeUi();
        host.openUi();
        EXPECT_TRUE(host.shows(snapshot(defaults())));
    }
}

struct ManySkins {
    const char* name;
    int files;
    bool goodListed;  // the one good file sorts after the others
};
const ManySkins kManySkins[] = {{"NineHundred", 900, true}, {"TwelveHundred", 1200, false}, {"AllThatFit", 32765, false}};

class Lv2UiManySkins : public Lv2Ui, public ::testing::WithParamInterface<ManySkins> {};

TEST_P(Lv2UiManySkins, TheMenuFitsTheScreenAPageAtATime) {
    const ManySkins& c = GetParam();
    const fs::path folder = home_ / ".config/sonivex/skins";
    for (int i = 0; i < c.files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "a%05d.bmp", i);
        std::ofstream(folder / name);
    }
    fs::copy_file(kSkins + "/soniice.bmp", folder / "b-good.bmp");
    const HostHandlers handlers;
    UiHost host(kStereoUri);
    host.openUi();
    ASSERT_TRUE(host.shows(snapshot(defaults())));
    Display* d = host.display();
    const int screenHeight = DisplayHeight(d, DefaultScreen(d));
    const int perPage = x11::skinRowsPerPage(screenHeight, 1);
    const std::vector<Window> before = topLevels(d);
    const Geometry menu = openMenu(host, 200, 60, before);
    EXPECT_GE(menu.y, 0);
    EXPECT_LE(menu.y + menu.height, screenHeight);
    // A page of skins, the next-page row, what is not listed, Size.
    const int listed = std::min<int>(3 + c.files + 1, static_cast<int>(x11::kMaxListedSkins));
    const int rows = perPage + 1 + (listed < 3 + c.files + 1 ? 1 : 0) + 1;
    EXPECT_EQ(menu.height, rows * 18);
    if (!c.goodListed) return;

    // The good file is the last one: turn the pages to it and choose it.
    const int index = 3 + c.files;
    const int page = index / perPage;
    Geometry g = menu;
    for (int p = 0; p < page; ++p) {
        // The next-page row follows the page's skins (after the previous-page row from page 1 on).
        const int next = (p == 0 ? 0 : 1) + perPage;
        clickOnScreen(g.x + 40, g.y + next * 18 + 9);
        host.pump(3);
        Window shown = newTopLevels(d, before).back();
        g = geometryOf(d, shown);
        ASSERT_LE(g.y + g.height, screenHeight);
    }
    const int row = 1 + index % perPage;
    clickOnScreen(g.x + 40, g.y + row * 18 + 9);
    EXPECT_TRUE(host.shows(snapshot(defaults("soniice.bmp"))));
}

INSTANTIATE_TEST_SUITE_P(Counts, Lv2UiManySkins, ::testing::ValuesIn(kManySkins),
                         [](const ::testing::TestParamInfo<ManySkins>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonivex::lv2test
