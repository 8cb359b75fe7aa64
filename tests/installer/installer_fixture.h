// What the installer tests share: the installer's names, file and
// registry helpers, and a fixture with a throw-away player folder and the
// installer's registry keys out of the way.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/installer/registry_sandbox.h"

namespace sonivex::test {

// Only keeps a broken installer (a dialog in a silent run) from hanging the
// run; never a measurement.
inline constexpr DWORD kRunPatienceMs = 120000;

// Registry paths here are relative to HKEY_CURRENT_USER, the root that the helpers below open.
// This key lies under "Software\Kestrow Systems", which registry_ is given; a test that touches a
// key outside the three listed there has to add it to that list.
inline const std::wstring kSettingsKey = L"Software\\Kestrow Systems\\Sonivex\\Winamp\\1.1";
inline const std::wstring kLastSettingsKey = kSettingsKey + L"\\LastSettings";
inline const std::wstring kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sonivex 1.1 for Winamp";
inline const std::wstring kInstallFolderName = L"Sonivex 1.1 for Winamp";
// What users and scripts start, and the uninstaller proper that it runs.
inline const std::wstring kUninstallerName = L"Uninstall Sonivex.exe";
inline const std::wstring kUninstallerCoreName = L"Uninstall Sonivex.dat";

// Exit codes of a silent run.
inline constexpr DWORD kExitFilesLocked = 3;
// Expected from a run without /D= when neither the player's registry record nor the usual Program
// Files folder leads to a winamp.exe.
inline constexpr DWORD kExitNoPlayer = 4;
inline constexpr DWORD kExitFolderNotWritable = 5;
// With 65 characters added below the player folder, a folder of 194 characters gives 259 and
// installs, while one of 195 reaches 260 and gets this code.
inline constexpr DWORD kExitPathTooLong = 6;

// Converts char by char without a code page, so it suits ASCII text only.
inline std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

inline std::string narrow(const std::wstring& text) {
    std::string out;
    // Each UTF-16 unit outside ASCII becomes one '?', so the length is kept but the text can't be
    // turned back. That does for messages; a path narrowed for real use has to be ASCII.
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

inline std::wstring programFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A truncated path is reported as a length equal to the buffer size, so n >= MAX_PATH counts
    // as failure just as 0 does.
    if (n == 0 || n >= MAX_PATH) throw std::runtime_error("cannot find this program's folder");
    std::wstring folder(path, n);
    // The folder comes back without a trailing separator; callers add their own.
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

// A build-machine path as this Wine process names it.
inline std::wstring fromBuildMachine(const char* unixPath) {
    // Wine by default maps Z: to the Unix root, so an absolute "/src/skins" becomes
    // "Z:\src\skins".
    std::wstring path = L"Z:" + widen(unixPath);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

// True for files and folders alike. It asks for attributes without opening the file for data, so a
// loaded DLL is still seen.
inline bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::vector<char> readBytes(const std::wstring& path) {
    // Sharing both read and write lets a file be read while others have it open; LockedFileTest
    // reads the DLL while it is loaded.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot read " + narrow(path));
    std::vector<char> bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(file);
    return bytes;
}

inline std::vector<char> bytesOf(const std::string& text) {
    return std::vector<char>(text.begin(), text.end());
}

inline void writeBytes(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS empties an existing file first, so nothing of a longer old content stays
    // behind the new bytes. The parent folder must exist already.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + narrow(path));
    DWORD wrote = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(file);
    // A short write is a failure too. The handle is closed before the throw, so the file doesn't
    // stay locked when the fixture cleans up.
    if (!ok || wrote != bytes.size()) throw std::runtime_error("cannot write " + narrow(path));
}

// Names in `folder` matching `pattern`, without "." and "..".
inline std::set<std::wstring> namesIn(const std::wstring& folder, const std::wstring& pattern = L"*") {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    // A missing folder and a folder without matches both give the empty set; a test that must tell
    // them apart also needs exists().
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.insert(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

inline void removeTree(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // A read-only file can't be deleted, so the attribute is cleared first. The directory flag is
    // taken from the value read before this call.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // namesIn has collected all names and closed its search before the first deletion, so no
        // open search handle keeps the folder from being removed.
        for (const std::wstring& name : namesIn(path)) removeTree(path + L"\\" + name);
        RemoveDirectoryW(path.c_str());
    } else {
        DeleteFileW(path.c_str());
    }
}

// Runs `program` with `arguments` and returns its exit code.
inline DWORD run(const std::wstring& program, const std::wstring& arguments) {
    // The quotes keep a program path with spaces together as the first argument. The string is not
    // const because CreateProcessW may write into its command-line buffer. Arguments are appended
    // exactly as given.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        throw std::runtime_error("cannot start " + narrow(program) + " (error " + std::to_string(GetLastError()) + ")");
    CloseHandle(process.hThread);
    const DWORD waited = WaitForSingleObject(process.hProcess, kRunPatienceMs);
    DWORD code = 0;
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        // Termination is asynchronous. Waiting for the real end keeps the process from holding
        // files in the scratch folder when TearDown deletes it.
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        throw std::runtime_error(narrow(commandLine) + " did not finish: it waits for someone (a dialog?)");
    }
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return code;
}

// Whether HKCU\key holds `value`, of any type.
inline bool valueExists(const std::wstring& key, const std::wstring& value) {
    HKEY handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    // With no buffers passed, the query only tells whether the value is there, so type and length
    // don't matter, unlike in readString.
    const LONG status = RegQueryValueExW(handle, value.c_str(), nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

inline std::optional<std::wstring> readString(const std::wstring& key, const std::wstring& value) {
    HKEY handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
    wchar_t data[1024] = {};
    // One character of the zeroed buffer is held back, so at most 1023 of 1024 are filled and the
    // text is terminated even if the stored value isn't. A longer value fails the query and reads
    // as absent.
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status = RegQueryValueExW(handle, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ) throw std::runtime_error(narrow(value) + " is not a REG_SZ");
    // Stops at the first terminator, which cuts off the filler that writeLastBitmap stores behind
    // the path.
    return std::wstring(data);
}

inline bool keyExists(const std::wstring& key) {
    HKEY handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

inline void writeValue(const std::wstring& key, const std::wstring& value, DWORD type, const void* data, DWORD size) {
    HKEY handle;
    // Opens the key if it exists and otherwise creates it with its missing parents, so tests can
    // write values in any order.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        throw std::runtime_error("cannot create " + narrow(key));
    const LONG status = RegSetValueExW(handle, value.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) throw std::runtime_error("cannot write " + narrow(value));
}

inline void writeString(const std::wstring& key, const std::wstring& value, const std::wstring& data) {
    // The registry counts bytes and wants the terminator included: "yes" is 4 characters, so 8
    // bytes.
    writeValue(key, value, REG_SZ, data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

// "LastBitmap" as the panel saves it: the path from a 260-byte buffer,
// written whole, so that whatever followed the terminator comes along.
inline void writeLastBitmap(const std::wstring& path) {
    // The filler is not zero, so a reader that takes the stored length for the path's length gets
    // visible rubbish.
    std::string buffer(260, '\x5A');
    const std::string narrowPath = narrow(path);
    // At most 259 characters fit, since the terminator needs the last byte.
    if (narrowPath.size() >= buffer.size()) throw std::runtime_error("LastBitmap too long");
    // Replaces as many bytes as it inserts, terminator included, so the buffer stays 260 bytes
    // long.
    buffer.replace(0, narrowPath.size() + 1, narrowPath.c_str(), narrowPath.size() + 1);
    HKEY handle;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, narrow(kSettingsKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create the settings key");
    const LONG status = RegSetValueExA(handle, "LastBitmap", 0, REG_SZ, reinterpret_cast<const BYTE*>(buffer.data()),
                                       static_cast<DWORD>(buffer.size()));
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) throw std::runtime_error("cannot write LastBitmap");
}

// The plug-in's settings as the panel saves them: floats in REG_DWORDs.
inline void writeFloat(const std::wstring& key, const std::wstring& value, float number) {
    // Stores the float's bit pattern, not a rounded integer: 0.5f is kept as 0x3F000000.
    writeValue(key, value, REG_DWORD, &number, sizeof number);
}

inline std::optional<float> readFloat(const std::wstring& key, const std::wstring& value) {
    HKEY handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
    float number = 0;
    DWORD size = sizeof number;
    const LONG status = RegQueryValueExW(handle, value.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size);
    RegCloseKey(handle);
    // A longer value already fails the query; the size check catches a shorter one, which would
    // fill only part of the number.
    if (status != ERROR_SUCCESS || size != sizeof number) return std::nullopt;
    return number;
}

struct SavedSettings {
    std::wstring name;
    float value;
};
// The values all differ and none is zero, so a swapped or cleared setting shows up in
// expectLastSettings.
inline const std::vector<SavedSettings> kLastSettings = {
    {L"BS", 0.75f}, {L"HE", 0.25f}, {L"QS", 0.5f}, {L"VO", 0.625f}, {L"PR", 3.0f}, {L"WX", 120.0f}, {L"WY", 64.0f}};

inline void writeLastSettings() {
    for (const SavedSettings& s : kLastSettings) writeFloat(kLastSettingsKey, s.name, s.value);
}

inline void expectLastSettings() {
    for (const SavedSettings& s : kLastSettings) {
        const std::optional<float> read = readFloat(kLastSettingsKey, s.name);
        // A fatal failure leaves only this helper, before the empty optional is dereferenced; the
        // calling test goes on.
        ASSERT_TRUE(read.has_value()) << narrow(s.name) << " is gone";
        EXPECT_EQ(*read, s.value) << narrow(s.name);
    }
}

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        installer_ = programFolder() + L"\\sonivex-setup.exe";
        builtDll_ = programFolder() + L"\\dsp_soni.dll";
        skinSources_ = fromBuildMachine(SONIVEX_SKINS_DIR);
        ASSERT_TRUE(exists(installer_)) << narrow(installer_);
        // The skins are listed from the sources rather than named here, so the expected folder
        // contents follow when a skin is added.
        skins_ = namesIn(skinSources_, L"soni*.bmp");
        // Without this check an empty list would let every loop over skins_ pass without comparing
        // anything.
        ASSERT_TRUE(skins_.count(L"sonivex1.bmp")) << "no default skin in " << narrow(skinSources_);

        wchar_t temp[MAX_PATH] = {};
        ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
        // GetTempPathW ends its result with a backslash, so the name follows directly. The process
        // id keeps simultaneous runs apart; the removal below clears what an earlier run with the
        // same id left.
        scratch_ = std::wstring(temp) + L"sonivex-installer-test-" + std::to_wstring(GetCurrentProcessId());
        removeTree(scratch_);
        ASSERT_TRUE(CreateDirectoryW(scratch_.c_str(), nullptr));
        player_ = makePlayerFolder(L"Winamp player");
        plugins_ = player_ + L"\\Plugins";
        // Only the paths are set here. The Plugins folder and the install folder are left for the
        // installer to create.
        folder_ = plugins_ + L"\\" + kInstallFolderName;
    }

    // GoogleTest also calls this after a fatal failure in SetUp; if scratch_ isn't set by then,
    // removeTree finds nothing and returns.
    void TearDown() override {
        removeTree(scratch_);
    }

    // A player folder of its own, with the player's program in it.
    std::wstring makePlayerFolder(const std::wstring& name) {
        const std::wstring folder = scratch_ + L"\\" + name;
        if (!CreateDirectoryW(folder.c_str(), nullptr)) throw std::runtime_error("cannot create " + narrow(folder));
        writeBytes(folder + L"\\winamp.exe", "MZ");
        return folder;
    }

    DWORD install(const std::wstring& player) {
        // NSIS takes everything after /D= as the folder, without quotes even if it has spaces, as
        // "Winamp player" does. It must therefore stay the last argument.
        return run(installer_, L"/S /D=" + player);
    }
    DWORD install() { return install(player_); }

    // The uninstaller as Add/Remove Programs and administrators start it,
    // from the folder it removes; it returns when it is done.
    DWORD uninstall(const std::wstring& arguments = L"") {
        const std::wstring uninstaller = folder_ + L"\\" + kUninstallerName;
        if (!exists(uninstaller)) throw std::runtime_error("no uninstaller in " + narrow(folder_));
        return run(uninstaller, L"/S" + (arguments.empty() ? L"" : L" " + arguments));
    }

    std::set<std::wstring> expectedInstallFolder() const {
        std::set<std::wstring> names = skins_;
        names.insert(kUninstallerName);
        names.insert(kUninstallerCoreName);
        return names;
    }

    // Every file of a finished install, byte for byte, and nothing else.
    void expectInstalled() {
        // Comparing whole sets catches extra files as well as missing ones. This holds only for an
        // install into player_, not into another folder.
        EXPECT_EQ(namesIn(player_), (std::set<std::wstring>{L"Plugins", L"winamp.exe"}));
        EXPECT_EQ(namesIn(plugins_), (std::set<std::wstring>{L"dsp_soni.dll", kInstallFolderName}));
        EXPECT_EQ(namesIn(folder_), expectedInstallFolder());
        // Compared inside EXPECT_TRUE so that a mismatch prints the short message instead of the
        // bytes of both files.
        EXPECT_TRUE(readBytes(plugins_ + L"\\dsp_soni.dll") == readBytes(builtDll_)) << "dsp_soni.dll differs";
        for (const std::wstring& skin : skins_)
            EXPECT_TRUE(readBytes(folder_ + L"\\" + skin) == readBytes(skinSources_ + L"\\" + skin)) << narrow(skin);
        // A missing value gives an empty optional, which differs from any string, so it fails the
        // check instead of throwing.
        EXPECT_EQ(readString(kSettingsKey, L"InstallDir"), folder_);
        EXPECT_EQ(readString(kUninstallKey, L"UninstallString"), L"\"" + folder_ + L"\\" + kUninstallerName + L"\"");
        EXPECT_EQ(readString(kUninstallKey, L"InstallLocation"), folder_);
    }

    std::wstring installer_;
    std::wstring builtDll_;
    std::wstring skinSources_;
    std::set<std::wstring> skins_;
    std::wstring scratch_;
    std::wstring player_;
    std::wstring plugins_;
    std::wstring folder_;
    // As a member it is built before SetUp and destroyed after TearDown, so it spans the whole
    // test, including the cleanup of the files.
    RegistrySandbox registry_{{L"Software\\Kestrow Systems", L"Software\\Winamp", kUninstallKey}};
};

}  // namespace sonivex::test
