// The listener's own named presets: one small text file each, NAME.preset
// under $XDG_CONFIG_HOME/sonivex/presets/, holding the four values as the
// settings file writes them. A name is a plain word (never a path) and
// never one of the built-in presets' names; a file that cannot be read is
// passed over and named once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/parameters.h"

namespace sonivex::desktop {

inline constexpr std::size_t kOwnPresetNameMax = 32;
inline constexpr std::size_t kOwnPresetsMax = 256;

struct OwnPreset {
    std::string name;
    float values[kParameterCount];
};

// 1 to 32 of A-Z a-z 0-9 _ -, not a built-in preset's name in any case, and
// not one of the preset command's own words.
bool ownPresetName(std::string_view name);

// $XDG_CONFIG_HOME/sonivex/presets, or ~/.config/sonivex/presets; empty when
// neither is known.
std::string ownPresetFolder();

// The presets in the folder, by name; `skipped` names the files passed over.
std::vector<OwnPreset> readOwnPresets(const std::string& folder, std::vector<std::string>& skipped);
// The one of that name; false when there is none or it cannot be read.
bool readOwnPreset(const std::string& folder, const std::string& name, OwnPreset& preset);
bool writeOwnPreset(const std::string& folder, const OwnPreset& preset, std::string& error);
bool deleteOwnPreset(const std::string& folder, const std::string& name, std::string& error);

// A preset file's text, and back (false for anything but four values in range).
std::string formatOwnPreset(const OwnPreset& preset);
bool parseOwnPreset(std::string_view text, OwnPreset& preset);

}  // namespace sonivex::desktop
