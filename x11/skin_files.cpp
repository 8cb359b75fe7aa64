/*
 * Lists the bundle's and the user's skin files into one vector, so that the limit covers both
 * together, and decides by decoding whether a file may be used.
 */
#include "x11/skin_files.h"

#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>

#include "gui/skin_bitmap.h"
#include "panel/panel_layout.h"

namespace sonivex::x11 {

namespace {

std::string labelFor(const std::string& name) {
    const std::size_t n = name.size();
    // "Night.BMP" becomes "Night"; a file named just ".bmp" keeps its name, which would otherwise
    // be empty.
    if (n > 4 && fnmatch("*.[bB][mM][pP]", name.c_str(), 0) == 0) return name.substr(0, n - 4);
    return name;
}

}  // namespace

std::size_t listSkins(const std::string& folder, const char* pattern, const char* mark, std::vector<SkinFile>& out) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return 0;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (fnmatch(pattern, entry->d_name, 0) == 0) names.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (out.size() >= kMaxListedSkins) break;
        out.push_back({folder + "/" + name, labelFor(name) + mark});
    }
    // The limit does not lower this count: 1200 matches into an empty list append 1000 and return
    // 1200, from which the menu makes its "First 1000 of 1200" row.
    return names.size();
}

void SkinList::list(const SkinFolders& folders) {
    files.clear();
    found = listSkins(folders.bundle, "soni*.bmp", "", files);
    if (!folders.user.empty()) found += listSkins(folders.user, "*.bmp", " (own)", files);
}

bool skinFits(const std::string& path) {
    RgbImage check;
    return SkinBitmap::acceptablePath(path.c_str()) &&
           readSkinFile(path.c_str(), kSkinSize, check) == SkinFileRead::kLoaded;
}

}  // namespace sonivex::x11
