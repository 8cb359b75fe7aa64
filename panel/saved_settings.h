// What a value read from the registry is worth, from its bytes, its type and
// its size alone: the portable half of the saved settings, which the Win32
// registry code feeds and the fuzzers drive. Whatever the bytes, nothing
// here reads past `size` bytes, and a refused value leaves its output as it
// was.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sonivex {

// The registry's number for REG_SZ, so that this file needs no platform
// header.
inline constexpr std::uint32_t kRegistryText = 1;
// And for REG_DWORD, the type the numbers are stored with.
inline constexpr std::uint32_t kRegistryNumber = 4;

// Texts read from the registry: 259 characters and the terminator.
inline constexpr std::size_t kSavedTextBufferSize = 260;

// A number: any value of exactly four bytes, whatever its type, holding a
// float that is not a NaN (which can be neither a slider value, a preset nor
// a position).
bool decodeSavedFloat(const std::uint8_t* bytes, std::size_t size, float& value);

// A path ("InstallDir", "LastBitmap"): only a REG_SZ is a text, so a number
// or binary data stored under the name counts as missing. At most 259
// characters: a value that fills all 260 bytes without a terminator, or
// that is longer, counts as missing too. Data shorter than 260 bytes
// without its terminator ends where the data ends. `text` gets the
// characters up to the first zero and its terminator.
bool decodeSavedText(std::uint32_t type, const std::uint8_t* bytes, std::size_t size,
                     char (&text)[kSavedTextBufferSize]);

// The install folder: a text as above that is not empty (an empty folder
// would send the skin search to the root of the current drive).
bool decodeInstallFolder(std::uint32_t type, const std::uint8_t* bytes, std::size_t size,
                         char (&text)[kSavedTextBufferSize]);

// The panel's size, "PanelScale": a REG_DWORD of 1, 2 or 3. Anything else
// (another type or size, 0, 4, a float's bytes) reads as 1, the panel's own
// size.
int decodePanelScale(std::uint32_t type, const std::uint8_t* bytes, std::size_t size);

// trunc(v) as a window coordinate; false when it does not fit one.
bool savedCoordinate(float v, std::int32_t& out);

}  // namespace sonivex
