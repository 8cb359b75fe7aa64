// The panel inside the host's window on Linux: the one X11 panel of every
// Linux shell, embedded in the window the host gives, its connection and
// its 10 ms timer joined to the host's run loop (the frame's IRunLoop).
#include <dlfcn.h>

#include <cstring>
#include <new>
#include <string>

#include "daw/edit_gestures.h"
#include "daw/user_skins.h"
#include "gui/skin_bitmap.h"
#include "shell/parameters.h"
#include "vst3/editor.h"
#include "vst3/editor_panel.h"
#include "vst3/plugin.h"
#include "vst3/view_base.h"
// X11's headers last: their macros would clash with the names above.
#include "daw/host_values_x11.h"

namespace sonivex::vst3 {
namespace {

constexpr TimerInterval kTimerMs = 10;
// The skin a new instance shows, as the LV2 plug-in's panel does.

// The bundle's Contents/Resources/skins, from where this module was loaded
// (Contents/x86_64-linux/Sonivex.so).
std::string bundleSkins() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&bundleSkins), &info) == 0 || info.dli_fname == nullptr) return "";
    std::string path = info.dli_fname;
    for (int up = 0; up < 2; ++up) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) return "";
        path.resize(slash);
    }
    return path + "/Resources/skins";
}

class Editor final : public ViewBase, public IEventHandler, public ITimerHandler, private x11::PanelGlue {
public:
    explicit Editor(Plugin& plugin)
        : plugin_(plugin), edits_(plugin), gestures_(edits_), skins_(bundleSkins()), panel_(*this, folders()) {
        plugin_.addRef();
    }

    // Each base's FUnknown is the view's.
    tresult SONIVEX_VST3_API queryInterface(const TUID iid, void** obj) override {
        return ViewBase::queryInterface(iid, obj);
    }
    uint32 SONIVEX_VST3_API addRef() override { return ViewBase::addRef(); }
    uint32 SONIVEX_VST3_API release() override { return ViewBase::release(); }

    tresult SONIVEX_VST3_API isPlatformTypeSupported(FIDString type) override {
        return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue
                                                                                         : kResultFalse;
    }

    tresult SONIVEX_VST3_API attached(void* parent, FIDString type) override {
        if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue || panel_.isOpen()) return kResultFalse;
        // Without the host's loop nothing would ever take the panel's events.
        void* loop = nullptr;
        if (frame_ == nullptr || frame_->queryInterface(kIRunLoopIid.bytes, &loop) != kResultOk || loop == nullptr)
            return kResultFalse;
        loop_ = static_cast<IRunLoop*>(loop);

        // The panel opens a connection of its own, apart from the host's Xlib state.
        x11::PanelStart start;
        start.parent = static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent));
        start.size = plugin_.panelSize();
        start.followScale = scale_;
        start.bypass = plugin_.controllerValue(shell::kIdBypass) >= 0.5;
        for (int i = 0; i < kParameterCount; ++i) {
            const bool has = shell::hasParameter(plugin_.channels(), static_cast<ParamID>(i));
            start.disabled[i] = !has;
            if (has) start.values[i] = static_cast<float>(plugin_.controllerValue(static_cast<ParamID>(i)));
        }
        start.skin = *plugin_.skin() != '\0' ? std::string(plugin_.skin()) : skins_ + "/" + kDefaultSkinFileName;
        if (!panel_.open(start)) {
            removed();
            return kResultFalse;
        }
        panel_.matchPreset();
        loop_->registerEventHandler(this, panel_.fd());
        loop_->registerTimer(this, kTimerMs);
        return kResultOk;
    }

    tresult SONIVEX_VST3_API removed() override {
        if (loop_ != nullptr) {
            loop_->unregisterTimer(this);
            loop_->unregisterEventHandler(this);
            loop_->release();
            loop_ = nullptr;
        }
        gestures_.endAll();
        const bool was = panel_.isOpen();
        panel_.close();
        return was ? kResultOk : kResultFalse;
    }

    tresult SONIVEX_VST3_API setContentScaleFactor(ScaleFactor factor) override {
        scale_ = viewScaleFor(factor);
        if (panel_.isOpen()) panel_.followScale(scale_);
        return kResultOk;
    }

    void SONIVEX_VST3_API onFDIsSet(FileDescriptor) override {
        if (panel_.isOpen()) panel_.handleEvents();
    }

    // The host's values onto the panel (automation, a preset from the
    // host's list, a state load), the clip light and the preset indicator.
    void SONIVEX_VST3_API onTimer() override {
        if (!panel_.isOpen()) return;
        daw::showHostValues(panel_, plugin_.channels(),
                            [this](std::uint32_t id) { return plugin_.controllerValue(static_cast<ParamID>(id)); });
        panel_.tick();
        plugin_.tellHost();
    }

private:
    ~Editor() override {
        removed();
        plugin_.release();
    }

    int shownScale() const override { return panel_.isOpen() ? panel_.scale() : wantedScale(); }
    void* otherInterface(const TUID iid) override {
        if (sameUid(iid, kIEventHandlerIid)) return static_cast<IEventHandler*>(this);
        if (sameUid(iid, kITimerHandlerIid)) return static_cast<ITimerHandler*>(this);
        return nullptr;
    }

    x11::SkinFolders folders() const { return {skins_, daw::userSkinFolder()}; }
    int wantedScale() const {
        const int chosen = plugin_.panelSize();
        return chosen >= 1 && chosen <= 3 ? chosen : scale_;
    }
    // PanelGlue: the user's edits as the host's gestures.
    void setParameter(int index, float v) override {
        if (index >= 0 && index < kParameterCount) gestures_.change(static_cast<ParamID>(index), v);
    }
    void beginEdit(int index) override {
        if (index >= 0 && index < kParameterCount) gestures_.begin(static_cast<ParamID>(index));
    }
    void endEdit(int index) override {
        if (index >= 0 && index < kParameterCount) gestures_.end(static_cast<ParamID>(index));
    }
    void setBypass(bool bypassed) override {
        gestures_.change(shell::kIdBypass, bypassed ? 1.0 : 0.0);
    }
    ClipIndicator* clipIndicator() override { return plugin_.clipIndicator(); }
    void resetClipState() override { plugin_.resetClipState(); }
    void skinChosen(const std::string& path) override { plugin_.setSkin(path.c_str()); }
    void sizeChosen(int size) override { plugin_.setPanelSize(size); }
    void resized(int width, int height) override { askForSize(width, height); }

    Plugin& plugin_;
    PanelEdits edits_;
    daw::EditGestures gestures_;
    std::string skins_;
    x11::SkinnedPanel panel_;
    IRunLoop* loop_ = nullptr;
    int scale_ = 1;
};

}  // namespace

IPlugView* makeEditor(Plugin& plugin) { return new (std::nothrow) Editor(plugin); }

}  // namespace sonivex::vst3
