// A plug-in's saved state, the same for every DAW format: the four controls,
// the bypass and the limiter (which an LV2 host keeps as port values) and
// what the LV2 plug-in itself saves, the panel's skin and its size.
//
// The blob is versioned and checked: "SVXS", a version, the payload's
// length, a CRC-32 of the rest, then the payload. A reader takes any
// version from 1 up whose payload holds at least the fields it knows (a
// later version only appends) and refuses anything damaged, cut short or
// out of range, leaving what it was given to fill untouched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/parameter_index.h"

namespace sonivex::shell {

// The longest skin path kept (the LV2 plug-in's limit too), terminator included.
inline constexpr int kSkinPathCapacity = 260;
// The panel's size: 0 follows the host's or the screen's scale, 1 to 3 is
// the user's choice.
inline constexpr int kFollowTheScreen = 0;
inline constexpr int kLargestPanelSize = 3;

struct State {
    float values[kParameterCount];
    bool bypass = false;
    bool limit = false;
    int panelSize = kFollowTheScreen;
    char skin[kSkinPathCapacity] = {};  // empty: the built-in skin
};

// The controls at their defaults, nothing bypassed or limited, the built-in skin.
State defaultState();

inline constexpr std::uint16_t kStateVersion = 1;
inline constexpr std::size_t kStateHeaderBytes = 16;
// Four floats, bypass, limit, size, one spare byte, the path's length, the path.
inline constexpr std::size_t kStateFixedPayloadBytes = 4 * kParameterCount + 4 + 2;
inline constexpr std::size_t kStateMaxBytes =
    kStateHeaderBytes + kStateFixedPayloadBytes + (kSkinPathCapacity - 1);
// The most a reader of this version looks at: a later version's state may be
// longer by what it appends.
inline constexpr std::size_t kStateReadLimit = 64 * 1024;

// Writes the blob into out (capacity bytes); returns its length, or 0 when
// it does not fit (kStateMaxBytes always does) or the state cannot be
// written (a skin path without its terminator).
std::size_t writeState(const State& state, unsigned char* out, std::size_t capacity);

// True, with `state` filled, for a whole, undamaged blob of version 1 or
// later; false, with `state` as it was, for anything else.
bool readState(const unsigned char* data, std::size_t size, State& state);

// CRC-32 (the zlib one), continued from `previous`.
std::uint32_t crc32(const unsigned char* data, std::size_t size, std::uint32_t previous = 0);
// What a blob's checksum field holds: the CRC-32 of its first 12 bytes and
// its payload (size: the whole blob, header included).
std::uint32_t stateChecksum(const unsigned char* blob, std::size_t size);

}  // namespace sonivex::shell
