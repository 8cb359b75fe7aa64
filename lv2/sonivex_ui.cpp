// The panel as an LV2 X11 UI: the DLL's views, controls and controller on
// the portable skin backend, its pixel buffer put on a plain Xlib window
// inside the host's. The sound runs in the plug-in, so the controller's
// settings leave through the host's port writes, and what the host tells the
// UI (automation, presets, the clip light, the saved skin) moves the controls.
//
// Threads: every function here runs on the host's UI thread. Each UI owns
// its Panel, so any number of panels can be open in one host.
#include <dirent.h>
#include <fnmatch.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/parameters.h"
#include "engine/presets.h"
#include "gui/bmp_decode.h"
#include "gui/skin_bitmap_portable.h"
#include "lv2/ports.h"
#include "panel/panel.h"

// Xlib last: its macros (Bool, None, Status) would rename parts of the others.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace sonivex::lv2 {
namespace {

constexpr int kWidth = PortableSkinBitmap::kWindowWidth;
constexpr int kHeight = PortableSkinBitmap::kWindowHeight;
// The skin menu's rows; the tests click into it by these numbers.
constexpr int kMenuItemHeight = 18;
constexpr int kMenuWidth = 180;
constexpr char kDefaultSkinName[] = "sonivex1.bmp";

struct SkinFile {
    std::string path;
    std::string label;
};

// The files in `folder` whose names match `pattern`, by name.
void listSkins(const std::string& folder, const char* pattern, const char* mark, std::vector<SkinFile>& out) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (fnmatch(pattern, entry->d_name, 0) == 0) names.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) out.push_back({folder + "/" + name, name + mark});
}

// A pixel buffer on a window through an XImage of the window's visual.
class Picture {
public:
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { release(); }

    bool create(Display* display, Visual* visual, int depth, int width, int height) {
        release();
        image_ = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                              static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (image_ == nullptr) return false;
        image_->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image_->bytes_per_line), height));
        if (image_->data == nullptr) {
            release();
            return false;
        }
        return true;
    }

    // 0x00RRGGBB pixels, rows top to bottom, of the picture's size.
    void fill(const std::vector<std::uint32_t>& pixels) {
        if (image_ == nullptr) return;
        const int w = image_->width, h = image_->height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = pixels[static_cast<std::size_t>(y) * w + x];
                XPutPixel(image_, x, y, visualPixel(p));
            }
    }

    void put(Display* display, Window window, GC gc) {
        if (image_ != nullptr)
            XPutImage(display, window, gc, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
                      static_cast<unsigned>(image_->height));
    }

    void release() {
        if (image_ != nullptr) XDestroyImage(image_);  // frees the data too
        image_ = nullptr;
    }

private:
    static unsigned long channel(std::uint32_t value8, unsigned long mask) {
        if (mask == 0) return 0;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) ++shift;
        int bits = 0;
        while (((mask >> (shift + bits)) & 1u) != 0) ++bits;
        const unsigned long v = bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits);
        return (v << shift) & mask;
    }
    unsigned long visualPixel(std::uint32_t p) const {
        unsigned long v = channel((p >> 16) & 0xffu, image_->red_mask) |
                          channel((p >> 8) & 0xffu, image_->green_mask) | channel(p & 0xffu, image_->blue_mask);
        // A 32-bit visual carries alpha in the remaining bits: opaque.
        if (image_->depth == 32) v |= ~(image_->red_mask | image_->green_mask | image_->blue_mask) & 0xffffffffu;
        return v;
    }

    XImage* image_ = nullptr;
};

struct Uris {
    LV2_URID atomPath, atomUrid, atomObject, eventTransfer, patchSet, patchGet, patchProperty, patchValue,
        skin;
};

class PanelUi final : public PanelShell, public ParameterSink {
public:
    PanelUi(const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
            LV2UI_Controller controller, const LV2_Feature* const* features);
    ~PanelUi() override;

    bool ready() const { return window_ != 0 && panel_.built(); }
    Window window() const { return window_; }

    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    int idle();

    // ParameterSink: the controller's settings become port writes.
    void setParameter(int index, float v) override;
    void setBypass(bool bypassed) override;

