// The panel's one door to the sound. The panel never holds an engine: the
// DLL and the snapshot tool give it an EngineSink (engine_sink.h) beside
// their engine; an LV2 UI, whose sound runs in the plug-in, turns settings
// into the host's port writes.
#pragma once

namespace sonivex {

class ParameterSink {
public:
    virtual ~ParameterSink() = default;
    // Parameter `index` of the parameter table, as the slider shows it.
    virtual void setParameter(int index, float v) = 0;
    virtual void setBypass(bool bypassed) = 0;

    // The clip light. A sink beside an engine answers from the engine's clip
    // state; one whose sound runs elsewhere hears the light some other way
    // (the LV2 UI: as a port) and keeps these as they are.
    //
    // Puts the light out and leaves the stage's counts alone (a click on a
    // dark indicator, a preset).
    virtual void clearClipLight() {}
    // Puts the light out and starts the stage's counting over (a click on a
    // lit indicator).
    virtual void resetClipState() {}
    // Window thread, every tick: true, with the light's state in `lit`, when
    // the audio asked for a change since the last call.
    virtual bool takeClipLight(bool& lit) {
        (void)lit;
        return false;
    }
};

}  // namespace sonivex
