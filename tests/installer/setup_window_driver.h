// Drives the wizard of an NSIS program (sonivex-setup.exe or its
// uninstaller) running in another process the way a user would: reads its
// pages and message boxes and presses their buttons. Every wait has a
// patience limit only so that a wizard that never shows what is awaited
// fails the test instead of hanging it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace sonivex::test {

struct ShownMessageBox {
    HWND window = nullptr;
    std::wstring text;          // its static texts, one per line
    std::vector<int> buttons;   // its visible buttons' identifiers (IDOK, IDRETRY, ...)
};

class SetupWindowDriver {
public:
    // NSIS's own control identifiers.
    static constexpr int kNext = IDOK;
    static constexpr int kCancel = IDCANCEL;
    static constexpr int kFolderEdit = 1019;     // the folder page's folder field
    static constexpr int kProgressBar = 1004;    // the page that shows the install running

    SetupWindowDriver(const std::wstring& program, const std::wstring& arguments);
    SetupWindowDriver(const SetupWindowDriver&) = delete;
    SetupWindowDriver& operator=(const SetupWindowDriver&) = delete;
    // Ends the program if it still runs.
    ~SetupWindowDriver();

    // The wizard's current page once it has a visible control `id`.
    HWND waitForPage(int id);
    // The wizard's current page once its Next button reads `text` (e.g. "&Finish").
    HWND waitForNextButton(const std::wstring& text);
    // The message box the program shows next.
    ShownMessageBox waitForMessageBox();

    std::wstring text(HWND page, int id) const;
    void setText(HWND page, int id, const std::wstring& text);
    // A button of the wizard frame (Next, Back, Cancel), when it is enabled.
    void pressWizardButton(int id);
    void press(const ShownMessageBox& box, int id);

    // Whether a message box of the program is showing now.
    bool messageBoxShowing() const;

    // The program's exit code once it has ended.
    DWORD waitForExit();

private:
    std::vector<HWND> dialogs() const;
    HWND wizard() const;
    HWND currentPage() const;
    void waitUntil(const std::function<bool()>& done, const std::string& what) const;

    PROCESS_INFORMATION process_{};
    std::vector<HWND> answered_;
};

}  // namespace sonivex::test