    // PanelShell: the skin files of the bundle and the user, the about picture.
    void showAboutBox(WindowHandle owner) override;
    void saveCurrentDirectory() override {}
    void restoreCurrentDirectory() override {}
    int countSkinFiles() override;
    const char* selectSkinFile(int n) override;

private:
    bool openWindow(Window parent);
    void bringUpPanel();
    void handle(const XEvent& event);
    void handleMenu(const XEvent& event);
    void handleAbout(const XEvent& event);
    void showPixels(bool always);
    void syncPresetIndicator();
    void chooseSkin(const std::string& path);
    void sendSkin();
    void requestSkin();
    void openMenu(int rootX, int rootY);
    void drawMenu();
    void closeMenu();
    void closeAbout();
    void writeMessage(LV2_URID type, bool withSkin);

    std::string bundle_;
    PortLayout layout_{2};
    LV2UI_Write_Function write_ = nullptr;
    LV2UI_Controller controller_ = nullptr;
    const LV2_URID_Map* map_ = nullptr;
    Uris uris_{};
    const LV2UI_Resize* resize_ = nullptr;

    Display* display_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    Picture picture_;
    std::vector<std::uint32_t> shown_;

    Panel panel_{this, this};
    PortableSkinBitmap* skin_ = nullptr;
    // Bring-up and the host's own values are not echoed back as writes.
    bool quiet_ = true;

    std::vector<SkinFile> skins_;
    std::string selected_;
    bool skinChosen_ = false;
    std::string skinPath_;

    Window menu_ = 0;
    XFontStruct* font_ = nullptr;
    int menuHighlight_ = -1;

    Window about_ = 0;
    Picture aboutPicture_;
    Atom deleteWindow_ = 0;
};

PanelUi::PanelUi(const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
                 LV2UI_Controller controller, const LV2_Feature* const* features)
    : bundle_(bundlePath != nullptr ? bundlePath : ""), write_(write), controller_(controller) {
    while (!bundle_.empty() && bundle_.back() == '/') bundle_.pop_back();
    const char* fragment = pluginUri != nullptr ? std::strchr(pluginUri, '#') : nullptr;
    for (const Variant& v : kVariants)
        if (fragment != nullptr && std::strcmp(fragment + 1, v.fragment) == 0) layout_ = PortLayout{v.channels};

    Window parent = 0;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        const char* uri = features[i]->URI;
        if (std::strcmp(uri, LV2_URID__map) == 0) map_ = static_cast<const LV2_URID_Map*>(features[i]->data);
        if (std::strcmp(uri, LV2_UI__parent) == 0)
            parent = static_cast<Window>(reinterpret_cast<std::uintptr_t>(features[i]->data));
        if (std::strcmp(uri, LV2_UI__resize) == 0) resize_ = static_cast<const LV2UI_Resize*>(features[i]->data);
    }
    if (map_ != nullptr) {
        auto m = [this](const char* uri) { return map_->map(map_->handle, uri); };
        uris_ = {m(LV2_ATOM__Path),  m(LV2_ATOM__URID),     m(LV2_ATOM__Object),   m(LV2_ATOM__eventTransfer),
                 m(LV2_PATCH__Set), m(LV2_PATCH__Get),     m(LV2_PATCH__property), m(LV2_PATCH__value),
                 m(kSkinPropertyUri)};
    }
    if (!openWindow(parent)) return;
    bringUpPanel();
    quiet_ = false;
    if (resize_ != nullptr) resize_->ui_resize(resize_->handle, kWidth, kHeight);
    // The skin kept in the session comes back as the plug-in's answer.
    requestSkin();
}

PanelUi::~PanelUi() {
    closeMenu();
    closeAbout();
    panel_.destroy();
    if (display_ != nullptr) {
        if (font_ != nullptr) XFreeFont(display_, font_);
        if (gc_ != nullptr) XFreeGC(display_, gc_);
        if (window_ != 0) XDestroyWindow(display_, window_);
        // The images are client memory only and go with the object.
        XCloseDisplay(display_);
    }
}

