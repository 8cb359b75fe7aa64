// What the program remembers between runs, in one small text file of
// "key=value" lines under $XDG_CONFIG_HOME/sonivex/. Reading never fails:
// whatever cannot be read (a missing or cut file, an unknown line, a value
// out of the parameter table's range) keeps its default, and the reader
// says what it passed over in one sentence.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/parameters.h"

namespace sonivex::desktop {

// Bounds on what a file may hold: a settings file larger than this is not one.
inline constexpr std::size_t kSettingsMaxBytes = 64 * 1024;
inline constexpr std::size_t kDeviceNameMax = 255;
inline constexpr std::size_t kSkinPathMax = 1023;
inline constexpr std::size_t kDeviceSettingsMax = 64;
// Window positions beyond this are not on any screen.
inline constexpr int kWindowCoordinateMax = 32767;

// What the listener kept for one device ("Remember for this device"): the
// whole setting, put back when they switch to that device.
struct DeviceSetting {
    std::string device;  // the node name of the device the output played to
    float values[kParameterCount];
    int preset = 0;      // index into kPresets
    std::string ownPreset;  // or the name of one of the listener's own
    bool bypass = false;
    bool limit = true;
    // False for a memory from an older file, which kept only a preset: it
    // gives the values and the preset and leaves the switches as they are.
    bool switches = true;
};

struct Settings {
    float values[kParameterCount];
    int preset = 0;
    // The listener's own preset the values came from, when they did (the
    // built-in `preset` then stays what the panel's button shows).
    std::string ownPreset;
    bool bypass = false;
    std::string skin;  // empty: the built-in skin
    bool hasWindowPosition = false;
    int windowX = 0;
    int windowY = 0;
    bool keepRunning = false;
    bool limit = true;
    // The panel's size: 1 to 3, or kFollowTheScreen.
    int size = kFollowTheScreen;
    std::vector<DeviceSetting> deviceSettings;

    static constexpr int kFollowTheScreen = 0;

    Settings();
    // What is kept for the device, or null.
    const DeviceSetting* settingFor(const std::string& device) const;
    // Keeps the current values, preset and switches for the device. False
    // when the table is full or the name cannot be stored.
    bool remember(const std::string& device);
    // Puts a device's memory in place of the current setting.
    void apply(const DeviceSetting& kept);
};

// Parses a file's text; `problem` is empty when every line was read.
Settings parseSettings(std::string_view text, std::string& problem);
std::string formatSettings(const Settings& settings);

// $XDG_CONFIG_HOME/sonivex/settings, or ~/.config/sonivex/settings; empty
// when neither is known.
std::string settingsPath();

// Reads the file at `path`; a missing file is a problem too (said once, on
// first start). Never fails.
Settings readSettingsFile(const std::string& path, std::string& problem);
// Temporary file beside it, fsync, rename, fsync of the folder; the folders
// are made (0700) when missing. False with `error` when it could not be.
bool writeSettingsFile(const std::string& path, const Settings& settings, std::string& error);
// The same for any small file of ours.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string& error);

// A name that may go into the file and onto the command line: printable
// ASCII without '=' at either end, within kDeviceNameMax.
bool storableName(std::string_view name);

}  // namespace sonivex::desktop
