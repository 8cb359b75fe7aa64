// The skin files in the install folder ("soni*.bmp"): a shell's install
// folder and skin path, and the saved current directory that every folder
// search is bracketed with, in one SkinFolder per shell (the DLL keeps its
// own in its one slot). Win32 only; main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "gui/skin_bitmap.h"

namespace sonivex {

// Every text buffer here: 259 characters and the terminator.
inline constexpr int kPathBufferSize = 260;

inline constexpr char kSkinFilePattern[] = "soni*.bmp";
inline constexpr char kDefaultInstallDir[] = "C:\\Program Files\\Winamp\\Plugins\\Sonivex 1.1 for Winamp";

// Bounded copy that always terminates; false (and `to` holds as much as
// fits) when `from` did not fit.
bool copyText(char* to, int size, const char* from);

class SkinFolder {
public:
    // The plug-in's install folder, in which the skin files lie.
    char installDir[kPathBufferSize] = {};
    // The full path of the skin file shown now (or last chosen).
    char skinPath[kPathBufferSize] = {};

    // Both make installDir the current directory; callers bracket them with
    // saveCurrentDirectory() and restoreCurrentDirectory().
    // The number of files (and folders) matching kSkinFilePattern in
    // installDir; 0 when installDir cannot be entered.
    std::int32_t countSkinFiles() const;
    // The bare name of match n (from 1) in the folder search's order: n of 1
    // or less gives the first, n past the end the last, no match an empty
    // name. `name` holds kPathBufferSize characters.
    void skinFileName(std::int32_t n, char* name) const;

    // skinPath = installDir + "\" + name. A result longer than 259
    // characters is not formed, nor one naming a bitmap smaller than the
    // skin's layout (kSkinSize), which could never be shown and must not be
    // saved as the skin to come back to: false, and skinPath stays as it
    // was. A file that cannot be read at all is named all the same.
    bool setSkinPath(const char* name);

    // The user's choice of a skin file by its bare name: skinPath names it
    // only when it can be shown. Otherwise false, skinPath stays, and
    // `refusal` says which file and why, for the user.
    bool chooseSkinFile(const char* name, std::string& refusal);

    // The process's current directory, remembered and put back around every
    // folder search. A directory too long to remember is not put back later.
    void saveCurrentDirectory();
    void restoreCurrentDirectory();

private:
    // path (shorter than kPathBufferSize) becomes skinPath.
    void storePath(const char* path);
    char savedDirectory_[kPathBufferSize] = {};
    bool directorySaved_ = false;
};

}  // namespace sonivex
