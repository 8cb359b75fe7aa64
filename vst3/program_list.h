// The program-change parameter and the list it selects from: the format's
// own, so it stays out of the shared parameter list and takes an id far
// from it.
#pragma once

#include "vst3/vst3_abi.h"

namespace sonivex::vst3 {

inline constexpr ParamID kProgramId = 1000;
inline constexpr ProgramListID kPresetListId = 1;

}  // namespace sonivex::vst3
