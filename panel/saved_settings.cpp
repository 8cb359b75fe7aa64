/*
 * Checks raw registry bytes and converts them to floats, texts, a panel scale or a window
 * coordinate. Each decoder tests type or size before it reads, and writes its output only after
 * the value has passed.
 */
#include "panel/saved_settings.h"

#include <cmath>
#include <cstring>

#include "gui/panel_scale.h"

namespace sonivex {

bool decodeSavedFloat(const std::uint8_t* bytes, std::size_t size, float& value) {
    if (bytes == nullptr || size != sizeof value) return false;
    float read;
    std::memcpy(&read, bytes, sizeof read);
    if (std::isnan(read)) return false;
    value = read;
    return true;
}

bool decodeSavedText(std::uint32_t type, const std::uint8_t* bytes, std::size_t size,
                     char (&text)[kSavedTextBufferSize]) {
    if (type != kRegistryText) return false;
    if (size > kSavedTextBufferSize || (size > 0 && bytes == nullptr)) return false;
    // The search stops at size, so unterminated data is never overrun. 259 bytes without a zero
    // give length 259 and put the terminator in the last place, text[259].
    const void* zero = size > 0 ? std::memchr(bytes, '\0', size) : nullptr;
    std::size_t length = size;
    if (zero != nullptr) {
        length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes);
    } else if (size == kSavedTextBufferSize) {
        return false;  // no room left for the terminator
    }
    if (length > 0) std::memcpy(text, bytes, length);
    text[length] = '\0';
    return true;
}

bool decodeInstallFolder(std::uint32_t type, const std::uint8_t* bytes, std::size_t size,
                         char (&text)[kSavedTextBufferSize]) {
    // Decoded into a local buffer first, because an empty text passes decodeSavedText and would
    // already have overwritten the caller's folder.
    char read[kSavedTextBufferSize];
    if (!decodeSavedText(type, bytes, size, read) || read[0] == '\0') return false;
    std::memcpy(text, read, std::strlen(read) + 1);
    return true;
}

int decodePanelScale(std::uint32_t type, const std::uint8_t* bytes, std::size_t size) {
    if (type != kRegistryNumber || bytes == nullptr || size != 4) return 1;
    std::uint32_t v = 0;
    std::memcpy(&v, bytes, sizeof v);  // the registry's numbers are little-endian, as is x86
    return panelScaleFrom(static_cast<long long>(v));
}

bool savedCoordinate(float v, std::int32_t& out) {
    const double t = std::trunc(static_cast<double>(v));
    // Written as a negated range so that a NaN, which fails both comparisons, is refused along
    // with infinities. Double holds both limits exactly, where float would round the upper one to
    // 2147483648. A value of -0.9 truncates to 0 and passes.
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) return false;
    out = static_cast<std::int32_t>(t);
    return true;
}

}  // namespace sonivex
