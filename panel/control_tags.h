// The four-character tags of the panel's views; each control also sends its
// tag as its message.
#pragma once

#include "engine/parameters.h"
#include "gui/geometry.h"

namespace sonivex {

inline constexpr std::int32_t kTagRoot = fourCC("PN00");
inline constexpr std::int32_t kTagBassSlider = fourCC("SlBs");
inline constexpr std::int32_t kTagExciterSlider = fourCC("SlEx");
inline constexpr std::int32_t kTagSurroundSlider = fourCC("SlQs");
inline constexpr std::int32_t kTagVolumeSlider = fourCC("SlVo");
inline constexpr std::int32_t kTagAboutButton = fourCC("BnAb");
inline constexpr std::int32_t kTagBypassButton = fourCC("BnBy");
inline constexpr std::int32_t kTagClipButton = fourCC("BnCl");
inline constexpr std::int32_t kTagPresetButton = fourCC("BnPr");
inline constexpr std::int32_t kTagLogoButton = fourCC("BnLo");
inline constexpr std::int32_t kTagVolumeResetButton = fourCC("BnVo");

// The slider of each parameter, in the parameter table's order.
inline constexpr std::int32_t kSliderTags[kParameterCount] = {kTagBassSlider, kTagExciterSlider,
                                                              kTagSurroundSlider, kTagVolumeSlider};

// The parameter a slider's tag drives, or -1 for any other tag.
constexpr int parameterForTag(std::int32_t tag) {
    for (int i = 0; i < kParameterCount; ++i)
        if (kSliderTags[i] == tag) return i;
    return -1;
}

}  // namespace sonivex
