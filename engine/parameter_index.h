// The four user parameters by number. Apart from parameters.h so that the
// preset table, which the descriptors take their defaults from, can use the
// numbers too.
#pragma once

namespace sonivex {

enum ParameterIndex : int {
    kParameterBass = 0,
    kParameterExciter = 1,
    kParameterStereo = 2,
    kParameterVolume = 3,
    kParameterCount = 4,
};

}  // namespace sonivex
