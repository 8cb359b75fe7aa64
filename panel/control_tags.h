// The four-character tags of the panel's views; each control also sends its
// tag as its message. The sliders' tags are their parameters' (kParameters).
#pragma once

#include "engine/parameters.h"
#include "gui/geometry.h"

namespace sonivex {

inline constexpr std::int32_t kTagRoot = fourCC("PN00");
inline constexpr std::int32_t kTagBassSlider = kParameters[kParameterBass].controlTag;
inline constexpr std::int32_t kTagExciterSlider = kParameters[kParameterExciter].controlTag;
inline constexpr std::int32_t kTagStereoSlider = kParameters[kParameterStereo].controlTag;
inline constexpr std::int32_t kTagVolumeSlider = kParameters[kParameterVolume].controlTag;
inline constexpr std::int32_t kTagAboutButton = fourCC("BnAb");
inline constexpr std::int32_t kTagBypassButton = fourCC("BnBy");
inline constexpr std::int32_t kTagClipButton = fourCC("BnCl");
inline constexpr std::int32_t kTagPresetButton = fourCC("BnPr");
inline constexpr std::int32_t kTagLogoButton = fourCC("BnLo");
inline constexpr std::int32_t kTagVolumeResetButton = fourCC("BnVo");

static_assert(parameterTag("SlBs") == fourCC("SlBs"), "the engine packs tags as the views do");

}  // namespace sonivex