bool PanelUi::openWindow(Window parent) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return false;
    if (parent == 0) parent = DefaultRootWindow(display_);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, parent, &attributes) == 0) return false;
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    XSetWindowAttributes set{};
    set.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
    set.border_pixel = 0;
    set.background_pixmap = None;
    set.colormap = attributes.colormap;
    window_ = XCreateWindow(display_, parent, 0, 0, kWidth, kHeight, 0, depth_, InputOutput, visual_,
                            CWEventMask | CWBorderPixel | CWBackPixmap | CWColormap, &set);
    if (window_ == 0) return false;
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = kWidth;
    hints.min_height = hints.max_height = kHeight;
    XSetWMNormalHints(display_, window_, &hints);
    XStoreName(display_, window_, "Sonivex");
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    if (!picture_.create(display_, visual_, depth_, kWidth, kHeight)) return false;
    XMapWindow(display_, window_);
    return true;
}

void PanelUi::bringUpPanel() {
    const std::string skins = bundle_ + "/" + kBundleSkinFolder;
    skin_ = new PortableSkinBitmap(skins + "/builtin.bmp");
    ContainerView* root = panel_.build(skin_, reinterpret_cast<WindowHandle>(static_cast<std::uintptr_t>(window_)));
    // As the DLL starts with nothing stored: the first preset, which the
    // host's first port values then confirm or change.
    PanelController& controller = panel_.controller();
    controller.applyPreset(0.0f);
    panel_.controls().presetButton->setValue(0.0f);
    controller.applyPreset(0.0f);
    controller.dirty = true;
    controller.refreshPresetIndicator();
    skinPath_ = skins + "/" + kDefaultSkinName;
    countSkinFiles();
    for (std::size_t i = 0; i < skins_.size(); ++i)
        if (skins_[i].path == skinPath_) controller.skinIndex = static_cast<std::int32_t>(i + 1);
    root->loadSkin(skinPath_.c_str(), 0);
    root->draw();
    showPixels(true);
}

void PanelUi::showPixels(bool always) {
    if (skin_ == nullptr) return;
    const std::vector<std::uint32_t>& now = skin_->windowPixels().pixels;
    if (!always && now == shown_) return;
    shown_ = now;
    picture_.fill(shown_);
    picture_.put(display_, window_, gc_);
    XFlush(display_);
}

void PanelUi::setParameter(int index, float v) {
    const int port = layout_.parameter(index);
    if (quiet_ || port < 0 || write_ == nullptr) return;
    write_(controller_, static_cast<uint32_t>(port), sizeof v, 0, &v);
}

void PanelUi::setBypass(bool bypassed) {
    const float enabled = bypassed ? 0.0f : 1.0f;
    if (quiet_ || write_ == nullptr) return;
    write_(controller_, static_cast<uint32_t>(layout_.enabled()), sizeof enabled, 0, &enabled);
}

// A patch message to the plug-in's control port.
void PanelUi::writeMessage(LV2_URID type, bool withSkin) {
    if (map_ == nullptr || write_ == nullptr) return;
    alignas(8) std::uint8_t buffer[2 * kSkinPathCapacity + 128];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, const_cast<LV2_URID_Map*>(map_));
    lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
    LV2_Atom_Forge_Frame frame;
    auto* message = reinterpret_cast<LV2_Atom*>(lv2_atom_forge_object(&forge, &frame, 0, type));
    if (message == nullptr) return;
    lv2_atom_forge_key(&forge, uris_.patchProperty);
    lv2_atom_forge_urid(&forge, uris_.skin);
    if (withSkin) {
        lv2_atom_forge_key(&forge, uris_.patchValue);
        lv2_atom_forge_path(&forge, skinPath_.c_str(), static_cast<uint32_t>(skinPath_.size()));
    }
    lv2_atom_forge_pop(&forge, &frame);
    write_(controller_, static_cast<uint32_t>(layout_.control()), lv2_atom_total_size(message), uris_.eventTransfer,
           message);
}

void PanelUi::sendSkin() { writeMessage(uris_.patchSet, true); }
void PanelUi::requestSkin() { writeMessage(uris_.patchGet, false); }

