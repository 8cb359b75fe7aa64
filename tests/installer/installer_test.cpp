// sonivex-setup.exe and its uninstaller, run silently as an administrator
// would, against a throw-away player folder and the real registry of the
// Wine prefix. Every test starts with the installer's registry keys out of
// the way (they are put back afterwards) and its own player folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/installer/registry_sandbox.h"

#ifdef SONIVEX_HAVE_TEST_PLAYER
#include "tests/win32/message_box_watcher.h"
#include "tests/win32/player_host.h"
#endif

namespace sonivex::test {
namespace {

// Only keeps a broken installer (a dialog in a silent run) from hanging the
// run; never a measurement.
constexpr DWORD kPatienceMs = 120000;

const std::wstring kSettingsKey = L"Software\\Kestrow Systems\\Sonivex\\Winamp\\1.1";
const std::wstring kLastSettingsKey = kSettingsKey + L"\\LastSettings";
const std::wstring kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sonivex 1.1 for Winamp";
const std::wstring kInstallFolderName = L"Sonivex 1.1 for Winamp";
const std::wstring kUninstallerName = L"Uninstall Sonivex.exe";

// Exit codes of a silent run.
constexpr DWORD kExitFilesLocked = 3;
constexpr DWORD kExitNoPlayer = 4;
constexpr DWORD kExitPathTooLong = 6;

std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

std::wstring programFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) throw std::runtime_error("cannot find this program's folder");
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

// A build-machine path as this Wine process names it.
std::wstring fromBuildMachine(const char* unixPath) {
    std::wstring path = L"Z:" + widen(unixPath);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<char> readBytes(const std::wstring& path) {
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

std::vector<char> bytesOf(const std::string& text) {
    return std::vector<char>(text.begin(), text.end());
}

void writeBytes(const std::wstring& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + narrow(path));
    DWORD wrote = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(file);
    if (!ok || wrote != bytes.size()) throw std::runtime_error("cannot write " + narrow(path));
}

// Names in `folder` matching `pattern`, without "." and "..".
std::set<std::wstring> namesIn(const std::wstring& folder, const std::wstring& pattern = L"*") {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.insert(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

void removeTree(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        for (const std::wstring& name : namesIn(path)) removeTree(path + L"\\" + name);
        RemoveDirectoryW(path.c_str());
    } else {
        DeleteFileW(path.c_str());
    }
}

// Runs `program` with `arguments` and returns its exit code.
DWORD run(const std::wstring& program, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        throw std::runtime_error("cannot start " + narrow(program) + " (error " + std::to_string(GetLastError()) + ")");
    CloseHandle(process.hThread);
    const DWORD waited = WaitForSingleObject(process.hProcess, kPatienceMs);
    DWORD code = 0;
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        throw std::runtime_error(narrow(commandLine) + " did not finish: it waits for someone (a dialog?)");
    }
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return code;
}

std::optional<std::wstring> readString(const std::wstring& key, const std::wstring& value) {
    HKEY handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
    wchar_t data[1024] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status = RegQueryValueExW(handle, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ) throw std::runtime_error(narrow(value) + " is not a REG_SZ");
    return std::wstring(data);
}

bool keyExists(const std::wstring& key) {
    HKEY handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

void writeValue(const std::wstring& key, const std::wstring& value, DWORD type, const void* data, DWORD size) {
    HKEY handle;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        throw std::runtime_error("cannot create " + narrow(key));
    const LONG status = RegSetValueExW(handle, value.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) throw std::runtime_error("cannot write " + narrow(value));
}

void writeString(const std::wstring& key, const std::wstring& value, const std::wstring& data) {
    writeValue(key, value, REG_SZ, data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

// The plug-in's settings as the panel saves them: floats in REG_DWORDs.
void writeFloat(const std::wstring& key, const std::wstring& value, float number) {
    writeValue(key, value, REG_DWORD, &number, sizeof number);
}

std::optional<float> readFloat(const std::wstring& key, const std::wstring& value) {
    HKEY handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
    float number = 0;
    DWORD size = sizeof number;
    const LONG status = RegQueryValueExW(handle, value.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS || size != sizeof number) return std::nullopt;
    return number;
}

struct SavedSettings {
    std::wstring name;
    float value;
};
const std::vector<SavedSettings> kLastSettings = {
    {L"BS", 0.75f}, {L"HE", 0.25f}, {L"QS", 0.5f}, {L"VO", 0.625f}, {L"PR", 3.0f}, {L"WX", 120.0f}, {L"WY", 64.0f}};

void writeLastSettings() {
    for (const SavedSettings& s : kLastSettings) writeFloat(kLastSettingsKey, s.name, s.value);
}

void expectLastSettings() {
    for (const SavedSettings& s : kLastSettings) {
        const std::optional<float> read = readFloat(kLastSettingsKey, s.name);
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
        skins_ = namesIn(skinSources_, L"soni*.bmp");
        ASSERT_TRUE(skins_.count(L"sonivex1.bmp")) << "no default skin in " << narrow(skinSources_);

        wchar_t temp[MAX_PATH] = {};
        ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
        scratch_ = std::wstring(temp) + L"sonivex-installer-test-" + std::to_wstring(GetCurrentProcessId());
        removeTree(scratch_);
        ASSERT_TRUE(CreateDirectoryW(scratch_.c_str(), nullptr));
        player_ = makePlayerFolder(L"Winamp player");
        plugins_ = player_ + L"\\Plugins";
        folder_ = plugins_ + L"\\" + kInstallFolderName;
    }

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
        return run(installer_, L"/S /D=" + player);
    }
    DWORD install() { return install(player_); }

    // The uninstaller as Add/Remove Programs starts it would hand over to
    // a copy of itself and return at once; run from a copy outside the
    // folder it removes, with _?= naming that folder, it does its work in
    // this process's sight and can still remove its own file.
    DWORD uninstall(const std::wstring& arguments = L"") {
        const std::wstring copy = scratch_ + L"\\uninstall-copy.exe";
        if (!CopyFileW((folder_ + L"\\" + kUninstallerName).c_str(), copy.c_str(), FALSE))
            throw std::runtime_error("no uninstaller in " + narrow(folder_));
        const DWORD code = run(copy, L"/S " + arguments + (arguments.empty() ? L"" : L" ") + L"_?=" + folder_);
        DeleteFileW(copy.c_str());
        return code;
    }

    std::set<std::wstring> expectedInstallFolder() const {
        std::set<std::wstring> names = skins_;
        names.insert(kUninstallerName);
        return names;
    }

    // Every file of a finished install, byte for byte, and nothing else.
    void expectInstalled() {
        EXPECT_EQ(namesIn(player_), (std::set<std::wstring>{L"Plugins", L"winamp.exe"}));
        EXPECT_EQ(namesIn(plugins_), (std::set<std::wstring>{L"dsp_soni.dll", kInstallFolderName}));
        EXPECT_EQ(namesIn(folder_), expectedInstallFolder());
        EXPECT_TRUE(readBytes(plugins_ + L"\\dsp_soni.dll") == readBytes(builtDll_)) << "dsp_soni.dll differs";
        for (const std::wstring& skin : skins_)
            EXPECT_TRUE(readBytes(folder_ + L"\\" + skin) == readBytes(skinSources_ + L"\\" + skin)) << narrow(skin);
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
    RegistrySandbox registry_{{L"Software\\Kestrow Systems", L"Software\\Winamp", kUninstallKey}};
};

TEST_F(InstallerTest, SilentInstallPutsEveryFileInPlaceAndWritesInstallDir) {
    ASSERT_EQ(install(), 0u);
    expectInstalled();
    EXPECT_FALSE(keyExists(kLastSettingsKey)) << "the installer has no settings of its own to write";
    EXPECT_FALSE(readString(kSettingsKey, L"LastBitmap").has_value());
}

TEST_F(InstallerTest, SilentUninstallRemovesTheInstallAndKeepsLastSettings) {
    ASSERT_EQ(install(), 0u);
    writeLastSettings();
    writeString(kSettingsKey, L"LastBitmap", folder_ + L"\\soniice.bmp");

    ASSERT_EQ(uninstall(), 0u);
    EXPECT_EQ(namesIn(player_), (std::set<std::wstring>{L"Plugins", L"winamp.exe"}));
    EXPECT_TRUE(namesIn(plugins_).empty()) << "left in Plugins: " << namesIn(plugins_).size();
    EXPECT_FALSE(exists(folder_));
    EXPECT_FALSE(readString(kSettingsKey, L"InstallDir").has_value());
    EXPECT_FALSE(readString(kSettingsKey, L"LastBitmap").has_value()) << "it names a skin that is gone";
    expectLastSettings();
    EXPECT_FALSE(keyExists(kUninstallKey));
}

TEST_F(InstallerTest, UninstallAskedToRemoveSettingsLeavesNoKeyBehind) {
    ASSERT_EQ(install(), 0u);
    writeLastSettings();

    ASSERT_EQ(uninstall(L"/REMOVESETTINGS"), 0u);
    EXPECT_FALSE(exists(folder_));
    EXPECT_FALSE(keyExists(L"Software\\Kestrow Systems")) << "empty vendor keys stay behind";
    EXPECT_FALSE(keyExists(kUninstallKey));
}

TEST_F(InstallerTest, UninstallLeavesTheUsersOwnFilesAndWhatAnotherInstallOwns) {
    ASSERT_EQ(install(), 0u);
    writeBytes(folder_ + L"\\sonimine.bmp", "BM a skin of the user's own");
    writeLastSettings();
    // A later install elsewhere owns "InstallDir" and its own skin choice now.
    const std::wstring elsewhere = L"C:\\Other Winamp\\Plugins\\" + kInstallFolderName;
    writeString(kSettingsKey, L"InstallDir", elsewhere);
    writeString(kSettingsKey, L"LastBitmap", elsewhere + L"\\sonivex1.bmp");

    ASSERT_EQ(uninstall(), 0u);
    EXPECT_EQ(namesIn(folder_), (std::set<std::wstring>{L"sonimine.bmp"}));
    EXPECT_FALSE(exists(plugins_ + L"\\dsp_soni.dll"));
    EXPECT_EQ(readString(kSettingsKey, L"InstallDir"), elsewhere);
    EXPECT_EQ(readString(kSettingsKey, L"LastBitmap"), elsewhere + L"\\sonivex1.bmp");
    expectLastSettings();
}

TEST_F(InstallerTest, SecondInstallUpgradesInPlaceAndKeepsTheSettings) {
    ASSERT_EQ(install(), 0u);
    writeLastSettings();
    writeString(kSettingsKey, L"LastBitmap", folder_ + L"\\soniamber.bmp");
    // Files of an older version, which the upgrade must replace.
    writeBytes(plugins_ + L"\\dsp_soni.dll", "an older dsp_soni.dll");
    for (const std::wstring& skin : skins_) writeBytes(folder_ + L"\\" + skin, "an older skin");

    ASSERT_EQ(install(), 0u);
    expectInstalled();
    expectLastSettings();
    EXPECT_EQ(readString(kSettingsKey, L"LastBitmap"), folder_ + L"\\soniamber.bmp");
}

// The ways the old files can refuse to be replaced, for install and uninstall.
enum class Lock { ReadOnlyDll, DllInUse, ReadOnlySkin };
struct LockCase {
    const char* name;
    Lock lock;
    bool uninstalling;
};

class LockedFileTest : public InstallerTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockedFileTest, SilentRunFailsAndLeavesThePreviousInstallAsItWas) {
    const LockCase& c = GetParam();
    ASSERT_EQ(install(), 0u);
    writeLastSettings();
    // Marks that show whether anything of the previous install was touched.
    const std::string previousDll = "the previous dsp_soni.dll";
    writeBytes(plugins_ + L"\\dsp_soni.dll", previousDll);
    for (const std::wstring& skin : skins_) writeBytes(folder_ + L"\\" + skin, "previous " + narrow(skin));
    const std::wstring previousInstallDir = folder_ + L" (as the previous install wrote it)";
    if (!c.uninstalling) writeString(kSettingsKey, L"InstallDir", previousInstallDir);
    const std::vector<char> previousUninstaller = readBytes(folder_ + L"\\" + kUninstallerName);

    HMODULE loaded = nullptr;
    std::wstring readOnly;
    switch (c.lock) {
    case Lock::ReadOnlyDll: readOnly = plugins_ + L"\\dsp_soni.dll"; break;
    case Lock::ReadOnlySkin: readOnly = folder_ + L"\\sonivex1.bmp"; break;
    case Lock::DllInUse:
        // Loaded as the player loads it: as an image, not as data.
        CopyFileW(builtDll_.c_str(), (plugins_ + L"\\dsp_soni.dll").c_str(), FALSE);
        loaded = LoadLibraryW((plugins_ + L"\\dsp_soni.dll").c_str());
        ASSERT_NE(loaded, nullptr);
        break;
    }
    if (!readOnly.empty()) {
        ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const std::vector<char> dllBefore = readBytes(plugins_ + L"\\dsp_soni.dll");

    const DWORD code = c.uninstalling ? uninstall() : install();
    if (loaded != nullptr) FreeLibrary(loaded);
    if (!readOnly.empty()) SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_EQ(code, kExitFilesLocked);
    EXPECT_EQ(namesIn(plugins_), (std::set<std::wstring>{L"dsp_soni.dll", kInstallFolderName}));
    EXPECT_EQ(namesIn(folder_), expectedInstallFolder()) << "temporary or missing files";
    EXPECT_TRUE(readBytes(plugins_ + L"\\dsp_soni.dll") == dllBefore);
    for (const std::wstring& skin : skins_)
        EXPECT_TRUE(readBytes(folder_ + L"\\" + skin) == bytesOf("previous " + narrow(skin))) << narrow(skin);
    EXPECT_TRUE(readBytes(folder_ + L"\\" + kUninstallerName) == previousUninstaller);
    EXPECT_EQ(readString(kSettingsKey, L"InstallDir"), c.uninstalling ? folder_ : previousInstallDir);
    EXPECT_TRUE(keyExists(kUninstallKey));
    expectLastSettings();
}

INSTANTIATE_TEST_SUITE_P(Installer, LockedFileTest,
                         ::testing::Values(LockCase{"InstallOverReadOnlyDll", Lock::ReadOnlyDll, false},
                                           LockCase{"InstallOverDllInUse", Lock::DllInUse, false},
                                           LockCase{"InstallOverReadOnlySkin", Lock::ReadOnlySkin, false},
                                           LockCase{"UninstallWithDllInUse", Lock::DllInUse, true},
                                           LockCase{"UninstallWithReadOnlySkin", Lock::ReadOnlySkin, true}),
                         [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

// Where a run without /D= goes: the player's own record, else Program Files.
TEST_F(InstallerTest, WithoutAFolderGivenTheInstallGoesWhereThePlayerSaysItIs) {
    writeString(L"Software\\Winamp", L"", player_);
    ASSERT_EQ(run(installer_, L"/S"), 0u);
    expectInstalled();
}

TEST_F(InstallerTest, WithoutAFolderGivenAndNoPlayerTheSilentInstallFailsAndWritesNothing) {
    wchar_t programFiles[MAX_PATH] = {};
    ASSERT_NE(GetEnvironmentVariableW(L"ProgramFiles", programFiles, MAX_PATH), 0u);
    const std::wstring usual = std::wstring(programFiles) + L"\\Winamp";
    ASSERT_FALSE(exists(usual + L"\\winamp.exe")) << "this prefix has a player in " << narrow(usual);
    const bool usualExisted = exists(usual);

    // The player's record names a folder without the player.
    const std::wstring empty = scratch_ + L"\\not a player";
    ASSERT_TRUE(CreateDirectoryW(empty.c_str(), nullptr));
    writeString(L"Software\\Winamp", L"", empty);
    EXPECT_EQ(run(installer_, L"/S"), kExitNoPlayer);
    EXPECT_TRUE(namesIn(empty).empty());

    // No record at all, and nothing in the usual folder.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Winamp");
    EXPECT_EQ(run(installer_, L"/S"), kExitNoPlayer);
    EXPECT_EQ(exists(usual), usualExisted);
    EXPECT_FALSE(keyExists(kSettingsKey));
    EXPECT_FALSE(keyExists(kUninstallKey));
}

TEST_F(InstallerTest, AFolderGivenWithDIsTakenEvenWithoutThePlayerInIt) {
    const std::wstring other = scratch_ + L"\\Portable";
    ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
    ASSERT_EQ(install(other), 0u);
    EXPECT_TRUE(exists(other + L"\\Plugins\\dsp_soni.dll"));
    EXPECT_EQ(readString(kSettingsKey, L"InstallDir"), other + L"\\Plugins\\" + kInstallFolderName);
}

// The longest path an install writes is the uninstaller's temporary name in
// the install folder: the player folder's path plus 65 characters. It must
// stay under 260 characters, as the plug-in's folder and skin paths must.
struct DepthCase {
    size_t length;
    DWORD exitCode;
};

class FolderDepthTest : public InstallerTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(FolderDepthTest, TheFolderMustLeaveRoomForThePluginsPaths) {
    ASSERT_LT(player_.size() + 8, GetParam().length) << "the temporary folder is too deep for this test";
    std::wstring deep = player_;
    while (deep.size() + 8 < GetParam().length) deep += L"\\deeper";
    deep += L"\\" + std::wstring(GetParam().length - deep.size() - 1, L'x');
    ASSERT_EQ(deep.size(), GetParam().length);

    EXPECT_EQ(install(deep), GetParam().exitCode);
    if (GetParam().exitCode == 0) {
        EXPECT_EQ(readString(kSettingsKey, L"InstallDir"), deep + L"\\Plugins\\" + kInstallFolderName);
        EXPECT_EQ(namesIn(deep + L"\\Plugins\\" + kInstallFolderName), expectedInstallFolder());
    } else {
        EXPECT_EQ(namesIn(player_), (std::set<std::wstring>{L"winamp.exe"}));
        EXPECT_FALSE(keyExists(kSettingsKey));
    }
}

INSTANTIATE_TEST_SUITE_P(Installer, FolderDepthTest,
                         ::testing::Values(DepthCase{194, 0}, DepthCase{195, kExitPathTooLong}));

#ifdef SONIVEX_HAVE_TEST_PLAYER
TEST_F(InstallerTest, TheInstalledPluginLoadsInThePlayer) {
    ASSERT_EQ(install(), 0u);
    PlayerHost player(narrow(plugins_ + L"\\dsp_soni.dll"));
    MessageBoxWatcher watcher;
    const int started = player.init();
    const std::vector<SeenMessageBox> boxes = watcher.stop();
    ASSERT_TRUE(boxes.empty()) << boxes.front().text;
    ASSERT_EQ(started, 0);
    EXPECT_EQ(panelWindowsOfThisThread().size(), 1u);
    std::vector<std::int16_t> block(2 * 576, 1000);
    EXPECT_EQ(player.modifySamples(block.data(), 576, 16, 2, 44100), 576);
    player.quit();
}
#endif

}  // namespace
}  // namespace sonivex::test
