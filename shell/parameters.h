// The parameters a DAW sees, the same list for every plug-in format: the
// four controls of the engine's table with their ranges, defaults and names,
// then the bypass and the limiter. Ids are stable: sessions, automation
// lanes and saved states refer to them, so a new parameter takes a new id
// and no id is ever reused or renumbered.
#pragma once

#include <cstdint>

#include "engine/parameters.h"

namespace sonivex::shell {

enum ParameterId : std::uint32_t {
    kIdBass = 0,
    kIdExciter = 1,
    kIdStereo = 2,
    kIdVolume = 3,
    kIdBypass = 4,
    kIdLimit = 5,
};
inline constexpr int kIdCount = 6;

struct DawParameter {
    std::uint32_t id;
    const char* symbol;  // a stable machine name (the LV2 port symbol)
    const char* name;    // for people, as the LV2 plug-in names the port
    double minimum;
    double maximum;
    double defaultValue;
    bool toggle;        // 0 or 1, nothing between
    bool bypass;        // the host's own bypass switch
    int engineIndex;    // a ParameterIndex, or -1 for the bypass and the limiter
};

inline constexpr DawParameter kDawParameters[kIdCount] = {
    {kIdBass, kParameters[kParameterBass].symbol, kParameters[kParameterBass].name,
     kParameters[kParameterBass].minimum, kParameters[kParameterBass].maximum,
     kParameters[kParameterBass].defaultValue, false, false, kParameterBass},
    {kIdExciter, kParameters[kParameterExciter].symbol, kParameters[kParameterExciter].name,
     kParameters[kParameterExciter].minimum, kParameters[kParameterExciter].maximum,
     kParameters[kParameterExciter].defaultValue, false, false, kParameterExciter},
    {kIdStereo, kParameters[kParameterStereo].symbol, kParameters[kParameterStereo].name,
     kParameters[kParameterStereo].minimum, kParameters[kParameterStereo].maximum,
     kParameters[kParameterStereo].defaultValue, false, false, kParameterStereo},
    {kIdVolume, kParameters[kParameterVolume].symbol, kParameters[kParameterVolume].name,
     kParameters[kParameterVolume].minimum, kParameters[kParameterVolume].maximum,
     kParameters[kParameterVolume].defaultValue, false, false, kParameterVolume},
    {kIdBypass, "bypass", "Bypass", 0.0, 1.0, 0.0, true, true, -1},
    // The LV2 plug-in's name for the same switch.
    {kIdLimit, "limit", "Keep it clean", 0.0, 1.0, 0.0, true, false, -1},
};

// One channel has no image to widen: the mono plug-ins leave the stereo
// control out, as the mono LV2 plug-in does.
constexpr bool hasParameter(int channels, std::uint32_t id) {
    return id < static_cast<std::uint32_t>(kIdCount) && (channels == 2 || id != kIdStereo);
}
constexpr int parameterCount(int channels) { return channels == 2 ? kIdCount : kIdCount - 1; }
// The index-th parameter the host lists for this channel count, or nullptr.
constexpr const DawParameter* parameterAt(int channels, int index) {
    int n = 0;
    for (const DawParameter& p : kDawParameters) {
        if (!hasParameter(channels, p.id)) continue;
        if (n++ == index) return &p;
    }
    return nullptr;
}
// The parameter with this id, or nullptr for an id this variant lacks.
constexpr const DawParameter* findParameter(int channels, std::uint32_t id) {
    return hasParameter(channels, id) ? &kDawParameters[id] : nullptr;
}
// A value from a host (any double) into the parameter's range; a toggle
// is on from one half up, a NaN gives the default.
constexpr double clampValue(const DawParameter& p, double v) {
    if (v != v) return p.defaultValue;
    v = v < p.minimum ? p.minimum : v > p.maximum ? p.maximum : v;
    if (p.toggle) return v >= 0.5 ? 1.0 : 0.0;
    return v;
}

}  // namespace sonivex::shell
