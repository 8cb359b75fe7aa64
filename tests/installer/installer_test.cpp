// sonivex-setup.exe and its uninstaller, run silently as an administrator
// would, against a throw-away player folder and the real registry of the
// Wine prefix.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/installer/installer_fixture.h"

#ifdef SONIVEX_HAVE_TEST_PLAYER
#include "tests/win32/message_box_watcher.h"
#include "tests/win32/player_host.h"
#endif

namespace sonivex::test {
namespace {

TEST_F(InstallerTest, SilentInstallPutsEveryFileInPlaceAndWritesInstallDir) {
    ASSERT_EQ(install(), 0u);
    expectInstalled();
    EXPECT_FALSE(keyExists(kLastSettingsKey)) << "the installer has no settings of its own to write";
    EXPECT_FALSE(readString(kSettingsKey, L"LastBitmap").has_value());
}

TEST_F(InstallerTest, SilentUninstallRemovesTheInstallAndKeepsLastSettings) {
    ASSERT_EQ(install(), 0u);
    writeLastSettings();
    writeLastBitmap(folder_ + L"\\soniice.bmp");

    ASSERT_EQ(uninstall(), 0u);
    EXPECT_EQ(namesIn(player_), (std::set<std::wstring>{L"Plugins", L"winamp.exe"}));
    EXPECT_TRUE(namesIn(plugins_).empty()) << "left in Plugins: " << namesIn(plugins_).size();
    EXPECT_FALSE(exists(folder_));
    EXPECT_FALSE(readString(kSettingsKey, L"InstallDir").has_value());
    EXPECT_FALSE(readString(kSettingsKey, L"LastBitmap").has_value()) << "it names a skin that is gone";
    expectLastSettings();
    EXPECT_FALSE(keyExists(kUninstallKey));
}

// Every value the panel and Setup write: the sliders, preset and position,
// the size and the rate option (REG_DWORD numbers), and a skin chosen last
// from another install's folder, which the user's settings include too.
void writeEverySetting() {
    writeLastSettings();
    const DWORD two = 2, one = 1;
    writeValue(kSettingsKey, L"PanelScale", REG_DWORD, &two, sizeof two);
    writeValue(kSettingsKey, L"MatchRate", REG_DWORD, &one, sizeof one);
    writeLastBitmap(L"C:\\Other Winamp\\Plugins\\" + kInstallFolderName + L"\\soniamber.bmp");
}

TEST_F(InstallerTest, UninstallAskedToRemoveSettingsLeavesNoKeyBehind) {
    ASSERT_EQ(install(), 0u);
    writeEverySetting();

    ASSERT_EQ(uninstall(L"/REMOVESETTINGS"), 0u);
    EXPECT_FALSE(exists(folder_));
    for (const wchar_t* value : {L"PanelScale", L"MatchRate", L"LastBitmap", L"InstallDir"})
        EXPECT_FALSE(valueExists(kSettingsKey, value)) << narrow(value) << " stayed";
    EXPECT_FALSE(keyExists(kLastSettingsKey));
    EXPECT_FALSE(keyExists(L"Software\\Kestrow Systems")) << "empty vendor keys stay behind";
    EXPECT_FALSE(keyExists(kUninstallKey));
}

TEST_F(InstallerTest, UninstallRemovingSettingsKeepsTheVendorKeyForAnotherProduct) {
    ASSERT_EQ(install(), 0u);
    writeEverySetting();
    const std::wstring other = L"Software\\Kestrow Systems\\Other Product";
    writeString(other, L"Kept", L"yes");

    ASSERT_EQ(uninstall(L"/REMOVESETTINGS"), 0u);
    EXPECT_FALSE(keyExists(L"Software\\Kestrow Systems\\Sonivex"));
    EXPECT_EQ(readString(other, L"Kept"), L"yes");
}

TEST_F(InstallerTest, UninstallLeavesTheUsersOwnFilesAndWhatAnotherInstallOwns) {
    ASSERT_EQ(install(), 0u);
    writeBytes(folder_ + L"\\sonimine.bmp", "BM a skin of the user's own");
    writeLastSettings();
    // A later install elsewhere owns "InstallDir" and its own skin choice now.
    const std::wstring elsewhere = L"C:\\Other Winamp\\Plugins\\" + kInstallFolderName;
    writeString(kSettingsKey, L"InstallDir", elsewhere);
    writeLastBitmap(elsewhere + L"\\sonivex1.bmp");
    writeString(kUninstallKey, L"InstallLocation", elsewhere);

    ASSERT_EQ(uninstall(), 0u);
    EXPECT_EQ(namesIn(folder_), (std::set<std::wstring>{L"sonimine.bmp"}));
    EXPECT_FALSE(exists(plugins_ + L"\\dsp_soni.dll"));
    EXPECT_EQ(readString(kSettingsKey, L"InstallDir"), elsewhere);
    EXPECT_EQ(readString(kSettingsKey, L"LastBitmap"), elsewhere + L"\\sonivex1.bmp");
    EXPECT_EQ(readString(kUninstallKey, L"InstallLocation"), elsewhere);
    expectLastSettings();
}

TEST_F(InstallerTest, SecondInstallUpgradesInPlaceAndKeepsTheSettings) {
    ASSERT_EQ(install(), 0u);
    writeLastSettings();
    writeLastBitmap(folder_ + L"\\soniamber.bmp");
    // Files of an older version, which the upgrade must replace.
    writeBytes(plugins_ + L"\\dsp_soni.dll", "an older dsp_soni.dll");
    for (const std::wstring& skin : skins_) writeBytes(folder_ + L"\\" + skin, "an older skin");

    ASSERT_EQ(install(), 0u);
    expectInstalled();
    expectLastSettings();
    EXPECT_EQ(readString(kSettingsKey, L"LastBitmap"), folder_ + L"\\soniamber.bmp");
}

// A silent uninstall returns when it is done, whichever way it is started:
// as Add/Remove Programs and administrators start it, or as an NSIS script
// starts an uninstaller that it must wait for (from elsewhere, with _?=
// naming the folder). Its exit code then tells what happened: checked at
// once, with nothing waited for after the process has ended.
struct UninstallStart {
    const char* name;
    bool fromElsewhere;
};

class UninstallStartTest : public InstallerTest, public ::testing::WithParamInterface<UninstallStart> {
protected:
    DWORD startUninstall() {
        if (!GetParam().fromElsewhere) return uninstall();
        const std::wstring copy = scratch_ + L"\\scripts\\" + kUninstallerName;
        CreateDirectoryW((scratch_ + L"\\scripts").c_str(), nullptr);
        if (!CopyFileW((folder_ + L"\\" + kUninstallerName).c_str(), copy.c_str(), FALSE))
            throw std::runtime_error("no uninstaller in " + narrow(folder_));
        return run(copy, L"/S _?=" + folder_);
    }
};

TEST_P(UninstallStartTest, SilentUninstallExitsWhenTheFilesAreGone) {
    ASSERT_EQ(install(), 0u);
    ASSERT_EQ(startUninstall(), 0u);
    EXPECT_FALSE(exists(plugins_ + L"\\dsp_soni.dll"));
    EXPECT_FALSE(exists(folder_)) << "left in it: " << namesIn(folder_).size();
    EXPECT_FALSE(readString(kSettingsKey, L"InstallDir").has_value());
    EXPECT_FALSE(keyExists(kUninstallKey));
}

// Failing for real: the player has the DLL loaded.
TEST_P(UninstallStartTest, SilentUninstallThatCannotRemoveTheDllExitsWithItsCode) {
    ASSERT_EQ(install(), 0u);
    HMODULE loaded = LoadLibraryW((plugins_ + L"\\dsp_soni.dll").c_str());
    ASSERT_NE(loaded, nullptr);
    const DWORD code = startUninstall();
    FreeLibrary(loaded);
    EXPECT_EQ(code, kExitFilesLocked);
    EXPECT_TRUE(exists(plugins_ + L"\\dsp_soni.dll"));
    EXPECT_EQ(namesIn(folder_), expectedInstallFolder());
    EXPECT_EQ(readString(kSettingsKey, L"InstallDir"), folder_);
    EXPECT_TRUE(keyExists(kUninstallKey));

    // Once the player has let go, the same uninstaller removes it all.
    ASSERT_EQ(startUninstall(), 0u);
    EXPECT_FALSE(exists(folder_));
    EXPECT_FALSE(exists(plugins_ + L"\\dsp_soni.dll"));
}

INSTANTIATE_TEST_SUITE_P(Installer, UninstallStartTest,
                         ::testing::Values(UninstallStart{"FromTheInstallFolder", false},
                                           UninstallStart{"FromElsewhereWithTheFolderGiven", true}),
                         [](const ::testing::TestParamInfo<UninstallStart>& info) {
                             return std::string(info.param.name);
                         });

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

// /D= naming a drive that does not exist: NSIS itself drops such a folder,
// and the silent install must not then go looking for the player instead.
TEST_F(InstallerTest, AFolderGivenWithDOnADriveThatDoesNotExistIsRefused) {
    ASSERT_EQ(GetFileAttributesW(L"Q:\\"), INVALID_FILE_ATTRIBUTES) << "this prefix has a drive Q:";
    for (const bool playerRecorded : {false, true}) {
        SCOPED_TRACE(playerRecorded ? "the player's record names a player" : "no record of the player");
        if (playerRecorded) writeString(L"Software\\Winamp", L"", player_);
        EXPECT_EQ(run(installer_, L"/S /D=Q:\\nowhere"), kExitFolderNotWritable);
        EXPECT_EQ(namesIn(player_), (std::set<std::wstring>{L"winamp.exe"}));
        EXPECT_FALSE(keyExists(kSettingsKey));
        EXPECT_FALSE(keyExists(kUninstallKey));
    }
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
