// The panel inside a CLAP host's window on Windows: the embedded Win32
// panel (daw/) with the CLAP side of it: the host's values and gestures
// through the plug-in's peer, the chosen or the host's scale, and a resize
// asked of the host's gui extension.
#include <cstdint>
#include <optional>

#include "clap/panel_view.h"
#include "daw/edit_gestures.h"
#include "daw/embedded_panel_win32.h"
#include "gui/panel_scale.h"
#include "gui/slider.h"
#include "gui/state_button.h"
#include "shell/parameters.h"

namespace sonivex::clap {
namespace {

using daw::EmbeddedPanelWin32;

// The sink and owner bases are private, so callers outside see just a PanelView; the window
// reaches the other two sides through the references passed to its constructor.
class Win32PanelView final : public PanelView, private ParameterSink, private daw::EmbeddedPanelOwner {
public:
    explicit Win32PanelView(PanelPeer& peer) : peer_(peer), gestures_(peer), window_("SonivexClapPanel", *this, *this) {}
    // Done in the body, while this object and its members are still whole, in case closing calls
    // back into it.
    ~Win32PanelView() override { window_.close(); }

    bool setScale(double scale) override {
        hostScale_ = panelScaleFromFactor(scale);
        applyScale();
        return true;
    }

    // Worked out from the scale and not from the window, so the host can ask before setParent has
    // opened one.
    void size(std::uint32_t& width, std::uint32_t& height) const override {
        const int s = scale();
        width = static_cast<std::uint32_t>(EmbeddedPanelWin32::kWidth * s);
        height = static_cast<std::uint32_t>(EmbeddedPanelWin32::kHeight * s);
    }

    bool setParent(const clap_window_t& parent) override {
        if (!window_.open(static_cast<HWND>(parent.win32), scale())) return false;
        Panel& panel = window_.panel();
        std::optional<float> values[kParameterCount];
        for (int i = 0; i < kParameterCount; ++i)
            values[i] = static_cast<float>(peer_.parameterValue(shell::kDawParameters[i].id));
        // Filling the controls may report changes through setParameter and setBypass. edit drops
        // them while quiet_ is set, so that opening the panel doesn't reach the host as the user's
        // edits.
        quiet_ = true;
        panel.controller().loadSettings(0.0f, values);
        if (peer_.channels() == 1) panel.controls().sliders[kParameterStereo]->setEnabled(false);
        showBypass();
        panel.controller().matchPreset();
        if (peer_.skinPath()[0] != '\0') panel.root()->loadSkin(peer_.skinPath(), 0);
        panel.root()->draw();
        quiet_ = false;
        return true;
    }

    bool show() override { return window_.show(true); }
    bool hide() override { return window_.show(false); }

    void reloadSkin() override {
        // With no window open there is nothing to update: setParent reads the skin path and the
        // scale when it opens one.
        if (!window_.isOpen()) return;
        if (peer_.skinPath()[0] != '\0') window_.panel().root()->loadSkin(peer_.skinPath(), 0);
        applyScale();
    }

private:
    // The user's size wins over the host's: chosen 2 and host 3 give 2, chosen 0 and host 3 give
    // 3, and with neither set the result is 1.
    int scale() const {
        const int chosen = peer_.panelSize();
        if (chosen > 0) return chosen;
        return hostScale_ > 0 ? hostScale_ : 1;
    }

    void applyScale() {
        // When rescale returns false, no resize is asked of the host.
        if (!window_.rescale(scale())) return;
        std::uint32_t w, h;
        size(w, h);
        const clap_host_t* host = peer_.host();
        const auto* gui = static_cast<const clap_host_gui_t*>(host->get_extension(host, CLAP_EXT_GUI));
        if (gui != nullptr) gui->request_resize(host, w, h);
    }

    // Host automation onto the controls; the thumb in the user's hand stays.
    void followHost() override {
        Panel& panel = window_.panel();
        if (!panel.built()) return;
        bool moved = false;
        for (int i = 0; i < kParameterCount; ++i) {
            Slider* slider = panel.controls().slider(i);
            if (slider == nullptr || (panel.captured() && panel.root()->trackedChild() == slider)) continue;
            // Clamped before the comparison, so a host value outside the range settles on the
            // limit and doesn't count as a new move on each call.
            const float v = kParameters[i].clamp(static_cast<float>(peer_.parameterValue(shell::kDawParameters[i].id)));
            if (slider->value() == v) continue;
            slider->setValue(v);
            slider->refresh();
            moved = true;
        }
        // Once after the loop, since a preset is matched on the values together and not on one
        // slider.
        if (moved) panel.controller().matchPreset();
        showBypass();
    }
    void pressEnded() override { gestures_.endAll(); }

    void showBypass() {
        StateButton* b = window_.panel().controls().bypassButton;
        // The host's value is a double but the button shows two states: 0.49 counts as off, 0.5 as
        // on.
        const float v = peer_.parameterValue(shell::kIdBypass) >= 0.5 ? 1.0f : 0.0f;
        if (b != nullptr && b->value() != v) {
            b->setValue(v);
            b->refresh();
        }
    }

    // ParameterSink: the controls' changes become the host's edits; those
    // made while the button is held are one gesture, ended on the release.
    void edit(std::uint32_t id, double v) {
        if (!quiet_) gestures_.change(id, v, window_.pressed());
    }
    void setParameter(int index, float v) override { edit(shell::kDawParameters[index].id, v); }
    void setBypass(bool bypassed) override { edit(shell::kIdBypass, bypassed ? 1.0 : 0.0); }
    void clearClipLight() override {
        if (ClipIndicator* c = peer_.clipIndicator()) c->clear();
    }
    bool takeClipLight(bool& lit) override {
        // Without an engine clip light the result is false and lit is left as it was.
        ClipIndicator* c = peer_.clipIndicator();
        return c != nullptr && c->take(lit);
    }

    PanelPeer& peer_;
    daw::EditGestures gestures_;
    EmbeddedPanelWin32 window_;
    int hostScale_ = 0;
    bool quiet_ = false;
};

}  // namespace

const char* panelApi() { return CLAP_WINDOW_API_WIN32; }

std::unique_ptr<PanelView> makePanelView(PanelPeer& peer) { return std::make_unique<Win32PanelView>(peer); }

}  // namespace sonivex::clap
