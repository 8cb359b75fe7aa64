// libFuzzer target for the control socket's requests, whatever their bytes:
// a request taken is well formed (a known control and a value in its range,
// a built-in preset or a name one's own preset may have) and crosses the
// socket again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop/control_protocol.h"
#include "desktop/own_presets.h"
#include "engine/parameters.h"
#include "engine/presets.h"

using namespace sonivex;
using namespace sonivex::desktop;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Request r;
    std::string error;
    if (!parseRequestLine(std::string_view(reinterpret_cast<const char*>(data), size), r, error)) {
        if (error.empty() || error.size() > 200) std::abort();
        return 0;
    }
    if (r.verb == Verb::set && (r.parameter < 0 || r.parameter >= kParameterCount ||
                                !kParameters[r.parameter].accepts(r.value)))
        std::abort();
    if (r.verb == Verb::preset && !(r.preset >= 0 && r.preset < kPresetCount) &&
        !(r.preset == -1 && ownPresetName(r.name)))
        std::abort();
    if ((r.verb == Verb::presetSave || r.verb == Verb::presetDelete) && !ownPresetName(r.name)) std::abort();
    Request back;
    const std::string line = formatRequest(r);
    if (line.size() + 1 > kRequestMax || !parseRequestLine(line, back, error)) std::abort();
    if (back.verb != r.verb || back.parameter != r.parameter || back.value != r.value || back.preset != r.preset ||
        back.name != r.name || back.on != r.on)
        std::abort();
    return 0;
}
