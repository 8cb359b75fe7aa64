/*
 * Lists the bitmaps in installDir that match the skin pattern, and turns a bare file name into the
 * full path kept in skinPath. Counting and naming each run a fresh directory search, so a number
 * stands for the same file in both only while the folder is unchanged. Both ways of setting the
 * path probe the bitmap before storePath replaces skinPath, so a refusal leaves the old path
 * whole.
 */
#include "panel/skin_files_win32.h"

#include <windows.h>

#include <cstring>

#include "gui/skin_bitmap.h"
#include "panel/panel_layout.h"

namespace sonivex {

namespace {

// A search of installDir; no handle when the folder cannot be entered or
// nothing matches.
class SkinSearch {
public:
    explicit SkinSearch(const char* installDir) {
        // Without entering installDir the search would run in whatever folder
        // happened to be current and offer files from there.
        if (!SetCurrentDirectoryA(installDir)) return;
        handle_ = FindFirstFileA(kSkinFilePattern, &found_);
    }
    ~SkinSearch() {
        if (found()) FindClose(handle_);
    }
    // A copy would close the same search handle a second time.
    SkinSearch(const SkinSearch&) = delete;
    SkinSearch& operator=(const SkinSearch&) = delete;

    bool found() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool next() { return FindNextFileA(handle_, &found_) != 0; }
    const char* name() const { return found_.cFileName; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA found_{};
};

}  // namespace

bool copyText(char* to, int size, const char* from) {
    if (size <= 0) return false;
    // The terminator is looked for only within size bytes. With size 4, "abc" ends at index 3 and
    // is copied whole; "abcd" shows no end, so "abc" and a terminator are stored and the result is
    // false.
    const void* end = std::memchr(from, '\0', static_cast<std::size_t>(size));
    if (end == nullptr) {
        std::memcpy(to, from, static_cast<std::size_t>(size - 1));
        to[size - 1] = '\0';
        return false;
    }
    std::memcpy(to, from, static_cast<std::size_t>(static_cast<const char*>(end) - from) + 1);
    return true;
}

std::int32_t SkinFolder::countSkinFiles() const {
    SkinSearch search(installDir);
    if (!search.found()) return 0;
    // Opening the search has already delivered the first match.
    std::int32_t count = 1;
    while (search.next()) ++count;
    return count;
}

void SkinFolder::skinFileName(std::int32_t n, char* name) const {
    name[0] = '\0';
    SkinSearch search(installDir);
    if (!search.found()) return;
    // The search opens on match 1, so match n is n - 1 steps on: two for n = 3.
    for (std::int32_t i = 1; i < n; ++i)
        if (!search.next()) break;  // ran out: the last match stays
    copyText(name, kPathBufferSize, search.name());
}

bool SkinFolder::setSkinPath(const char* name) {
    const std::size_t folder = std::strlen(installDir);
    const void* nameEnd = std::memchr(name, '\0', kPathBufferSize);
    if (nameEnd == nullptr) return false;
    const std::size_t file = static_cast<std::size_t>(static_cast<const char*>(nameEnd) - name);
    // Checked before anything is copied into the fixed buffer: a folder of 55 characters and the
    // separator leave 203 for the name.
    if (folder + 1 + file > static_cast<std::size_t>(kPathBufferSize - 1)) return false;
    char path[kPathBufferSize] = {};
    std::memcpy(path, installDir, folder);
    path[folder] = '\\';
    std::memcpy(path + folder + 1, name, file + 1);
    RgbImage probe;
    if (readSkinFile(path, kSkinSize, probe) == SkinFileRead::kTooSmall) return false;
    storePath(path);
    return true;
}

// The length is not checked here; both callers have done so.
void SkinFolder::storePath(const char* path) {
    // The whole buffer, so that the bytes after the terminator, which go
    // into the registry with it, never carry an older path's tail.
    char whole[kPathBufferSize] = {};
    std::memcpy(whole, path, std::strlen(path) + 1);
    std::memcpy(skinPath, whole, sizeof skinPath);
}

bool SkinFolder::chooseSkinFile(const char* name, std::string& refusal) {
    // A string rather than a fixed buffer, so that the refusal can quote even a path that is too
    // long.
    std::string path = std::string(installDir) + "\\" + name;
    const auto refuse = [&](const std::string& why) {
        refusal = "The skin \"" + path + "\" cannot be shown: " + why + ".\n\nThe panel keeps the skin it shows.";
        return false;
    };
    if (path.size() > static_cast<std::size_t>(kPathBufferSize - 1))
        return refuse("its path is longer than " + std::to_string(kPathBufferSize - 1) + " characters");
    RgbImage probe;
    BmpProblem problem = BmpProblem::kNone;
    switch (readSkinFile(path.c_str(), kSkinSize, probe, &problem)) {
    case SkinFileRead::kLoaded: break;
    case SkinFileRead::kTooSmall:
        return refuse("the picture is smaller than a skin's " + std::to_string(kSkinSize.width) + " x " +
                      std::to_string(kSkinSize.height) + " pixels");
    case SkinFileRead::kUnreadable: return refuse(bmpProblemText(problem));
    }
    // Read and found fit just now: no need to read it again.
    storePath(path.c_str());
    return true;
}

void SkinFolder::saveCurrentDirectory() {
    const DWORD length = GetCurrentDirectoryA(kPathBufferSize, savedDirectory_);
    // On success the length excludes the terminator; for a buffer too small it is the size needed,
    // so 260 or more means nothing usable was stored.
    directorySaved_ = length != 0 && length < static_cast<DWORD>(kPathBufferSize);
    if (!directorySaved_) savedDirectory_[0] = '\0';
}

void SkinFolder::restoreCurrentDirectory() {
    if (directorySaved_) SetCurrentDirectoryA(savedDirectory_);
}

}  // namespace sonivex
