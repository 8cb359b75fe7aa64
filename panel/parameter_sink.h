// Where the panel's settings go when no engine sits beside the panel: in an
// LV2 UI the sound runs in the plug-in, which the UI reaches only through the
// host's port writes. The DLL and the snapshot tool leave this unset and the
// controller drives their engine directly.
#pragma once

namespace sonivex {

class ParameterSink {
public:
    virtual ~ParameterSink() = default;
    // Parameter `index` of the parameter table, as the slider shows it.
    virtual void setParameter(int index, float v) = 0;
    virtual void setBypass(bool bypassed) = 0;
};

}  // namespace sonivex
