// SHA-256 of a byte string, for the committed digests of the sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sonivex::sound {

// Lower-case hexadecimal, 64 characters.
std::string sha256Hex(const std::uint8_t* data, std::size_t size);

}  // namespace sonivex::sound
