// Message boxes block the thread that shows them. The watcher finds the
// boxes that one thread shows, records what a user would read in them and
// presses OK, so that a test checks the box and never hangs on it.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sonivex::test {

// A window's class name and its text, as a test compares them.
std::string classOf(HWND window);
std::string textOf(HWND window);

struct SeenMessageBox {
    std::string caption;
    std::string text;               // its static texts, one per line
    HWND owner = nullptr;
    std::vector<int> buttons;       // the visible buttons' control identifiers (IDOK, ...)
};

class MessageBoxWatcher {
public:
    // Watches the boxes shown by the thread `threadId` (by default the caller).
    explicit MessageBoxWatcher(DWORD threadId = GetCurrentThreadId());
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;
    ~MessageBoxWatcher();

    // Stops watching and returns every box seen, in order.
    std::vector<SeenMessageBox> stop();

private:
    void watch();
    static BOOL CALLBACK visitWindow(HWND window, LPARAM self);
    void inspect(HWND box);

    DWORD threadId_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<SeenMessageBox> seen_;
    std::vector<HWND> handled_;
    std::thread thread_;
};

}  // namespace sonivex::test
