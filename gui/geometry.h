// The toolkit's small value types: pointer positions, inclusive pixel
// rectangles, four-character codes and the opaque window handle.
#pragma once

#include <cstdint>

namespace sonivex {

// A window handle as portable code sees it: an HWND in the DLL, whatever the
// native front end chooses elsewhere. Only platform backends look inside.
using WindowHandle = void*;

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

// Inclusive on all four edges, in the field order top, left, bottom, right.
struct ViewRect {
    float top = 0.0f;
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
};

// "SlBs" -> 0x536C4273: the first letter is the most significant byte.
constexpr std::int32_t fourCC(const char (&code)[5]) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}

// Sent by every broadcaster while it is being destroyed.
inline constexpr std::int32_t kDestroyedMessage = fourCC("Bded");

}  // namespace sonivex
