// The host's values onto the X11 panel on either DAW shell's timer
// (automation, a preset from the host's list, a state load). `value(id)`
// gives a DAW parameter's value (shell/parameters.h) as the host sees it; a
// parameter the variant lacks (the mono plug-in's stereo width) is left as
// the panel started it.
#pragma once

#include <cstdint>

#include "shell/parameters.h"
// X11's headers last: their macros would clash with the names above.
#include "x11/skinned_panel.h"

namespace sonivex::daw {

// The panel moves nothing the user holds, and redraws only what changed.
template <typename Value>
void showHostValues(x11::SkinnedPanel& panel, int channels, const Value& value) {
    bool moved = false;
    for (int i = 0; i < kParameterCount; ++i) {
        const std::uint32_t id = shell::kDawParameters[i].id;
        if (shell::hasParameter(channels, id) && panel.showValue(i, static_cast<float>(value(id)))) moved = true;
    }
    if (moved) panel.matchPreset();
    panel.showBypass(value(shell::kIdBypass) >= 0.5);
}

}  // namespace sonivex::daw
