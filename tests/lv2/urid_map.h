// The host's URID map for the plug-in and its UI: every URI gets the next
// number the first time it is asked for, and keeps it.
#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <string>

namespace sonivex::lv2test {

class UridMap {
public:
    LV2_URID map(const char* uri) {
        auto [it, added] = ids_.emplace(uri, static_cast<LV2_URID>(ids_.size() + 1));
        return it->second;
    }
    LV2_URID_Map feature{this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->map(uri); }};

private:
    std::map<std::string, LV2_URID> ids_;
};

}  // namespace sonivex::lv2test
