/*
 * Turns Settings into "key=value" text and back, and moves that text to and from the disk. On the
 * way in, readSettingsFile gathers the text up to the size limit and hands it to parseSettings,
 * which starts from the defaults and overwrites a field when its line holds an acceptable value.
 * On the way out, formatSettings builds the text and writeFileAtomically puts it in place through
 * a temporary file. The two directions must agree: a key, a word order or a number form changed in
 * one has to change in the other.
 */
#include "desktop/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "desktop/own_presets.h"
#include "desktop/text_number.h"
#include "engine/presets.h"

namespace sonivex::desktop {
namespace {

bool parseInt(std::string_view s, int& out) {
    // Twelve characters and the terminator fit the 16-byte buffer. Empty text has to be refused
    // here, as strtol would consume nothing, leave end where the check below expects it, and pass
    // as 0.
    if (s.empty() || s.size() > 12) return false;
    char buffer[16];
    s.copy(buffer, s.size());
    buffer[s.size()] = '\0';
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an older error would otherwise be
    // taken for its own.
    errno = 0;
    const long v = std::strtol(buffer, &end, 10);
    // The end check refuses trailing characters: "12px" stops after two of four. The range check
    // also makes the narrowing to int below lossless.
    if (errno != 0 || end != buffer + s.size() || v < -kWindowCoordinateMax || v > kWindowCoordinateMax) return false;
    out = static_cast<int>(v);
    return true;
}

bool parseSwitch(std::string_view s, bool& out) {
    // On any other word `out` is left alone, so the setting keeps its default or what an earlier
    // line gave it.
    if (s == "on") out = true;
    else if (s == "off") out = false;
    else return false;
    return true;
}

const char* onOff(bool v) { return v ? "on" : "off"; }

// Bytes from 0x80 up fail whether char is signed (they are negative, below 0x20) or unsigned (they
// are above 0x7e). Empty text passes, so storableName tests for that itself.
bool printable(std::string_view s) {
    for (char c : s)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

}  // namespace

Settings::Settings() {
    for (int i = 0; i < kParameterCount; ++i) values[i] = kParameters[i].defaultValue;
}

// The pointer goes into the deviceSettings vector: adding an entry may move the elements and leave
// it dangling.
const DeviceSetting* Settings::settingFor(const std::string& device) const {
    for (const DeviceSetting& d : deviceSettings)
        if (d.device == device) return &d;
    return nullptr;
}

bool Settings::remember(const std::string& device) {
    if (!storableName(device)) return false;
    // `switches` keeps its default of true, so remembering a device again turns an older
    // preset-only memory into a full one.
    DeviceSetting kept;
    kept.device = device;
    std::copy(values, values + kParameterCount, kept.values);
    kept.preset = preset;
    kept.ownPreset = ownPreset;
    kept.bypass = bypass;
    kept.limit = limit;
    // Looked for before the table's limit is tested, so a device already listed can still be
    // updated when the table is full.
    for (DeviceSetting& d : deviceSettings)
        if (d.device == device) {
            d = kept;
            return true;
        }
    if (deviceSettings.size() >= kDeviceSettingsMax) return false;
    deviceSettings.push_back(kept);
    return true;
}

void Settings::apply(const DeviceSetting& kept) {
    std::copy(kept.values, kept.values + kParameterCount, values);
    preset = kept.preset;
    ownPreset = kept.ownPreset;
    // A preset-only memory carries no switch states of its own; copying its defaults would change
    // the listener's bypass and limiter.
    if (!kept.switches) return;
    bypass = kept.bypass;
    limit = kept.limit;
}

namespace {

// "device-setting=BASS EXCITER STEREO VOLUME PRESET BYPASS LIMIT NODE-NAME":
// the node name last, as it may hold spaces.
bool parseDeviceSetting(std::string_view value, Settings& s) {
    DeviceSetting d;
    std::string_view words[kParameterCount + 3];
    // Each pass cuts one word off the front, up to the next space. After the last pass `value` is
    // what remains, the node name with its own spaces intact; a line with too few words fails
    // here.
    for (std::string_view& w : words) {
        const std::size_t space = value.find(' ');
        if (space == std::string_view::npos) return false;
        w = value.substr(0, space);
        value.remove_prefix(space + 1);
    }
    // The comparisons are negated so that a NaN, which compares false with everything, is refused
    // too.
    for (int i = 0; i < kParameterCount; ++i)
        if (!parseWholeFloat(words[i], d.values[i]) || !(d.values[i] >= kParameters[i].minimum) ||
            !(d.values[i] <= kParameters[i].maximum))
            return false;
    d.preset = findPreset(std::string(words[kParameterCount]).c_str());
    // Built-in names are tried first. For one of the listener's own, the index is set to 0 so that
    // it stays valid for the preset tables and passes the check below.
    if (d.preset < 0 && ownPresetName(words[kParameterCount])) {
        d.preset = 0;
        d.ownPreset = std::string(words[kParameterCount]);
    }
    d.device = std::string(value);
    // A second entry for the same device is refused, so the first one in the file stands. The
    // entry is added only after every check, so a refused line leaves `s` as it was.
    if (d.preset < 0 || !parseSwitch(words[kParameterCount + 1], d.bypass) ||
        !parseSwitch(words[kParameterCount + 2], d.limit) || !storableName(d.device) ||
        s.deviceSettings.size() >= kDeviceSettingsMax || s.settingFor(d.device) != nullptr)
        return false;
    s.deviceSettings.push_back(d);
    return true;
}

// The older "device=PRESET NODE-NAME", which kept a preset alone.
bool parseDevicePreset(std::string_view value, Settings& s) {
    // The first space ends the preset; later spaces belong to the node name.
    const std::size_t space = value.find(' ');
    if (space == std::string_view::npos) return false;
    DeviceSetting d;
    d.preset = findPreset(std::string(value.substr(0, space)).c_str());
    d.device = std::string(value.substr(space + 1));
    if (d.preset < 0 || !storableName(d.device) || s.deviceSettings.size() >= kDeviceSettingsMax ||
        s.settingFor(d.device) != nullptr)
        return false;
    // This form holds no values, so they come from the preset's row; the index has been checked
    // above.
    std::copy(kPresets[d.preset], kPresets[d.preset] + kParameterCount, d.values);
    // Makes apply() leave bypass and limit alone, and formatSettings write the entry back in this
    // same form.
    d.switches = false;
    s.deviceSettings.push_back(d);
    return true;
}

void appendNumber(std::string& out, float v) {
    char number[64];
    // Nine significant digits bring every float back exactly.
    std::snprintf(number, sizeof number, "%.9g", static_cast<double>(v));
    out += number;
}

}  // namespace

bool storableName(std::string_view name) {
    return !name.empty() && name.size() <= kDeviceNameMax && printable(name) && name.front() != ' ' &&
           name.back() != ' ';
}

Settings parseSettings(std::string_view text, std::string& problem) {
    Settings s;
    problem.clear();
    int unread = 0;
    int firstUnread = 0;
    bool cut = false;
    bool seenX = false, seenY = false;
    int x = 0, y = 0;
    if (text.size() > kSettingsMaxBytes) {
        problem = "it is larger than a settings file can be";
        return s;
    }
    int lineNumber = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        ++lineNumber;
        // A last line without its newline was cut short: a value in it may
        // have lost digits, so none of it is taken.
        if (end == std::string_view::npos) {
            cut = true;
            break;
        }
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Blank lines and comments are passed over without complaint, but they are counted, so the
        // reported number matches what an editor shows.
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        // The whole line must be printable, so a tab or a carriage return anywhere makes it
        // unread.
        bool ok = eq != std::string_view::npos && printable(line);
        if (ok) {
            // Split at the first '=', so a value, such as a skin's path, may hold more of them.
            const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
            // From here `ok` means that some key took the value; an unknown key leaves it false
            // and is counted as unread.
            ok = false;
            for (int i = 0; i < kParameterCount; ++i) {
                if (key != kParameters[i].symbol) continue;
                float v;
                if (parseWholeFloat(value, v) && v >= kParameters[i].minimum && v <= kParameters[i].maximum) {
                    s.values[i] = v;
                    ok = true;
                }
            }
            if (key == "preset") {
                const int p = findPreset(std::string(value).c_str());
                if (p >= 0) s.preset = p, ok = true;
            } else if (key == "bypass") {
                ok = parseSwitch(value, s.bypass);
            } else if (key == "keep-running") {
                ok = parseSwitch(value, s.keepRunning);
            } else if (key == "limit") {
                ok = parseSwitch(value, s.limit);
            } else if (key == "size") {
                // Anything but a size the panel has is read as following the
                // screen (the default).
                if (value == "follow") ok = true;
                else if (value.size() == 1 && value[0] >= '1' && value[0] <= '3') s.size = value[0] - '0', ok = true;
            } else if (key == "skin") {
                if (value.size() <= kSkinPathMax) s.skin = std::string(value), ok = true;
            } else if (key == "window-x") {
                // The assignment runs only after a successful parse, so seenX is set just when x
                // holds a number from the file.
                ok = parseInt(value, x) && (seenX = true);
            } else if (key == "window-y") {
                ok = parseInt(value, y) && (seenY = true);
            } else if (key == "own-preset") {
                if (ownPresetName(value)) s.ownPreset = std::string(value), ok = true;
            } else if (key == "device-setting") {
                ok = parseDeviceSetting(value, s);
            } else if (key == "device") {
                ok = parseDevicePreset(value, s);
            }
        }
        // The count goes up only for an unread line, and its old value of 0 marks the first one.
        if (!ok && unread++ == 0) firstUnread = lineNumber;
    }
    // One coordinate alone gives no position: a file with window-x=100 and no window-y leaves
    // hasWindowPosition false.
    if (seenX && seenY) {
        s.hasWindowPosition = true;
        s.windowX = x;
        s.windowY = y;
    }
    if (unread > 0) {
        problem = std::to_string(unread) + (unread == 1 ? " line" : " lines") + " could not be read (the first is line " +
                  std::to_string(firstUnread) + ")";
    }
    // Joined to an earlier complaint with "; ". For "bypass=on", a newline, then "size=2" with
    // none, bypass is taken, size keeps its default and this is the whole message.
    if (cut) problem += std::string(problem.empty() ? "" : "; ") + "it ends in the middle of a line";
    return s;
}

// Every line ends in a newline, the last included, or parseSettings would drop it as cut short.
// The preset indexes are used unchecked and must be valid for kPresetNames.
std::string formatSettings(const Settings& s) {
    std::string out = "# Sonivex settings, written by the program.\n";
    char number[64];
    for (int i = 0; i < kParameterCount; ++i) {
        // Nine significant digits bring every float back exactly.
        std::snprintf(number, sizeof number, "%.9g", static_cast<double>(s.values[i]));
        out += std::string(kParameters[i].symbol) + "=" + number + "\n";
    }
    out += std::string("preset=") + kPresetNames[s.preset] + "\n";
    if (!s.ownPreset.empty()) out += "own-preset=" + s.ownPreset + "\n";
    out += std::string("bypass=") + onOff(s.bypass) + "\n";
    out += std::string("limit=") + onOff(s.limit) + "\n";
    out += std::string("keep-running=") + onOff(s.keepRunning) + "\n";
    out += s.size >= 1 && s.size <= 3 ? "size=" + std::to_string(s.size) + "\n" : std::string("size=follow\n");
    out += "skin=" + s.skin + "\n";
    if (s.hasWindowPosition)
        out += "window-x=" + std::to_string(s.windowX) + "\nwindow-y=" + std::to_string(s.windowY) + "\n";
    for (const DeviceSetting& d : s.deviceSettings) {
        // A memory from an older file is written back in its own form: it
        // means the preset alone.
        if (!d.switches) {
            out += std::string("device=") + kPresetNames[d.preset] + " " + d.device + "\n";
            continue;
        }
        out += "device-setting=";
        for (int i = 0; i < kParameterCount; ++i) {
            appendNumber(out, d.values[i]);
            out += ' ';
        }
        // One word stands for the preset, the listener's own name when there is one, since
        // parseDeviceSetting expects a fixed number of words before the node name.
        out += (d.ownPreset.empty() ? std::string(kPresetNames[d.preset]) : d.ownPreset) + " " + onOff(d.bypass) + " " + onOff(d.limit) + " " + d.device + "\n";
    }
    return out;
}

std::string settingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative path is ignored, as is a variable that is set but empty, whose first character is
    // the terminator.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/sonivex/settings";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/sonivex/settings";
    return std::string();
}

