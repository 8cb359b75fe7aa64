// The four user parameters, one row each with every fact about them: every
// front end (the panel and its registry settings, the renderer, the LV2
// plug-in and its UI, tools and tests) names, bounds, stores and applies
// them through this table, so a slider and a command-line option can never
// drive the sound differently.
#pragma once

#include <cstdint>

#include "engine/parameter_index.h"
#include "engine/presets.h"

namespace sonivex {

class Engine;

// The panel's four-character tags, packed as its views pack them; the
// engine knows them only as numbers.
constexpr std::int32_t parameterTag(const char (&code)[5]) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}

struct Parameter {
    const char* symbol;        // for machines: LV2 port symbols, command-line options
    const char* name;          // for people: as the skin and the documentation say it
    const char* help;          // one line for an option's help text
    const char* formerSymbol;  // an older option name the renderer still takes, or nullptr
    const char* registryName;  // the DLL's stored value; existing settings rely on it
    std::int32_t controlTag;   // the panel slider's tag, which is also its message
    float minimum;
    float maximum;
    float defaultValue;  // the classical preset
    void (*apply)(Engine& engine, float value);

    // In range; false for a NaN.
    constexpr bool accepts(float v) const { return v >= minimum && v <= maximum; }
    // Into the range; a NaN, which no setting can mean, gives the default.
    // A value in range comes back bit for bit (-0.0 included).
    constexpr float clamp(float v) const {
        if (v != v) return defaultValue;
        return v < minimum ? minimum : v > maximum ? maximum : v;
    }
};

// The engine's side of each row (parameters.cpp).
void applyBass(Engine& engine, float value);
void applyExciter(Engine& engine, float value);
void applyStereo(Engine& engine, float value);
void applyVolume(Engine& engine, float value);

inline constexpr Parameter kParameters[kParameterCount] = {
    {"bass", "bass", "bass amount", nullptr, "BS", parameterTag("SlBs"), 0.0f, 1.0f,
     kPresets[0][kParameterBass], &applyBass},
    {"exciter", "exciter", "exciter amount", nullptr, "HE", parameterTag("SlEx"), 0.0f, 1.0f,
     kPresets[0][kParameterExciter], &applyExciter},
    // Its older names: "surround" on the renderer's command line, "QS" in
    // the registry and in the slider's tag.
    {"stereo", "stereo", "stereo width", "surround", "QS", parameterTag("SlQs"), 0.0f, 1.0f,
     kPresets[0][kParameterStereo], &applyStereo},
    {"volume", "volume", "output volume, 0.5 = unity", nullptr, "VO", parameterTag("SlVo"), 0.0f, 1.0f,
     kPresets[0][kParameterVolume], &applyVolume},
};

// The parameter whose slider has this tag, or -1 for any other tag.
constexpr int parameterForTag(std::int32_t tag) {
    for (int i = 0; i < kParameterCount; ++i)
        if (kParameters[i].controlTag == tag) return i;
    return -1;
}

}  // namespace sonivex
