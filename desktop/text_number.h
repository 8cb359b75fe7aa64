// Whole-word numbers from outside text (the settings file, the control
// socket): the word must be a number and nothing else, and a finite one, or
// it is refused. Bounded: a word longer than any real number is refused
// before it is copied.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// The shortest text that reads back as the same float: 0.3 rather than
// 0.300000012, what the listener typed.
inline std::string shortestText(float v) {
    char text[40];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
        if (std::strtof(text, nullptr) == v) break;
    }
    return text;
}

}  // namespace sonivex::desktop
