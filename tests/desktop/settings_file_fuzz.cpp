// libFuzzer target for the desktop program's settings file, whatever its
// bytes: reading never fails, every value it keeps is in the parameter
// table's range, and what it writes back reads back the same and cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop/settings_file.h"
#include "engine/presets.h"

using namespace sonivex;
using namespace sonivex::desktop;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string problem;
    const Settings s = parseSettings(std::string_view(reinterpret_cast<const char*>(data), size), problem);
    for (int i = 0; i < kParameterCount; ++i)
        if (!kParameters[i].accepts(s.values[i])) std::abort();
    if (s.preset < 0 || s.preset >= kPresetCount || s.deviceSettings.size() > kDeviceSettingsMax) std::abort();
    for (const DeviceSetting& d : s.deviceSettings)
        for (int i = 0; i < kParameterCount; ++i)
            if (!kParameters[i].accepts(d.values[i])) std::abort();
    const std::string written = formatSettings(s);
    std::string again;
    const Settings back = parseSettings(written, again);
    if (!again.empty() || formatSettings(back) != written) std::abort();
    return 0;
}
