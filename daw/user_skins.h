// The folder of the user's own skins, for a DAW shell's panel on Linux: the
// one the LV2 panel and the desktop program list too, so that a skin put
// there shows in every Sonivex panel. Empty without an absolute HOME.
#pragma once

#include <cstdlib>
#include <string>

namespace sonivex::daw {

inline std::string userSkinFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? std::string(home) + "/.config/sonivex/skins" : std::string();
}

}  // namespace sonivex::daw