Settings readSettingsFile(const std::string& path, std::string& problem) {
    problem.clear();
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        problem = errno == ENOENT ? "there is none yet" : std::string("it cannot be opened: ") + std::strerror(errno);
        return Settings();
    }
    struct stat st {};
    // A folder can be opened for reading too, so a successful open does not yet mean a regular
    // file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        problem = "it is not a file";
        return Settings();
    }
    std::string text;
    char buffer[4096];
    bool tooLarge = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Tested before appending, so the text never outgrows the limit: sixteen full reads of
        // 4096 bytes make exactly 65536 and pass, and one byte more is too large.
        if (text.size() + static_cast<std::size_t>(n) > kSettingsMaxBytes) {
            tooLarge = true;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (tooLarge) {
        problem = "it is larger than a settings file can be";
        return Settings();
    }
    // parseSettings would find nothing wrong with empty text, so it is reported here.
    if (text.empty()) {
        problem = "it is empty";
        return Settings();
    }
    return parseSettings(text, problem);
}

namespace {

bool makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
    if (errno != ENOENT) return false;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    return makeFolder(path.substr(0, slash)) && (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST);
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the next pass goes on from what is done.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool writeSettingsFile(const std::string& path, const Settings& settings, std::string& error) {
    return writeFileAtomically(path, formatSettings(settings), error);
}

bool writeFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (!makeFolder(folder)) {
        error = "cannot make " + folder + ": " + std::strerror(errno);
        return false;
    }
    // Beside the target, since rename replaces a file in one step only within a filesystem.
    // Readers see the old content or the new, never a half-written file.
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on a
    // file without its content.
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    // Kept because close may change errno before the message is made; when the write went well and
    // the rename failed, errno is the rename's.
    const int saved = errno;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : saved);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself is only durable once the folder is.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so failing to open the folder for syncing does not count
    // as an error.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace sonivex::desktop