int PanelUi::countSkinFiles() {
    skins_.clear();
    listSkins(bundle_ + "/" + kBundleSkinFolder, "soni*.bmp", "", skins_);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        listSkins(std::string(home) + "/" + kUserSkinFolder, "*.bmp", " (own)", skins_);
    return static_cast<int>(skins_.size());
}

const char* PanelUi::selectSkinFile(int n) {
    if (n < 1 || n > static_cast<int>(skins_.size())) return nullptr;
    // Only a file that decodes becomes the skin, on screen and in the
    // session: anything else keeps the current one.
    RgbImage check;
    const std::string& path = skins_[static_cast<std::size_t>(n - 1)].path;
    if (!SkinBitmap::acceptablePath(path.c_str()) || !loadBmpFile(path.c_str(), check)) return nullptr;
    selected_ = path;
    skinChosen_ = true;
    return selected_.c_str();
}

// A skin from the menu or from the host's state.
void PanelUi::chooseSkin(const std::string& path) {
    RgbImage check;
    if (!SkinBitmap::acceptablePath(path.c_str()) || !loadBmpFile(path.c_str(), check)) return;
    skinPath_ = path;
    countSkinFiles();
    for (std::size_t i = 0; i < skins_.size(); ++i)
        if (skins_[i].path == path) panel_.controller().skinIndex = static_cast<std::int32_t>(i + 1);
    panel_.root()->loadSkin(skinPath_.c_str(), 0);
}

void PanelUi::syncPresetIndicator() {
    // A host's preset (or values that happen to equal one) shows as that
    // preset; anything else as the modified image against the last one.
    const PanelControls& controls = panel_.controls();
    PanelController& controller = panel_.controller();
    for (int i = 0; i < kPresetCount; ++i) {
        bool same = true;
        for (int k = 0; k < kParameterCount && same; ++k)
            if (layout_.parameter(k) >= 0) same = controls.sliders[k]->value() == controller.presets[i][k];
        if (same) {
            // A slider without a port (the mono plug-in's stereo width) goes
            // along, so that the panel agrees with itself about the preset.
            for (int k = 0; k < kParameterCount; ++k)
                if (layout_.parameter(k) < 0 && controls.sliders[k]->value() != controller.presets[i][k]) {
                    controls.sliders[k]->setValue(controller.presets[i][k]);
                    controls.sliders[k]->refresh();
                }
            controller.presetIndex = i;
            controls.presetButton->setValue(static_cast<float>(i));
            return;
        }
    }
    controller.dirty = true;
    controller.refreshPresetIndicator();
}

void PanelUi::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (!ready() || buffer == nullptr) return;
    const PanelControls& controls = panel_.controls();
    if (format == 0 && size == sizeof(float)) {
        float v;
        std::memcpy(&v, buffer, sizeof v);
        if (v != v) return;
        const int p = static_cast<int>(port);
        for (int k = 0; k < kParameterCount; ++k) {
            if (layout_.parameter(k) != p) continue;
            Slider* slider = controls.sliders[k];
            // The hand on the thumb wins over the host's echo of older values.
            if (panel_.root()->trackedChild() == slider && panel_.captured()) return;
            const float value = kParameters[k].clamp(v);
            if (slider->value() == value) return;
            slider->setValue(value);
            slider->refresh();
            syncPresetIndicator();
        }
        if (p == layout_.enabled()) {
            const float bypass = v > 0.5f ? 0.0f : 1.0f;
            if (controls.bypassButton->value() != bypass) controls.bypassButton->setValue(bypass);
        }
        if (p == layout_.clip()) {
            const float lit = v > 0.5f ? 1.0f : 0.0f;
            if (controls.clipButton->value() != lit) controls.clipButton->setValue(lit);
        }
    } else if (map_ != nullptr && format == uris_.eventTransfer && static_cast<int>(port) == layout_.notify() &&
               size >= sizeof(LV2_Atom_Object)) {
        const auto* object = static_cast<const LV2_Atom_Object*>(buffer);
        if (object->atom.type != uris_.atomObject || object->body.otype != uris_.patchSet ||
            sizeof(LV2_Atom) + object->atom.size > size)
            return;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(object, uris_.patchProperty, &property, uris_.patchValue, &value, 0);
        if (property == nullptr || property->type != uris_.atomUrid ||
            reinterpret_cast<const LV2_Atom_URID*>(property)->body != uris_.skin || value == nullptr ||
            value->type != uris_.atomPath)
            return;
        const char* text = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
        std::string path(text, strnlen(text, value->size));
        // Nothing kept: the default skin.
        if (path.empty()) path = bundle_ + "/" + kBundleSkinFolder + "/" + kDefaultSkinName;
        if (path != skinPath_) chooseSkin(path);
    }
    showPixels(false);
}

