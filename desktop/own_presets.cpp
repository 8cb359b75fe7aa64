/*
 * Keeps each preset as a small text file of symbol=value lines and turns such files back into
 * values. `formatOwnPreset` and `parseOwnPreset` handle the text alone; the read, write and delete
 * functions add the folder and the file. Each of those three puts the name through `ownPresetName`
 * before `fileOf` builds a path from it, so no slash or dot in a name can lead out of the folder.
 * The folder is passed in by the caller, and an empty one counts as having none.
 */
#include "desktop/own_presets.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "desktop/settings_file.h"
#include "desktop/text_number.h"
#include "engine/presets.h"

namespace sonivex::desktop {
namespace {

constexpr const char* kSuffix = ".preset";
constexpr std::size_t kPresetFileMax = 1024;

std::string fileOf(const std::string& folder, const std::string& name) { return folder + "/" + name + kSuffix; }

}  // namespace

bool ownPresetName(std::string_view name) {
    if (name.empty() || name.size() > kOwnPresetNameMax) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    // `findPreset` needs a terminated string, which a view doesn't promise, hence the copy. The
    // command words are compared exactly: "list" is refused, "List" is not.
    return findPreset(std::string(name).c_str()) < 0 && name != "save" && name != "delete" && name != "list";
}

std::string ownPresetFolder() {
    const std::string settings = settingsPath();
    if (settings.empty()) return std::string();
    // Swaps the last part of the settings path: ".config/sonivex/settings" gives
    // ".config/sonivex/presets".
    return settings.substr(0, settings.rfind('/')) + "/presets";
}

std::string formatOwnPreset(const OwnPreset& p) {
    std::string out = "# A Sonivex preset of your own.\n";
    for (int i = 0; i < kParameterCount; ++i) out += std::string(kParameters[i].symbol) + "=" + shortestText(p.values[i]) + "\n";
    return out;
}

// Lines may come in any order, but each control must appear exactly once and an unknown key fails
// the whole text. `p` may already hold some new values when this returns false.
bool parseOwnPreset(std::string_view text, OwnPreset& p) {
    bool seen[kParameterCount] = {};
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // Each line must end in a newline, so a file cut off in the middle of its last line is
        // refused, not read with a shortened number.
        if (end == std::string_view::npos) return false;
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return false;
        bool known = false;
        for (int i = 0; i < kParameterCount; ++i) {
            if (line.substr(0, eq) != kParameters[i].symbol) continue;
            float v;
            // The bounds are written as negated comparisons so that NaN, for which every
            // comparison is false, is refused too.
            if (seen[i] || !parseWholeFloat(line.substr(eq + 1), v) || !(v >= kParameters[i].minimum) ||
                !(v <= kParameters[i].maximum))
                return false;
            p.values[i] = v;
            seen[i] = known = true;
        }
        if (!known) return false;
    }
    return std::all_of(seen, seen + kParameterCount, [](bool b) { return b; });
}

bool readOwnPreset(const std::string& folder, const std::string& name, OwnPreset& preset) {
    if (folder.empty() || !ownPresetName(name)) return false;
    // O_NOFOLLOW makes the open fail when the preset file itself is a symbolic link.
    const int fd = ::open(fileOf(folder, name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    // One byte more than the limit shows up a file that is too long: 1024 bytes are accepted,
    // while a longer file fills all 1025 and is refused instead of being parsed in part.
    char text[kPresetFileMax + 1];
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, text, sizeof text);
    ::close(fd);
    if (n < 0 || static_cast<std::size_t>(n) > kPresetFileMax) return false;
    preset.name = name;
    return parseOwnPreset(std::string_view(text, static_cast<std::size_t>(n)), preset);
}

std::vector<OwnPreset> readOwnPresets(const std::string& folder, std::vector<std::string>& skipped) {
    std::vector<OwnPreset> presets;
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (dir == nullptr) return presets;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        const std::size_t suffix = std::strlen(kSuffix);
        // Files with another ending are ignored without being reported, as is one called just
        // ".preset", which has no name.
        if (file.size() <= suffix || file.compare(file.size() - suffix, suffix, kSuffix) != 0) continue;
        OwnPreset p;
        // `skipped` also gets the files beyond the 256th good preset. readdir gives no set order,
        // so which ones those are doesn't follow their names.
        if (presets.size() < kOwnPresetsMax && readOwnPreset(folder, file.substr(0, file.size() - suffix), p))
            presets.push_back(p);
        else
            skipped.push_back(file.substr(0, 64));
    }
    ::closedir(dir);
    // Sorting by bytes puts capitals before small letters: "Zed" comes before "alto".
    std::sort(presets.begin(), presets.end(), [](const OwnPreset& a, const OwnPreset& b) { return a.name < b.name; });
    return presets;
}

bool writeOwnPreset(const std::string& folder, const OwnPreset& preset, std::string& error) {
    if (folder.empty()) {
        error = "neither XDG_CONFIG_HOME nor HOME is set";
        return false;
    }
    if (!ownPresetName(preset.name)) {
        error = "a preset's name is 1 to 32 letters, digits, _ or -, and not a built-in preset's";
        return false;
    }
    return writeFileAtomically(fileOf(folder, preset.name), formatOwnPreset(preset), error);
}

bool deleteOwnPreset(const std::string& folder, const std::string& name, std::string& error) {
    // The order matters: unlink is reached only with a folder and a well-formed name.
    if (folder.empty() || !ownPresetName(name) || ::unlink(fileOf(folder, name).c_str()) != 0) {
        error = "there is no preset of your own named " + name.substr(0, 32);
        return false;
    }
    return true;
}

}  // namespace sonivex::desktop
