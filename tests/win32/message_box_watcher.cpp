/*
 * Polls one thread's top-level windows from a second thread and answers the dialog boxes found
 * there. The watching thread looks every 5 ms; a visible dialog not met before is read, recorded
 * under the mutex and then closed by posted messages, so the watcher never waits for the thread
 * that shows it. Stopping sets the flag, joins the watching thread and returns a copy of the
 * record, so a second call returns the same list.
 */
#include "tests/win32/message_box_watcher.h"

#include <algorithm>

#include "tests/common/dialog_box.h"

namespace sonivex::test {

std::string classOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string textOf(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

MessageBoxWatcher::MessageBoxWatcher(DWORD threadId)
    : threadId_(threadId), thread_([this] { watch(); }) {}

MessageBoxWatcher::~MessageBoxWatcher() {
    stop();
}

std::vector<SeenMessageBox> MessageBoxWatcher::stop() {
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

void MessageBoxWatcher::watch() {
    while (!stopping_.load()) {
        EnumThreadWindows(threadId_, &MessageBoxWatcher::visitWindow, reinterpret_cast<LPARAM>(this));
        Sleep(5);
    }
}

BOOL CALLBACK MessageBoxWatcher::visitWindow(HWND window, LPARAM self) {
    // A box is ready to be read once it is shown, after its texts are set.
    if (testing::isDialogBox(window) && IsWindowVisible(window))
        reinterpret_cast<MessageBoxWatcher*>(self)->inspect(window);
    return TRUE;
}

void MessageBoxWatcher::inspect(HWND box) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handled_.erase(std::remove_if(handled_.begin(), handled_.end(), [](HWND h) { return !IsWindow(h); }),
                       handled_.end());
        // Later passes meet the box again until its thread has processed the posted messages, so
        // its handle is kept to record it once. Dead handles go first, since Windows may reuse a
        // handle's value for a later box.
        if (std::find(handled_.begin(), handled_.end(), box) != handled_.end()) return;
    }
    SeenMessageBox seen;
    seen.caption = textOf(box);
    seen.owner = GetWindow(box, GW_OWNER);
    testing::DialogBoxContents contents = testing::readDialogBox(box);
    seen.text = testing::ansiOf(contents.text);
    seen.buttons = std::move(contents.buttons);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(seen);
        handled_.push_back(box);
    }
    // What the OK button does; a box without one closes like its caption button.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    PostMessageA(box, WM_CLOSE, 0, 0);
}

}  // namespace sonivex::test
