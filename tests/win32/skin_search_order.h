// The order in which the folder search returns the skin files, which the
// skin menu and the logo button follow; the tests compare against it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace sonivex::test {

inline std::vector<std::string> searchOrder(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((folder + "\\soni*.bmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.emplace_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

}  // namespace sonivex::test
