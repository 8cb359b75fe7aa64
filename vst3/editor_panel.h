// What both editors share: the panel's door to the plug-in. A slider moved
// by the pointer is one edit for the host (begin at the press, perform at
// every move, end at the release); a click that sets values (a preset, the
// bypass button) is a whole edit at once. Values the host sets are copied
// onto the panel on the editor's timer, without being sent back.
#pragma once

#include "panel/panel.h"
#include "panel/parameter_sink.h"
#include "shell/parameters.h"
#include "vst3/plugin.h"

namespace sonivex::vst3 {

class EditorSink final : public ParameterSink {
public:
    EditorSink(Plugin& plugin, Panel& panel) : plugin_(plugin), panel_(panel) {}

    void setParameter(int index, float v) override { edit(static_cast<ParamID>(index), v); }
    void setBypass(bool bypassed) override { edit(shell::kIdBypass, bypassed ? 1.0 : 0.0); }
    // The clip light of the engine beside the panel.
    void clearClipLight() override {
        if (ClipIndicator* c = plugin_.clipIndicator()) c->clear();
    }
    void resetClipState() override { plugin_.resetClipState(); }
    bool takeClipLight(bool& lit) override {
        ClipIndicator* c = plugin_.clipIndicator();
        return c != nullptr && c->take(lit);
    }

    // The pointer went up over a control: the edits it began end.
    void endEdits() {
        for (ParamID id = 0; id < static_cast<ParamID>(shell::kIdCount); ++id)
            if (open_[id]) {
                open_[id] = false;
                plugin_.editFromPanel(id, Plugin::Edit::kEnd, shown_[id]);
            }
    }

    // Timer: the controller's values onto the panel where they differ
    // from what it shows (host automation, a preset or a state load).
    // True when anything moved.
    bool follow() {
        if (!panel_.built()) return false;
        bool moved = false;
        following_ = true;
        for (int i = 0; i < kParameterCount; ++i) {
            if (!shell::hasParameter(plugin_.channels(), static_cast<ParamID>(i)) || open_[i]) continue;
            const double v = plugin_.controllerValue(static_cast<ParamID>(i));
            if (v == shown_[i]) continue;
            shown_[i] = v;
            panel_.controller().setSlider(i, static_cast<float>(v));
            moved = true;
        }
        const double bypass = plugin_.controllerValue(shell::kIdBypass);
        if (bypass != shown_[shell::kIdBypass] && panel_.controls().bypassButton != nullptr) {
            shown_[shell::kIdBypass] = bypass;
            panel_.controls().bypassButton->setValue(bypass >= 0.5 ? 1.0f : 0.0f);
            moved = true;
        }
        following_ = false;
        if (moved) panel_.controller().refreshPresetIndicator();
        return moved;
    }
    // A new panel shows nothing yet: everything is copied at the next follow().
    void forget() {
        for (double& v : shown_) v = -1.0;
    }

private:
    void edit(ParamID id, double v) {
        if (following_ || !shell::hasParameter(plugin_.channels(), id)) return;
        shown_[id] = v;
        if (!open_[id]) plugin_.editFromPanel(id, Plugin::Edit::kBegin);
        plugin_.editFromPanel(id, Plugin::Edit::kPerform, v);
        if (!panel_.captured()) plugin_.editFromPanel(id, Plugin::Edit::kEnd);
        else open_[id] = true;
    }

    Plugin& plugin_;
    Panel& panel_;
    bool following_ = false;
    bool open_[shell::kIdCount] = {};
    double shown_[shell::kIdCount] = {-1, -1, -1, -1, -1, -1};
};

}  // namespace sonivex::vst3