int PanelUi::idle() {
    if (!ready()) return 0;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (menu_ != 0 && event.xany.window == menu_) handleMenu(event);
        else if (about_ != 0 && event.xany.window == about_) handleAbout(event);
        else if (event.xany.window == window_) handle(event);
    }
    panel_.tick();
    showPixels(false);
    return 0;
}

void PanelUi::handle(const XEvent& event) {
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0) showPixels(true);
        break;
    case ButtonPress: {
        const Point p{static_cast<float>(event.xbutton.x), static_cast<float>(event.xbutton.y)};
        if (event.xbutton.button == Button1) {
            panel_.press(p);
        } else if (event.xbutton.button == Button3) {
            openMenu(event.xbutton.x_root, event.xbutton.y_root);
        }
        break;
    }
    case MotionNotify:
        panel_.move({static_cast<float>(event.xmotion.x), static_cast<float>(event.xmotion.y)});
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1)
            panel_.release({static_cast<float>(event.xbutton.x), static_cast<float>(event.xbutton.y)});
        break;
    default: break;
    }
    if (skinChosen_) {
        skinChosen_ = false;
        skinPath_ = selected_;
        sendSkin();
    }
}

void PanelUi::openMenu(int rootX, int rootY) {
    closeMenu();
    countSkinFiles();
    if (skins_.empty()) return;
    XSetWindowAttributes set{};
    set.override_redirect = True;
    set.background_pixel = WhitePixel(display_, DefaultScreen(display_));
    set.border_pixel = BlackPixel(display_, DefaultScreen(display_));
    set.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    const int height = kMenuItemHeight * static_cast<int>(skins_.size());
    menu_ = XCreateWindow(display_, DefaultRootWindow(display_), rootX, rootY, kMenuWidth,
                          static_cast<unsigned>(height), 1, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask, &set);
    if (font_ == nullptr) font_ = XLoadQueryFont(display_, "fixed");
    menuHighlight_ = -1;
    XMapRaised(display_, menu_);
    XGrabPointer(display_, menu_, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    XFlush(display_);
}

void PanelUi::drawMenu() {
    const int screen = DefaultScreen(display_);
    XClearWindow(display_, menu_);
    if (font_ != nullptr) XSetFont(display_, gc_, font_->fid);
    for (std::size_t i = 0; i < skins_.size(); ++i) {
        const int top = static_cast<int>(i) * kMenuItemHeight;
        const bool lit = static_cast<int>(i) == menuHighlight_;
        const bool current = skins_[i].path == skinPath_;
        XSetForeground(display_, gc_, lit ? BlackPixel(display_, screen) : WhitePixel(display_, screen));
        XFillRectangle(display_, menu_, gc_, 0, top, kMenuWidth, kMenuItemHeight);
        XSetForeground(display_, gc_, lit ? WhitePixel(display_, screen) : BlackPixel(display_, screen));
        const std::string text = (current ? "* " : "  ") + skins_[i].label;
        XDrawString(display_, menu_, gc_, 6, top + kMenuItemHeight - 5, text.c_str(), static_cast<int>(text.size()));
    }
}

void PanelUi::handleMenu(const XEvent& event) {
    const int rows = static_cast<int>(skins_.size());
    auto row = [&](int x, int y) { return x >= 0 && x < kMenuWidth && y >= 0 ? y / kMenuItemHeight : -1; };
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0) drawMenu();
        break;
    case MotionNotify: {
        const int r = row(event.xmotion.x, event.xmotion.y);
        const int lit = r < rows ? r : -1;
        if (lit != menuHighlight_) {
            menuHighlight_ = lit;
            drawMenu();
        }
        break;
    }
    case ButtonPress: {
        // Outside the menu: dismissed; on a row: that skin.
        const int r = row(event.xbutton.x, event.xbutton.y);
        std::string chosen;
        if (event.xbutton.button == Button1 && r >= 0 && r < rows) chosen = skins_[static_cast<std::size_t>(r)].path;
        closeMenu();
        if (!chosen.empty()) {
            const std::string before = skinPath_;
            chooseSkin(chosen);
            if (skinPath_ != before) sendSkin();
        }
        break;
    }
    default: break;
    }
}

