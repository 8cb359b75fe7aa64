#include "panel/settings_registry_win32.h"

#include <windows.h>

#include <cstring>
#include <optional>

#include "gui/skin_bitmap.h"
#include "panel/panel_layout.h"
#include "panel/saved_settings.h"
#include "panel/skin_files_win32.h"

namespace sonivex {

static_assert(kRegistryText == REG_SZ);
static_assert(kSavedTextBufferSize == kPathBufferSize);

namespace {

// An open key, closed when it goes out of scope.
class Key {
public:
    static Key open(const char* path) {
        Key key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key.handle_) != ERROR_SUCCESS)
            key.handle_ = nullptr;
        return key;
    }
    static Key create(const char* path) {
        Key key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key.handle_, nullptr) != ERROR_SUCCESS)
            key.handle_ = nullptr;
        return key;
    }
    Key(Key&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (handle_ != nullptr) RegCloseKey(handle_);
    }

    explicit operator bool() const { return handle_ != nullptr; }

    // Any value of exactly four bytes, whatever its registry type, that is
    // not a NaN (decodeSavedFloat).
    bool readFloat(const char* name, float& value) const {
        std::uint8_t bytes[4];
        DWORD size = sizeof bytes;
        if (RegQueryValueExA(handle_, name, nullptr, nullptr, bytes, &size) != ERROR_SUCCESS) return false;
        return decodeSavedFloat(bytes, size, value);
    }

    // A path of at most 259 characters into `text` (kPathBufferSize), through
    // `decode` (decodeSavedText or decodeInstallFolder). A value of another
    // type, longer, or filling all 260 bytes without a terminator, is not
    // read and leaves `text` alone.
    using TextDecoder = bool (*)(std::uint32_t, const std::uint8_t*, std::size_t, char (&)[kSavedTextBufferSize]);
    bool readText(const char* name, char (&text)[kPathBufferSize], TextDecoder decode) const {
        std::uint8_t bytes[kPathBufferSize];
        DWORD type = REG_NONE;
        DWORD size = sizeof bytes;
        if (RegQueryValueExA(handle_, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS) return false;
        return decode(type, bytes, size, text);
    }

    void writeFloat(const char* name, float value) const {
        unsigned char bytes[4];
        std::memcpy(bytes, &value, sizeof bytes);
        RegSetValueExA(handle_, name, 0, REG_DWORD, bytes, sizeof bytes);
    }

    // The whole buffer: the text, its terminator and whatever follows.
    void writeTextBuffer(const char* name, const char (&buffer)[kPathBufferSize]) const {
        RegSetValueExA(handle_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(buffer), sizeof buffer);
    }

private:
    Key() = default;
    HKEY handle_ = nullptr;
};

}  // namespace

void loadWindowPosition(WindowPosition& position) {
    const Key key = Key::open(kLastSettingsKey);
    if (!key) {
        position.x = CW_USEDEFAULT;
        position.y = CW_USEDEFAULT;
        return;
    }
    float v = 0.0f;
    if (key.readFloat("WX", v)) savedCoordinate(v, position.x);
    if (key.readFloat("WY", v)) savedCoordinate(v, position.y);
}

void loadInstallSettings(SkinFolder& folder) {
    char (&installDir)[kPathBufferSize] = folder.installDir;
    char (&skinPath)[kPathBufferSize] = folder.skinPath;
    {
        const Key key = Key::open(kSettingsKey);
        // A missing, mistyped or empty install folder: the default one.
        if (!key || !key.readText("InstallDir", installDir, decodeInstallFolder))
            copyText(installDir, kPathBufferSize, kDefaultInstallDir);
    }
    char lastBitmap[kPathBufferSize] = {};
    bool haveLastBitmap = false;
    {
        const Key key = Key::open(kSettingsKey);
        if (key) haveLastBitmap = key.readText("LastBitmap", lastBitmap, decodeSavedText);
    }
    // A saved skin too small for the layout is never shown; the default
    // takes its place, and with it the value saved at the end.
    RgbImage probe;
    if (haveLastBitmap && readSkinFile(lastBitmap, kSkinSize, probe) == SkinFileRead::kTooSmall)
        haveLastBitmap = false;
    if (haveLastBitmap) {
        std::memcpy(skinPath, lastBitmap, sizeof skinPath);
    } else if (!folder.setSkinPath(kDefaultSkinFileName)) {
        // An install folder of 259 characters leaves no room for the file
        // name: no skin file is named, and the built-in skin stays.
        std::memset(skinPath, 0, sizeof skinPath);
    }
}

void loadControlSettings(Panel& panel) {
    const Key key = Key::open(kLastSettingsKey);
    if (!key) {
        panel.controller().applyPreset(0.0f);
        return;
    }
    std::optional<float> preset;
    std::optional<float> values[kParameterCount];
    float v = 0.0f;
    // trunc(PR) in 0 to 4, which is -1 < PR < 5.
    if (key.readFloat("PR", v) && v > -1.0f && v < 5.0f) preset = v;
    // The stages take the slider's value, clamped, never the raw one.
    for (int i = 0; i < kParameterCount; ++i)
        if (key.readFloat(kParameters[i].registryName, v)) values[i] = v;
    panel.controller().loadSettings(preset, values);
}

void saveSettings(const Panel& panel, const SkinFolder& folder, const WindowPosition& position) {
    {
        const Key key = Key::create(kSettingsKey);
        if (key) key.writeTextBuffer("LastBitmap", folder.skinPath);
    }
    const Key key = Key::create(kLastSettingsKey);
    if (!key) return;
    const PanelControls& controls = panel.controls();
    for (int i = 0; i < kParameterCount; ++i) {
        const Slider* slider = controls.slider(i);
        if (slider != nullptr) key.writeFloat(kParameters[i].registryName, slider->value());
    }
    if (controls.presetButton != nullptr) key.writeFloat("PR", controls.presetButton->value());
    key.writeFloat("WX", static_cast<float>(position.x));
    key.writeFloat("WY", static_cast<float>(position.y));
}

namespace {

// A REG_DWORD option of the main key, by its raw bytes, type and size.
bool readOption(const char* name, DWORD& type, std::uint8_t (&bytes)[4], DWORD& size) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    size = sizeof bytes;
    const bool read = RegQueryValueExA(key, name, nullptr, &type, bytes, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return read;
}

void writeOption(const char* name, DWORD value) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

}  // namespace

bool loadMatchRate() {
    DWORD type = 0, size = 0;
    std::uint8_t bytes[4] = {};
    if (!readOption("MatchRate", type, bytes, size) || type != REG_DWORD || size != sizeof bytes) return false;
    DWORD value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value != 0;
}

void saveMatchRate(bool on) { writeOption("MatchRate", on ? 1 : 0); }

int loadPanelScale() {
    static_assert(kRegistryNumber == REG_DWORD);
    DWORD type = 0, size = 0;
    std::uint8_t bytes[4] = {};
    // A value longer than four bytes does not fit and is not read at all.
    if (!readOption("PanelScale", type, bytes, size)) return 1;
    return decodePanelScale(type, bytes, size);
}

void savePanelScale(int scale) { writeOption("PanelScale", static_cast<DWORD>(panelScaleFrom(scale))); }

}  // namespace sonivex
