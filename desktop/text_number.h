// Whole-word numbers from outside text (the settings file, the control
// socket): the word must be a number and nothing else, and a finite one, or
// it is refused. Bounded: a word longer than any real number is refused
// before it is copied.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace sonivex::desktop {

inline bool parseWholeFloat(std::string_view s, float& out) {
    if (s.empty() || s.size() > 32) return false;
    char buffer[40];
    s.copy(buffer, s.size());
    buffer[s.size()] = '\0';
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(buffer, &end);
    if (errno != 0 || end != buffer + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace sonivex::desktop
