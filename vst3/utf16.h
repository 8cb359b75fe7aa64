// The format's texts are UTF-16 in fixed arrays; ours are ASCII.
#pragma once

#include <cstddef>

#include "vst3/vst3_abi.h"

namespace sonivex::vst3 {

// Always terminated; cut at the array's end.
template <std::size_t N>
void copyText(char16 (&to)[N], const char* from) {
    std::size_t i = 0;
    for (; from != nullptr && from[i] != '\0' && i + 1 < N; ++i)
        to[i] = static_cast<char16>(static_cast<unsigned char>(from[i]));
    to[i] = 0;
}
inline void copyText(char16* to, std::size_t capacity, const char* from) {
    std::size_t i = 0;
    for (; from != nullptr && from[i] != '\0' && i + 1 < capacity; ++i)
        to[i] = static_cast<char16>(static_cast<unsigned char>(from[i]));
    if (capacity > 0) to[i] = 0;
}
template <std::size_t N>
void copyText(char (&to)[N], const char* from) {
    std::size_t i = 0;
    for (; from != nullptr && from[i] != '\0' && i + 1 < N; ++i) to[i] = from[i];
    to[i] = '\0';
}
// ASCII of a UTF-16 text, anything else as '?'; false when it did not fit.
inline bool narrowText(const char16* from, char* to, std::size_t capacity) {
    std::size_t i = 0;
    for (; from[i] != 0; ++i) {
        if (i + 1 >= capacity) {
            to[i] = '\0';
            return false;
        }
        to[i] = from[i] < 128 ? static_cast<char>(from[i]) : '?';
    }
    to[i] = '\0';
    return true;
}

}  // namespace sonivex::vst3
