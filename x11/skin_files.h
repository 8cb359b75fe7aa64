// The skins an X11 panel offers and the rule every shell keeps for them:
// the bundle's own (soni*.bmp beside builtin.bmp and about.bmp) first, then
// the user's (*.bmp, marked as their own), each listed by name without
// ".bmp"; and a file becomes the skin only when it decodes at the layout's
// size or larger. A skin that fails the rule is neither shown nor kept in
// the settings: what was there stays.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sonivex::x11 {

// No more skin files than this are listed (sorted by name, bundle's
// first); the menu says how many there were.
inline constexpr std::size_t kMaxListedSkins = 1000;

struct SkinFile {
    std::string path;
    std::string label;
};

// Appends the files in `folder` whose names match `pattern`, by name, each
// labelled with its name (less ".bmp") and `mark`, while `out` holds fewer
// than kMaxListedSkins. Returns how many matched, listed or not.
std::size_t listSkins(const std::string& folder, const char* pattern, const char* mark, std::vector<SkinFile>& out);

// Where one panel's skins are: the bundle's folder, and the user's ("" for none).
struct SkinFolders {
    std::string bundle;
    std::string user;
};

// The listing the menu and the logo button step through.
struct SkinList {
    std::vector<SkinFile> files;
    std::size_t found = 0;  // listed in files or not

    // Reads both folders again.
    void list(const SkinFolders& folders);
};

// True when `path` may become the skin: a path the skin backend accepts,
// naming a BMP that decodes at least as large as the panel's layout.
bool skinFits(const std::string& path);

}  // namespace sonivex::x11
