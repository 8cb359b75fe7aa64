// A minimal PNG writer: 8-bit RGB, no compression (stored deflate blocks),
// so that the snapshot program needs no image library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sonivex {

// pixels: width x height values 0x00RRGGBB, rows top to bottom.
std::vector<std::uint8_t> encodePng(int width, int height, const std::vector<std::uint32_t>& pixels);

// False when the file cannot be written completely.
bool writePng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels);

}  // namespace sonivex
