// sonivex-setup.exe as a user sees it: its wizard and message boxes, driven
// from this process, for the situations where it has to say something.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include "tests/installer/installer_fixture.h"
#include "tests/installer/setup_window_driver.h"

namespace sonivex::test {
namespace {

// The readme page is recognised by this control, and its text is read from the same one.
constexpr int kReadmeText = 1000;

bool contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// Compares as sets, so order and repeats do not matter but a missing or extra button fails: Cancel
// then Retry matches {IDRETRY, IDCANCEL}, while OK with Cancel does not match {IDOK}.
bool hasButtons(const ShownMessageBox& box, std::set<int> wanted) {
    return std::set<int>(box.buttons.begin(), box.buttons.end()) == wanted;
}

class WizardTest : public InstallerTest {
protected:
    // The first page: the readme.
    void passReadme(SetupWindowDriver& setup) {
        const HWND readme = setup.waitForPage(kReadmeText);
        EXPECT_TRUE(contains(setup.text(readme, kReadmeText), L"What Setup does"));
        setup.pressWizardButton(SetupWindowDriver::kNext);
    }

    // The wizard keeps one Next button and relabels it. Waiting for the label matters because
    // pressWizardButton waits only until the button is enabled, which may already be true on an
    // earlier page.
    void finish(SetupWindowDriver& setup) {
        setup.waitForNextButton(L"&Finish");
        setup.pressWizardButton(SetupWindowDriver::kNext);
        EXPECT_EQ(setup.waitForExit(), 0u);
    }
};

TEST_F(WizardTest, NoPlayerFoundWarnsAndTheUserChoosesTheFolder) {
    // An existing but empty folder, registered as the player's, makes Setup find a path with no
    // player behind it.
    const std::wstring notAPlayer = scratch_ + L"\\not a player";
    ASSERT_TRUE(CreateDirectoryW(notAPlayer.c_str(), nullptr));
    writeString(L"Software\\Winamp", L"", notAPlayer);

    SetupWindowDriver setup(installer_, L"");
    passReadme(setup);
    const ShownMessageBox warning = setup.waitForMessageBox();
    EXPECT_TRUE(contains(warning.text, L"did not find Winamp")) << narrow(warning.text);
    EXPECT_TRUE(contains(warning.text, notAPlayer)) << narrow(warning.text);
    EXPECT_TRUE(hasButtons(warning, {IDOK}));
    setup.press(warning, IDOK);

    HWND page = setup.waitForPage(SetupWindowDriver::kFolderEdit);
    EXPECT_EQ(setup.text(page, SetupWindowDriver::kFolderEdit), notAPlayer);
    // Going on with a folder that has no player asks first; No stays on the page.
    setup.pressWizardButton(SetupWindowDriver::kNext);
    const ShownMessageBox question = setup.waitForMessageBox();
    EXPECT_TRUE(contains(question.text, L"anyway")) << narrow(question.text);
    // Asserted rather than expected, since press throws when the box lacks the wanted button.
    ASSERT_TRUE(hasButtons(question, {IDYES, IDNO}));
    setup.press(question, IDNO);

    // Waits again because the question must be gone before the page can be used.
    page = setup.waitForPage(SetupWindowDriver::kFolderEdit);
    setup.setText(page, SetupWindowDriver::kFolderEdit, player_);
    setup.pressWizardButton(SetupWindowDriver::kNext);
    finish(setup);
    expectInstalled();
    // The refused folder must stay empty: the warning and the question came before anything was
    // written there.
    EXPECT_TRUE(namesIn(notAPlayer).empty());
}

enum class Answer { RetryAfterClosingThePlayer, Cancel };

class DllInUseWizardTest : public WizardTest, public ::testing::WithParamInterface<Answer> {};

// The first install puts a DLL in place, and this process then loads it in the role of the running
// player. Windows will not overwrite a DLL that a process has mapped, so the second run must stop
// and ask.
TEST_P(DllInUseWizardTest, SaysSoAndOffersRetryOrCancel) {
    ASSERT_EQ(install(), 0u);
    writeLastSettings();
    // Marker contents differ from the skins Setup brings, so the Cancel case can tell an untouched
    // skin from a replaced one.
    for (const std::wstring& skin : skins_) writeBytes(folder_ + L"\\" + skin, "previous " + narrow(skin));
    HMODULE loaded = LoadLibraryW((plugins_ + L"\\dsp_soni.dll").c_str());
    ASSERT_NE(loaded, nullptr);

    // NSIS takes everything after /D= as the folder, so it comes last and unquoted even if the
    // path has spaces.
    SetupWindowDriver setup(installer_, L"/D=" + player_);
    passReadme(setup);
    const HWND page = setup.waitForPage(SetupWindowDriver::kFolderEdit);
    EXPECT_EQ(setup.text(page, SetupWindowDriver::kFolderEdit), player_);
    setup.pressWizardButton(SetupWindowDriver::kNext);

    ShownMessageBox box = setup.waitForMessageBox();
    EXPECT_TRUE(contains(box.text, plugins_ + L"\\dsp_soni.dll is in use")) << narrow(box.text);
    EXPECT_TRUE(contains(box.text, L"Close Winamp")) << narrow(box.text);
    ASSERT_TRUE(hasButtons(box, {IDRETRY, IDCANCEL}));

    if (GetParam() == Answer::RetryAfterClosingThePlayer) {
        // Retry while the player still holds the DLL: asked again.
        setup.press(box, IDRETRY);
        // The first box is listed as answered, so this can only return one shown after the Retry.
        box = setup.waitForMessageBox();
        EXPECT_TRUE(contains(box.text, L"in use")) << narrow(box.text);
        // Released before the press, because Setup may try the file again as soon as the box is
        // answered.
        FreeLibrary(loaded);
        setup.press(box, IDRETRY);
        finish(setup);
        expectInstalled();
    } else {
        // Cancel in the box is followed by Cancel in the wizard frame, and the exit code must
        // still tell of locked files.
        setup.press(box, IDCANCEL);
        setup.pressWizardButton(SetupWindowDriver::kCancel);
        EXPECT_EQ(setup.waitForExit(), kExitFilesLocked);
        // Held until Setup has ended, so the DLL was in use for the whole run.
        FreeLibrary(loaded);
        EXPECT_TRUE(readBytes(plugins_ + L"\\dsp_soni.dll") == readBytes(builtDll_));
        for (const std::wstring& skin : skins_)
            EXPECT_TRUE(readBytes(folder_ + L"\\" + skin) == bytesOf("previous " + narrow(skin))) << narrow(skin);
        // Catches half-finished work, such as temporary files left beside the installed ones.
        EXPECT_EQ(namesIn(folder_), expectedInstallFolder());
    }
    expectLastSettings();
}

INSTANTIATE_TEST_SUITE_P(Installer, DllInUseWizardTest,
                         ::testing::Values(Answer::RetryAfterClosingThePlayer, Answer::Cancel),
                         [](const ::testing::TestParamInfo<Answer>& info) {
                             // Gives the cases readable names in place of the indexes 0 and 1.
                             return std::string(info.param == Answer::Cancel ? "Cancel" : "RetryAfterClosingThePlayer");
                         });

TEST_F(WizardTest, TheUninstallerKeepsTheSettingsUnlessTicked) {
    ASSERT_EQ(install(), 0u);
    writeLastSettings();
    // The uninstaller proper, whose pages these are, run as "Uninstall
    // Sonivex.exe" runs it: from a copy, with _?= naming the folder.
    const std::wstring copy = scratch_ + L"\\uninstall-copy.exe";
    ASSERT_TRUE(CopyFileW((folder_ + L"\\" + kUninstallerCoreName).c_str(), copy.c_str(), FALSE));
    {
        // With _?= an NSIS uninstaller does its work in the process that was started instead of
        // handing over to a temporary copy, so the driver holds the process that owns the windows
        // and the exit code. Running from outside the folder also lets the folder itself be
        // removed.
        SetupWindowDriver uninstaller(copy, L"_?=" + folder_);
        uninstaller.waitForNextButton(L"&Next >");
        uninstaller.pressWizardButton(SetupWindowDriver::kNext);
        // The choice of what goes; left as it is offered.
        uninstaller.waitForNextButton(L"&Uninstall");
        uninstaller.pressWizardButton(SetupWindowDriver::kNext);
        uninstaller.waitForNextButton(L"&Close");
        uninstaller.pressWizardButton(SetupWindowDriver::kNext);
        EXPECT_EQ(uninstaller.waitForExit(), 0u);
    }
    // Comes after the driver's scope, as the file of a running program cannot be deleted.
    DeleteFileW(copy.c_str());
    EXPECT_FALSE(exists(folder_));
    EXPECT_FALSE(exists(plugins_ + L"\\dsp_soni.dll"));
    EXPECT_FALSE(readString(kSettingsKey, L"InstallDir").has_value());
    expectLastSettings();
}

}  // namespace
}  // namespace sonivex::test
