/*
 * Writes, reads and removes registry values under the current user's key, byte for byte, so that a
 * test controls exactly what the plug-in finds and sees exactly what it left. The float and text
 * helpers convert to or from raw bytes and go through writeValue and readValue. Each call opens
 * and closes its own handle, so no state is kept between calls.
 */
#include "tests/win32/saved_settings.h"

#include <cstring>
#include <stdexcept>

namespace sonivex::test {
namespace {

const char* pathOf(Key key) { return key == Key::kMain ? kMainKey : kLastSettingsSubkey; }

}  // namespace

void clearSavedSettings() {
    const LSTATUS status = RegDeleteTreeA(HKEY_CURRENT_USER, kMainKey);
    // A key that does not exist is already the wanted state, so it counts as success.
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
        // The result is ignored because the key itself may be gone by now.
        RegDeleteKeyA(HKEY_CURRENT_USER, kMainKey);
        return;
    }
    throw std::runtime_error("cannot remove the plug-in's registry key (error " + std::to_string(status) + ")");
}

// Creates the key when it is missing and opens it otherwise. The bytes are not checked against the
// type, so a test can also store a text without terminator or a number of the wrong size.
void writeValue(Key key, const std::string& name, DWORD type, const std::vector<std::uint8_t>& bytes) {
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, pathOf(key), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        throw std::runtime_error(std::string("cannot create ") + pathOf(key));
    // Wine's RegSetValueExA looks at the byte after a text that has no
    // terminator and stores a terminator too when that byte is zero; a
    // non-zero byte there keeps what is stored exactly what was given.
    std::vector<std::uint8_t> guarded(bytes);
    guarded.push_back('#');
    // The size passed is that of the original bytes, so the guard is not stored: three bytes make
    // a buffer of four and a value of three.
    const LSTATUS status = RegSetValueExA(handle, name.c_str(), 0, type, guarded.data(),
                                          static_cast<DWORD>(bytes.size()));
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) throw std::runtime_error("cannot write " + name);
}

void writeFloat(const std::string& name, float value) {
    writeValue(Key::kLastSettings, name, REG_DWORD, floatBytes(value));
}

void writeText(Key key, const std::string& name, const std::string& text) {
    writeValue(key, name, REG_SZ, textBytes(text));
}

// A missing key and a missing value both give an empty result; a value that exists with no data
// gives a RegistryValue with empty bytes.
std::optional<RegistryValue> readValue(Key key, const std::string& name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, pathOf(key), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
    RegistryValue value;
    DWORD size = 0;
    // Without a buffer this call only reports type and size; the second one fetches the data.
    LSTATUS status = RegQueryValueExA(handle, name.c_str(), nullptr, &value.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.bytes.resize(size);
        status = RegQueryValueExA(handle, name.c_str(), nullptr, &value.type,
                                  value.bytes.empty() ? nullptr : value.bytes.data(), &size);
        value.bytes.resize(size);
    }
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

std::optional<float> readFloat(const std::string& name) {
    const std::optional<RegistryValue> value = readValue(Key::kLastSettings, name);
    // Only the length is tested, not the type: any value of four bytes is read as a float.
    if (!value || value->bytes.size() != 4) return std::nullopt;
    float f;
    // Copying the bytes avoids reading them through a pointer of another type, which the language
    // does not allow.
    std::memcpy(&f, value->bytes.data(), sizeof f);
    return f;
}

std::vector<std::uint8_t> floatBytes(float value) {
    // In memory order, so on little-endian x86 1.0f becomes 00 00 80 3F.
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

std::vector<std::uint8_t> textBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // The registry counts the terminator in a text's size: "ab" is stored as three bytes.
    bytes.push_back(0);
    return bytes;
}

}  // namespace sonivex::test
