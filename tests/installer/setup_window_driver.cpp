/*
 * Starts a program and works its windows from outside by polling for them and posting button
 * commands. Visible dialogs of the process are sorted by one control: the one with the page area
 * is the wizard, and the rest count as message boxes. The waits for windows go through waitUntil,
 * which gives up when the process ends or time runs out. answered_ remembers boxes already
 * pressed, so that one still closing is neither read again nor taken to block the wizard.
 */
#include "tests/installer/setup_window_driver.h"

#include <algorithm>
#include <stdexcept>

#include "tests/common/dialog_box.h"

namespace sonivex::test {
namespace {

// One minute for each wait, not for the whole run.
constexpr DWORD kPatienceMs = 60000;
// The frame's placeholder for its pages: only the wizard has one.
constexpr int kPageArea = 1018;

using testing::isDialogBox;
using testing::readDialogBox;
using testing::wideTextOf;

struct Search {
    DWORD processId;
    std::vector<HWND> found;
};

// EnumWindows passes a single parameter, so Search carries both the process to match and the
// results. Returning TRUE keeps the enumeration going past windows that do not match.
BOOL CALLBACK collectDialog(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window) && isDialogBox(window))
        search->found.push_back(window);
    return TRUE;
}

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace

SetupWindowDriver::SetupWindowDriver(const std::wstring& program, const std::wstring& arguments) {
    // The quotes keep a program path with spaces in one piece, while the arguments go in as given
    // because NSIS reads /D= and _?= to the end of the line. CreateProcessW may write to this
    // buffer, so it must be modifiable.
    std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process_))
        throw std::runtime_error("cannot start " + narrow(program));
    CloseHandle(process_.hThread);
    process_.hThread = nullptr;
}

SetupWindowDriver::~SetupWindowDriver() {
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(process_.hProcess, 99);
        // Termination is asynchronous. Waiting for it means the program no longer holds its files
        // when the test cleans up.
        WaitForSingleObject(process_.hProcess, INFINITE);
    }
    CloseHandle(process_.hProcess);
}

std::vector<HWND> SetupWindowDriver::dialogs() const {
    Search search{process_.dwProcessId, {}};
    EnumWindows(collectDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND SetupWindowDriver::wizard() const {
    for (HWND dialog : dialogs())
        if (GetDlgItem(dialog, kPageArea) != nullptr) return dialog;
    return nullptr;
}

// NSIS pages are child dialogs of the frame, and #32770 is the window class of Windows dialogs.
// Hidden ones are passed over, and null means no page is up at the moment.
HWND SetupWindowDriver::currentPage() const {
    const HWND frame = wizard();
    if (frame == nullptr) return nullptr;
    for (HWND child = FindWindowExW(frame, nullptr, L"#32770", nullptr); child != nullptr;
         child = FindWindowExW(frame, child, L"#32770", nullptr))
        if (IsWindowVisible(child)) return child;
    return nullptr;
}

// The condition is tested before the process, so something already true succeeds even if the
// program has just ended. A program that ends early fails the wait at once instead of after the
// full minute.
void SetupWindowDriver::waitUntil(const std::function<bool()>& done, const std::string& what) const {
    const ULONGLONG end = GetTickCount64() + kPatienceMs;
    while (!done()) {
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0)
            throw std::runtime_error("the program ended while waiting for " + what);
        if (GetTickCount64() >= end) throw std::runtime_error("the program never showed " + what);
        Sleep(20);
    }
}

HWND SetupWindowDriver::waitForPage(int id) {
    HWND page = nullptr;
    waitUntil(
        [&] {
            // Written on every poll, so the page returned is the one that passed the test. An open
            // message box holds the wait up, since a user could not reach the page behind it.
            page = currentPage();
            const HWND control = page != nullptr ? GetDlgItem(page, id) : nullptr;
            return control != nullptr && IsWindowVisible(control) && !messageBoxShowing();
        },
        "a page with control " + std::to_string(id));
    return page;
}

HWND SetupWindowDriver::waitForNextButton(const std::wstring& text) {
    waitUntil(
        [&] {
            const HWND frame = wizard();
            const HWND next = frame != nullptr ? GetDlgItem(frame, kNext) : nullptr;
            // The label must match exactly, including the & that marks the shortcut key.
            return next != nullptr && IsWindowEnabled(next) && wideTextOf(next) == text;
        },
        "a Next button reading \"" + narrow(text) + "\"");
    return currentPage();
}

bool SetupWindowDriver::messageBoxShowing() const {
    for (HWND dialog : dialogs())
        if (GetDlgItem(dialog, kPageArea) == nullptr &&
            std::find(answered_.begin(), answered_.end(), dialog) == answered_.end())
            return true;
    return false;
}

ShownMessageBox SetupWindowDriver::waitForMessageBox() {
    // A box answered and gone may hand its handle to a later one.
    answered_.erase(std::remove_if(answered_.begin(), answered_.end(), [](HWND h) { return !IsWindow(h); }),
                    answered_.end());
    ShownMessageBox box;
    waitUntil(
        [&] {
            for (HWND dialog : dialogs()) {
                if (GetDlgItem(dialog, kPageArea) != nullptr ||
                    std::find(answered_.begin(), answered_.end(), dialog) != answered_.end())
                    continue;
                testing::DialogBoxContents contents = readDialogBox(dialog);
                if (contents.buttons.empty()) continue;  // still being filled in
                box.window = dialog;
                box.text = std::move(contents.text);
                box.buttons = std::move(contents.buttons);
                return true;
            }
            return false;
        },
        "a message box");
    return box;
}

std::wstring SetupWindowDriver::text(HWND page, int id) const {
    const HWND control = GetDlgItem(page, id);
    // Throws so that a missing control is not mistaken for one with empty text.
    if (control == nullptr) throw std::runtime_error("no control " + std::to_string(id) + " on the page");
    return wideTextOf(control);
}

void SetupWindowDriver::setText(HWND page, int id, const std::wstring& text) {
    const HWND control = GetDlgItem(page, id);
    if (control == nullptr) throw std::runtime_error("no control " + std::to_string(id) + " on the page");
    // Sent rather than posted: Windows carries WM_SETTEXT strings across processes, and the call
    // returns after the control has handled it, so a following button press finds the new text.
    SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void SetupWindowDriver::pressWizardButton(int id) {
    HWND button = nullptr;
    waitUntil(
        [&] {
            const HWND frame = wizard();
            button = frame != nullptr ? GetDlgItem(frame, id) : nullptr;
            return button != nullptr && IsWindowEnabled(button) && !messageBoxShowing();
        },
        "an enabled wizard button " + std::to_string(id));
    // Posted, because the click may open a modal box. A sent message could then block this thread,
    // which is the one that has to answer the box.
    PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void SetupWindowDriver::press(const ShownMessageBox& box, int id) {
    if (std::find(box.buttons.begin(), box.buttons.end(), id) == box.buttons.end())
        throw std::runtime_error("the message box has no button " + std::to_string(id));
    // Recorded before the click is posted, as the box can stay visible for a while after it.
    answered_.push_back(box.window);
    PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box.window, id)));
}

// Does not use waitUntil, for which the end of the process is a failure.
DWORD SetupWindowDriver::waitForExit() {
    if (WaitForSingleObject(process_.hProcess, kPatienceMs) != WAIT_OBJECT_0)
        throw std::runtime_error("the program did not end");
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

}  // namespace sonivex::test
