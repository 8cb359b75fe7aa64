// libFuzzer target for the saved settings as the registry hands them over:
// one value's reader, registry type and bytes, whatever they are. A value
// taken must be what its bytes say; one refused must leave the reader's
// output exactly as it was.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "panel/saved_settings.h"

namespace {

using namespace sonivex;

void checkText(bool installFolder, std::uint32_t type, const std::uint8_t* bytes, std::size_t size) {
    char text[kSavedTextBufferSize];
    std::memset(text, 0x5A, sizeof text);
    const bool taken = installFolder ? decodeInstallFolder(type, bytes, size, text)
                                     : decodeSavedText(type, bytes, size, text);
    if (!taken) {
        for (char c : text)
            if (c != 0x5A) std::abort();
        return;
    }
    if (type != kRegistryText || size > kSavedTextBufferSize) std::abort();
    const void* end = std::memchr(text, '\0', sizeof text);
    if (end == nullptr) std::abort();
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - text);
    // The characters up to the data's first zero, or all of shorter data.
    if (length > size || std::memcmp(text, bytes, length) != 0) std::abort();
    if (length < size && bytes[length] != 0) std::abort();
    if (length == size && size == kSavedTextBufferSize) std::abort();
    if (installFolder && length == 0) std::abort();
}

void checkNumber(const std::uint8_t* bytes, std::size_t size) {
    float value = -7.0f;
    if (!decodeSavedFloat(bytes, size, value)) {
        if (value != -7.0f) std::abort();
        return;
    }
    if (size != 4 || std::isnan(value) || std::memcmp(&value, bytes, 4) != 0) std::abort();
    std::int32_t coordinate = 12345;
    const double t = std::trunc(static_cast<double>(value));
    if (savedCoordinate(value, coordinate)) {
        if (static_cast<double>(coordinate) != t) std::abort();
    } else if (coordinate != 12345 || (t >= -2147483648.0 && t <= 2147483647.0)) {
        std::abort();
    }
}

// A size is 1, 2 or 3, and other than 1 only from a four-byte number
// holding it.
void checkScale(std::uint32_t type, const std::uint8_t* bytes, std::size_t size) {
    const int scale = decodePanelScale(type, bytes, size);
    if (scale < 1 || scale > 3) std::abort();
    if (scale == 1) return;
    if (type != kRegistryNumber || size != 4 || bytes[0] != scale || bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 0)
        std::abort();
}

}  // namespace

// Input: one byte choosing the reader, four bytes of registry type, then the
// value's data.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const std::uint32_t type = static_cast<std::uint32_t>(data[1]) | (static_cast<std::uint32_t>(data[2]) << 8) |
                               (static_cast<std::uint32_t>(data[3]) << 16) |
                               (static_cast<std::uint32_t>(data[4]) << 24);
    const std::uint8_t* bytes = data + 5;
    const std::size_t length = size - 5;
    switch (data[0] % 4) {
    case 0: checkNumber(bytes, length); break;
    case 1: checkText(false, type, bytes, length); break;
    case 3: checkScale(type, bytes, length); break;
    default: checkText(true, type, bytes, length); break;
    }
    return 0;
}
