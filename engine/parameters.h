// The four user parameters in one table: every front end (the panel and its
// registry settings, the renderer, the LV2 plug-in, tools and tests) names,
// bounds and applies them through it, so a slider and a command-line option
// can never drive the sound differently.
#pragma once

namespace sonivex {

class Engine;

enum ParameterIndex : int {
    kParameterBass = 0,
    kParameterExciter = 1,
    kParameterStereo = 2,
    kParameterVolume = 3,
    kParameterCount = 4,
};

struct Parameter {
    const char* symbol;  // for machines: LV2 port symbols, command-line options
    const char* name;    // for people: as the skin and the documentation say it
    float minimum;
    float maximum;
    float defaultValue;  // the classical preset
    void (*apply)(Engine& engine, float value);
};

extern const Parameter kParameters[kParameterCount];

}  // namespace sonivex
