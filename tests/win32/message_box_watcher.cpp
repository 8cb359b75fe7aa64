#include "tests/win32/message_box_watcher.h"

#include <algorithm>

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

namespace {

struct BoxContents {
    std::vector<std::string> statics;
    std::vector<int> buttons;
};

BOOL CALLBACK visitChild(HWND child, LPARAM contents) {
    auto* c = reinterpret_cast<BoxContents*>(contents);
    const std::string kind = classOf(child);
    if (_stricmp(kind.c_str(), "Static") == 0) {
        const std::string text = textOf(child);
        if (!text.empty()) c->statics.push_back(text);
    } else if (_stricmp(kind.c_str(), "Button") == 0 && IsWindowVisible(child)) {
        c->buttons.push_back(GetDlgCtrlID(child));
    }
    return TRUE;
}

}  // namespace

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
    // Dialog boxes have the system class "#32770"; a box is ready to be read
    // once it is shown, after its texts are set.
    if (classOf(window) == "#32770" && IsWindowVisible(window))
        reinterpret_cast<MessageBoxWatcher*>(self)->inspect(window);
    return TRUE;
}

void MessageBoxWatcher::inspect(HWND box) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handled_.erase(std::remove_if(handled_.begin(), handled_.end(), [](HWND h) { return !IsWindow(h); }),
                       handled_.end());
        if (std::find(handled_.begin(), handled_.end(), box) != handled_.end()) return;
    }
    SeenMessageBox seen;
    seen.caption = textOf(box);
    seen.owner = GetWindow(box, GW_OWNER);
    BoxContents contents;
    EnumChildWindows(box, visitChild, reinterpret_cast<LPARAM>(&contents));
    for (const std::string& line : contents.statics) seen.text += (seen.text.empty() ? "" : "\n") + line;
    seen.buttons = contents.buttons;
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