void PanelUi::closeMenu() {
    if (menu_ == 0) return;
    XUngrabPointer(display_, CurrentTime);
    XDestroyWindow(display_, menu_);
    menu_ = 0;
    XFlush(display_);
}

void PanelUi::showAboutBox(WindowHandle) {
    if (about_ != 0) {
        XRaiseWindow(display_, about_);
        return;
    }
    RgbImage picture;
    const std::string path = bundle_ + "/" + kBundleSkinFolder + "/about.bmp";
    if (!loadBmpFile(path.c_str(), picture)) return;
    const Screen* screen = DefaultScreenOfDisplay(display_);
    XSetWindowAttributes set{};
    set.event_mask = ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask;
    set.background_pixmap = None;
    about_ = XCreateWindow(display_, DefaultRootWindow(display_), (WidthOfScreen(screen) - picture.width) / 2,
                           (HeightOfScreen(screen) - picture.height) / 2, static_cast<unsigned>(picture.width),
                           static_cast<unsigned>(picture.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWEventMask | CWBackPixmap, &set);
    XStoreName(display_, about_, "About Sonivex");
    XSetWMProtocols(display_, about_, &deleteWindow_, 1);
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = picture.width;
    hints.min_height = hints.max_height = picture.height;
    XSetWMNormalHints(display_, about_, &hints);
    Window top = window_;
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, top, &root, &parent, &children, &count) == 0) break;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) break;
        top = parent;
    }
    XSetTransientForHint(display_, about_, top);
    XWindowAttributes a;
    XGetWindowAttributes(display_, about_, &a);
    if (!aboutPicture_.create(display_, a.visual, a.depth, picture.width, picture.height)) {
        closeAbout();
        return;
    }
    aboutPicture_.fill(picture.pixels);
    XMapRaised(display_, about_);
    XFlush(display_);
}

void PanelUi::handleAbout(const XEvent& event) {
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0) aboutPicture_.put(display_, about_, gc_);
        break;
    case ButtonPress:
    case KeyPress: closeAbout(); break;
    case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_) closeAbout();
        break;
    default: break;
    }
}

void PanelUi::closeAbout() {
    if (about_ == 0) return;
    XDestroyWindow(display_, about_);
    about_ = 0;
    aboutPicture_.release();
    XFlush(display_);
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    PanelUi* ui = nullptr;
    try {
        ui = new PanelUi(pluginUri, bundlePath, write, controller, features);
    } catch (...) {
        return nullptr;
    }
    if (!ui->ready()) {
        delete ui;
        return nullptr;
    }
    if (widget != nullptr) *widget = reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(ui->window()));
    return ui;
}

void cleanup(LV2UI_Handle handle) { delete static_cast<PanelUi*>(handle); }

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    try {
        static_cast<PanelUi*>(handle)->portEvent(port, size, format, buffer);
    } catch (...) {
    }
}

int idle(LV2UI_Handle handle) {
    try {
        return static_cast<PanelUi*>(handle)->idle();
    } catch (...) {
        return 0;
    }
}

const LV2UI_Idle_Interface kIdleInterface = {idle};

const void* extensionData(const char* uri) {
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdleInterface : nullptr;
}

}  // namespace
}  // namespace sonivex::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    static const LV2UI_Descriptor descriptor = {sonivex::lv2::kUiUri, sonivex::lv2::instantiate,
                                                sonivex::lv2::cleanup, sonivex::lv2::portEvent,
                                                sonivex::lv2::extensionData};
    return index == 0 ? &descriptor : nullptr;
}
