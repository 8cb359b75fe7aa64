// The plug-in's registry settings as the tests see them: written before
// Init, read back after Quit, removed before and after every test. Tests of
// one run share one Wine prefix, and so one registry: every test program
// that starts the DLL runs under the CTest resource lock "sonivex-registry".
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonivex::test {

inline constexpr char kMainKey[] = "Software\\Kestrow Systems\\Sonivex\\Winamp\\1.1";
inline constexpr char kLastSettingsSubkey[] = "Software\\Kestrow Systems\\Sonivex\\Winamp\\1.1\\LastSettings";

enum class Key { kMain, kLastSettings };

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> bytes;
};

// Removes the plug-in's key with everything in it.
void clearSavedSettings();

void writeValue(Key key, const std::string& name, DWORD type, const std::vector<std::uint8_t>& bytes);
// A REG_DWORD holding the float's four bytes, as the plug-in stores numbers.
void writeFloat(const std::string& name, float value);
void writeText(Key key, const std::string& name, const std::string& text);

std::optional<RegistryValue> readValue(Key key, const std::string& name);
// The float in a 4-byte value of LastSettings, if there is one.
std::optional<float> readFloat(const std::string& name);

std::vector<std::uint8_t> floatBytes(float value);
std::vector<std::uint8_t> textBytes(const std::string& text);  // with its terminator

// Clears the settings now and again when it goes.
class CleanSettings {
public:
    CleanSettings() { clearSavedSettings(); }
    ~CleanSettings() { clearSavedSettings(); }
    CleanSettings(const CleanSettings&) = delete;
    CleanSettings& operator=(const CleanSettings&) = delete;
};

}  // namespace sonivex::test
