// What both editors share: the panel's edits reach the host as gestures
// (daw/edit_gestures.h) through the controller, which keeps each value.
#pragma once

#include <cstdint>

#include "daw/edit_gestures.h"
#include "vst3/plugin.h"

namespace sonivex::vst3 {

class PanelEdits final : public daw::EditTarget {
public:
    explicit PanelEdits(Plugin& plugin) : plugin_(plugin) {}
    void beginEdit(std::uint32_t id) override { plugin_.editFromPanel(id, Plugin::Edit::kBegin); }
    void performEdit(std::uint32_t id, double value) override {
        plugin_.editFromPanel(id, Plugin::Edit::kPerform, value);
    }
    void endEdit(std::uint32_t id) override { plugin_.editFromPanel(id, Plugin::Edit::kEnd); }

private:
    Plugin& plugin_;
};

}  // namespace sonivex::vst3
