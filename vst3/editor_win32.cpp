// The panel as a child of the host's window on Windows: the embedded Win32
// panel (daw/) behind the view, following the controller's values on its
// timer and editing them as the host's gestures.
#include <cstring>
#include <new>

#include "daw/edit_gestures.h"
#include "daw/embedded_panel_win32.h"
#include "panel/parameter_sink.h"
#include "shell/parameters.h"
#include "vst3/editor.h"
#include "vst3/editor_panel.h"
#include "vst3/view_base.h"

namespace sonivex::vst3 {
namespace {

static_assert(daw::EmbeddedPanelWin32::kWidth == kViewWidth && daw::EmbeddedPanelWin32::kHeight == kViewHeight);

class Editor final : public ViewBase, private ParameterSink, private daw::EmbeddedPanelOwner {
public:
    explicit Editor(Plugin& plugin)
        : plugin_(plugin), edits_(plugin), gestures_(edits_), window_("SonivexVst3Panel", *this, *this) {
        plugin_.addRef();
    }

    tresult SONIVEX_VST3_API isPlatformTypeSupported(FIDString type) override {
        return type != nullptr && std::strcmp(type, kPlatformTypeHWND) == 0 ? kResultTrue : kResultFalse;
    }
    tresult SONIVEX_VST3_API attached(void* parent, FIDString type) override {
        if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue || window_.isOpen())
            return kResultFalse;
        if (!window_.open(static_cast<HWND>(parent), scale_)) return kResultFalse;
        forget();
        follow();
        window_.panel().draw();
        return kResultOk;
    }
    tresult SONIVEX_VST3_API removed() override {
        if (!window_.isOpen()) return kResultFalse;
        window_.close();
        return kResultOk;
    }
    tresult SONIVEX_VST3_API setContentScaleFactor(ScaleFactor factor) override {
        const int scale = viewScaleFor(factor);
        if (scale == scale_) return kResultOk;
        scale_ = scale;
        if (window_.rescale(scale)) askForSize(kViewWidth * scale, kViewHeight * scale);
        return kResultOk;
    }

private:
    ~Editor() override {
        removed();
        plugin_.release();
    }

    int shownScale() const override { return scale_; }

    // EmbeddedPanelOwner: the controller's values on the panel's timer.
    void followHost() override {
        if (follow()) window_.panel().draw();
        plugin_.tellHost();
    }
    void pressEnded() override { gestures_.endAll(); }

    // The controller's values onto the panel where they differ from what
    // it shows (host automation, a preset or a state load). True when
    // anything moved.
    bool follow() {
        Panel& panel = window_.panel();
        if (!panel.built()) return false;
        bool moved = false;
        following_ = true;
        for (int i = 0; i < kParameterCount; ++i) {
            if (!shell::hasParameter(plugin_.channels(), static_cast<ParamID>(i)) || gestures_.isOpen(i)) continue;
            const double v = plugin_.controllerValue(static_cast<ParamID>(i));
            if (v == shown_[i]) continue;
            shown_[i] = v;
            panel.controller().setSlider(i, static_cast<float>(v));
            moved = true;
        }
        const double bypass = plugin_.controllerValue(shell::kIdBypass);
        if (bypass != shown_[shell::kIdBypass] && panel.controls().bypassButton != nullptr) {
            shown_[shell::kIdBypass] = bypass;
            panel.controls().bypassButton->setValue(bypass >= 0.5 ? 1.0f : 0.0f);
            moved = true;
        }
        following_ = false;
        if (moved) panel.controller().refreshPresetIndicator();
        return moved;
    }
    // A new panel shows nothing yet: everything is copied at the next follow().
    void forget() {
        for (double& v : shown_) v = -1.0;
    }

    // ParameterSink: a change while the pointer is down joins the press's
    // gesture; one the panel makes while following the host is not sent back.
    void edit(ParamID id, double v) {
        if (following_ || !shell::hasParameter(plugin_.channels(), id)) return;
        shown_[id] = v;
        gestures_.change(id, v, window_.pressed());
    }
    void setParameter(int index, float v) override { edit(static_cast<ParamID>(index), v); }
    void setBypass(bool bypassed) override { edit(shell::kIdBypass, bypassed ? 1.0 : 0.0); }
    void clearClipLight() override {
        if (ClipIndicator* c = plugin_.clipIndicator()) c->clear();
    }
    void resetClipState() override { plugin_.resetClipState(); }
    bool takeClipLight(bool& lit) override {
        ClipIndicator* c = plugin_.clipIndicator();
        return c != nullptr && c->take(lit);
    }

    Plugin& plugin_;
    PanelEdits edits_;
    daw::EditGestures gestures_;
    daw::EmbeddedPanelWin32 window_;
    int scale_ = 1;
    bool following_ = false;
    double shown_[shell::kIdCount] = {-1, -1, -1, -1, -1, -1};
};

}  // namespace

IPlugView* makeEditor(Plugin& plugin) { return new (std::nothrow) Editor(plugin); }

}  // namespace sonivex::vst3
