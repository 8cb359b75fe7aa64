/*
 * Turns a State into a flat byte blob and back. The writer puts the payload behind a gap left for
 * the header, then fills in the header, checksum last because it covers the rest. The reader goes
 * the other way: header fields, checksum, then each value, all into a local State that reaches the
 * caller only once everything has passed. Both go through the byte helpers here, so struct layout
 * never reaches the blob.
 */
#include "shell/state.h"

#include <cstring>

#include "engine/parameters.h"

namespace sonivex::shell {
namespace {

constexpr unsigned char kMagic[4] = {'S', 'V', 'X', 'S'};

// Little-endian whatever the machine, so that a session moves between them.
void put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t get32(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

std::uint32_t stateChecksum(const unsigned char* blob, std::size_t size) {
    // The CRC of bytes 0 to 11 seeds the one over the payload, which skips only the checksum's own
    // four bytes at 12. The size must be at least the header's, or the subtraction wraps;
    // readState tests that first.
    return crc32(blob + kStateHeaderBytes, size - kStateHeaderBytes, crc32(blob, 12));
}

State defaultState() {
    State s;
    for (int i = 0; i < kParameterCount; ++i) s.values[i] = kParameters[i].defaultValue;
    return s;
}

std::uint32_t crc32(const unsigned char* data, std::size_t size, std::uint32_t previous) {
    // Inverting here undoes the inversion at the previous call's end, so two chained calls give
    // the CRC of the joined bytes.
    std::uint32_t c = ~previous;
    for (std::size_t i = 0; i < size; ++i) {
        c ^= data[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

std::size_t writeState(const State& state, unsigned char* out, std::size_t capacity) {
    const void* end = std::memchr(state.skin, '\0', sizeof state.skin);
    if (end == nullptr) return 0;
    const std::size_t pathLength = static_cast<const char*>(end) - state.skin;
    const std::size_t payload = kStateFixedPayloadBytes + pathLength;
    const std::size_t total = kStateHeaderBytes + payload;
    if (out == nullptr || capacity < total) return 0;

    unsigned char* p = out + kStateHeaderBytes;
    for (int i = 0; i < kParameterCount; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &state.values[i], sizeof bits);
        put32(p, bits);
        p += 4;
    }
    *p++ = state.bypass ? 1 : 0;
    *p++ = state.limit ? 1 : 0;
    *p++ = static_cast<unsigned char>(state.panelSize);
    *p++ = 0;
    put16(p, static_cast<std::uint16_t>(pathLength));
    p += 2;
    std::memcpy(p, state.skin, pathLength);

    std::memcpy(out, kMagic, 4);
    put16(out + 4, kStateVersion);
    put16(out + 6, 0);
    put32(out + 8, static_cast<std::uint32_t>(payload));
    put32(out + 12, stateChecksum(out, total));
    return total;
}

bool readState(const unsigned char* data, std::size_t size, State& state) {
    if (data == nullptr || size < kStateHeaderBytes || std::memcmp(data, kMagic, 4) != 0) return false;
    const std::uint16_t version = get16(data + 4);
    const std::uint32_t payload = get32(data + 8);
    // The length must match exactly, so both missing and extra bytes are refused.
    if (version < 1 || payload < kStateFixedPayloadBytes || payload != size - kStateHeaderBytes) return false;
    const unsigned char* p = data + kStateHeaderBytes;
    if (stateChecksum(data, size) != get32(data + 12)) return false;

    State s;
    for (int i = 0; i < kParameterCount; ++i) {
        const std::uint32_t bits = get32(p);
        p += 4;
        std::memcpy(&s.values[i], &bits, sizeof bits);
        if (!kParameters[i].accepts(s.values[i])) return false;
    }
    const unsigned bypass = *p++, limit = *p++, panelSize = *p++;
    ++p;
    if (bypass > 1 || limit > 1 || panelSize > kLargestPanelSize) return false;
    s.bypass = bypass == 1;
    s.limit = limit == 1;
    s.panelSize = static_cast<int>(panelSize);
    const std::size_t pathLength = get16(p);
    p += 2;
    // The >= leaves room for the terminator: of 260 bytes a path may use 259. The second test
    // keeps the copy inside the payload.
    if (pathLength >= static_cast<std::size_t>(kSkinPathCapacity) ||
        pathLength > payload - kStateFixedPayloadBytes)
        return false;
    // Version 1 ends with the path; a later one may append more.
    if (version == 1 && pathLength != payload - kStateFixedPayloadBytes) return false;
    // The writer measures the path up to its first zero byte, so it cannot have produced a zero
    // inside one.
    if (std::memchr(p, '\0', pathLength) != nullptr) return false;
    std::memcpy(s.skin, p, pathLength);
    s.skin[pathLength] = '\0';
    state = s;
    return true;
}

}  // namespace sonivex::shell
