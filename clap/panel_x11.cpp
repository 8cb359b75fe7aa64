// The panel inside a CLAP host's X11 window: the one X11 panel (x11/) as a
// child of the host's window, driven by the host's main loop through its
// timer (10 ms: host automation onto the sliders, the clip light) and its
// file-descriptor support (the panel's X connection), and editing the
// host's parameters through the plug-in's gestures.
#include <sys/stat.h>

#include <string>

#include "clap/panel_view.h"
#include "daw/edit_gestures.h"
#include "daw/user_skins.h"
#include "gui/panel_scale.h"
#include "gui/skin_bitmap.h"
#include "shell/parameters.h"
// X11's headers last: their macros would clash with the names above.
#include "daw/host_values_x11.h"

namespace sonivex::clap {
namespace {


bool isFile(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// The skins: a folder beside the .clap file (a copy of the build's, or the
// user's own install), else the LV2 bundle's of the same installation.
std::string bundleSkins() {
    std::string dir = modulePath();
    const std::size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    for (const std::string& candidate :
         {dir + "/sonivex-skins", dir + "/../lv2/sonivex.lv2/skins", std::string("/usr/lib/lv2/sonivex.lv2/skins")})
        if (isFile(candidate + "/builtin.bmp")) return candidate;
    return dir + "/sonivex-skins";
}

x11::SkinFolders skinFolders() { return {bundleSkins(), daw::userSkinFolder()}; }

class X11PanelView final : public PanelView, private x11::PanelGlue {
public:
    explicit X11PanelView(PanelPeer& peer)
        : peer_(peer), gestures_(peer), folders_(skinFolders()), panel_(*this, folders_) {
        const clap_host_t* h = peer.host();
        timers_ = static_cast<const clap_host_timer_support_t*>(h->get_extension(h, CLAP_EXT_TIMER_SUPPORT));
        fds_ = static_cast<const clap_host_posix_fd_support_t*>(h->get_extension(h, CLAP_EXT_POSIX_FD_SUPPORT));
        gui_ = static_cast<const clap_host_gui_t*>(h->get_extension(h, CLAP_EXT_GUI));
    }
    ~X11PanelView() override {
        const clap_host_t* h = peer_.host();
        if (timer_ != CLAP_INVALID_ID && timers_ != nullptr) timers_->unregister_timer(h, timer_);
        if (fd_ >= 0 && fds_ != nullptr) fds_->unregister_fd(h, fd_);
        gestures_.endAll();
        panel_.close();
    }

    // Nothing can drive the panel without the host's timer.
    bool usable() const { return timers_ != nullptr; }

    bool setScale(double scale) override {
        hostScale_ = panelScaleFromFactor(scale);
        if (panel_.isOpen()) panel_.followScale(hostScale_);
        return true;
    }

    void size(std::uint32_t& width, std::uint32_t& height) const override {
        int scale = panel_.isOpen() ? panel_.scale() : peer_.panelSize();
        if (scale == 0) scale = hostScale_ > 0 ? hostScale_ : 1;
        width = static_cast<std::uint32_t>(x11::SkinnedPanel::kWidth * scale);
        height = static_cast<std::uint32_t>(x11::SkinnedPanel::kHeight * scale);
    }

    bool setParent(const clap_window_t& parent) override {
        if (panel_.isOpen()) return false;
        x11::PanelStart start;
        start.parent = static_cast<Window>(parent.x11);
        start.size = peer_.panelSize();
        start.followScale = hostScale_;
        for (int i = 0; i < kParameterCount; ++i)
            start.values[i] = static_cast<float>(peer_.parameterValue(shell::kDawParameters[i].id));
        start.bypass = peer_.parameterValue(shell::kIdBypass) >= 0.5;
        start.skin = skinToShow();
        start.disabled[kParameterStereo] = peer_.channels() == 1;
        if (!panel_.open(start)) return false;
        // The values the host had may equal a preset: the preset button says so.
        panel_.matchPreset();
        const clap_host_t* h = peer_.host();
        if (!timers_->register_timer(h, 10, &timer_)) timer_ = CLAP_INVALID_ID;
        if (fds_ != nullptr && panel_.fd() >= 0 && fds_->register_fd(h, panel_.fd(), CLAP_POSIX_FD_READ))
            fd_ = panel_.fd();
        return true;
    }

    bool show() override { return panel_.isOpen(); }
    bool hide() override { return panel_.isOpen(); }

    void onTimer(clap_id id) override {
        if (id != timer_ || !panel_.isOpen()) return;
        daw::showHostValues(panel_, peer_.channels(), [this](std::uint32_t p) { return peer_.parameterValue(p); });
        // Without the host's descriptor support the timer reads the connection too.
        if (fd_ < 0) panel_.handleEvents();
        panel_.tick();
    }

    void onFd(int fd, std::uint32_t) override {
        if (fd == fd_ && panel_.isOpen()) panel_.handleEvents();
    }

    void reloadSkin() override {
        if (!panel_.isOpen()) return;
        panel_.showSkin(skinToShow());
        panel_.chooseSize(peer_.panelSize());
    }

private:
    std::string skinToShow() const {
        const std::string kept = peer_.skinPath();
        return kept.empty() ? folders_.bundle + "/" + kDefaultSkinFileName : kept;
    }

    // x11::PanelGlue: the user's edits become the host's parameter edits.
    void setParameter(int index, float v) override { gestures_.change(shell::kDawParameters[index].id, v); }
    void beginEdit(int index) override { gestures_.begin(shell::kDawParameters[index].id); }
    void endEdit(int index) override { gestures_.end(shell::kDawParameters[index].id); }
    void setBypass(bool bypassed) override { gestures_.change(shell::kIdBypass, bypassed ? 1.0 : 0.0); }
    ClipIndicator* clipIndicator() override { return peer_.clipIndicator(); }
    void skinChosen(const std::string& path) override {
        // The default skin is kept as "nothing chosen", so that a session
        // moved to another installation finds its own.
        peer_.setSkinPath(path == folders_.bundle + "/" + kDefaultSkinFileName ? "" : path.c_str());
    }
    void sizeChosen(int size) override { peer_.setPanelSize(size); }
    void resized(int width, int height) override {
        if (gui_ != nullptr)
            gui_->request_resize(peer_.host(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    }

    PanelPeer& peer_;
    daw::EditGestures gestures_;
    x11::SkinFolders folders_;
    x11::SkinnedPanel panel_;
    const clap_host_timer_support_t* timers_ = nullptr;
    const clap_host_posix_fd_support_t* fds_ = nullptr;
    const clap_host_gui_t* gui_ = nullptr;
    clap_id timer_ = CLAP_INVALID_ID;
    int fd_ = -1;
    int hostScale_ = 0;
};

}  // namespace

const char* panelApi() { return CLAP_WINDOW_API_X11; }

std::unique_ptr<PanelView> makePanelView(PanelPeer& peer) {
    auto view = std::make_unique<X11PanelView>(peer);
    if (!view->usable()) return nullptr;
    return view;
}

}  // namespace sonivex::clap
