/*
 * Loads the plug-in DLL into this process, gives it a real window as parent and forwards the
 * tests' calls to its module 0. The constructor works from window to library, header and module,
 * and the destructor takes the window away before the library. Windows delivers messages only to
 * the thread that made a window, so the pumping methods belong on the thread that built the host.
 * Key messages that reach the window procedure on the way are collected in keysReceived_.
 */
#include "tests/win32/player_host.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <thread>

namespace sonivex::test {
namespace {

constexpr char kHostClassName[] = "SonivexTestPlayer";

std::string lastErrorText(const std::string& what) {
    return what + " (error " + std::to_string(GetLastError()) + ")";
}

// Called once per window by EnumThreadWindows, with the caller's vector passed through LPARAM.
// TRUE keeps the enumeration going, so several panels are all collected.
BOOL CALLBACK collectPanel(HWND window, LPARAM list) {
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    if (std::string(name) == "Sonivex") reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

}  // namespace

std::string pluginBesideProgram() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that does not fit is cut and reported with the full buffer size, so n equal to sizeof
    // path is a failure too.
    if (n == 0 || n >= sizeof path) throw std::runtime_error(lastErrorText("cannot find this program's folder"));
    std::string folder(path, n);
    // Keeps the last separator: "C:\t\a.exe" becomes "C:\t\". With no separator, npos + 1 wraps to
    // 0 and the whole name goes.
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder + "dsp_soni.dll";
}

std::vector<HWND> panelWindowsOfThisThread() {
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), collectPanel, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

PlayerHost::PlayerHost(const std::string& dllPath) {
    // Runs once per process, however many hosts are built: registering the same class name a
    // second time would fail.
    static const bool registered = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = hostWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kHostClassName;
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        return RegisterClassA(&windowClass) != 0;
    }();
    if (!registered) throw std::runtime_error(lastErrorText("cannot register the player's window class"));

    window_ = CreateWindowExA(0, kHostClassName, "Sonivex test player", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              40, 40, 480, 200, nullptr, nullptr, GetModuleHandleA(nullptr), this);
    if (window_ == nullptr) throw std::runtime_error(lastErrorText("cannot create the player's window"));
    // Messages sent while CreateWindowExA was still running found this slot zero, which is why
    // hostWindowProc checks for a null host.
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    library_ = LoadLibraryA(dllPath.c_str());
    if (library_ == nullptr) {
        DestroyWindow(window_);
        throw std::runtime_error(lastErrorText("cannot load " + dllPath));
    }
    getHeader_ = reinterpret_cast<GetDspHeaderFunction>(
        reinterpret_cast<void*>(GetProcAddress(library_, kDspHeaderExportName)));
    // Each step yields null when the one before it did, so the single test on module_ covers a
    // missing export, header, getModule or module 0.
    header_ = getHeader_ != nullptr ? getHeader_() : nullptr;
    module_ = header_ != nullptr && header_->getModule != nullptr ? header_->getModule(0) : nullptr;
    if (module_ == nullptr) {
        // The destructor does not run for an object whose constructor throws, so the library and
        // the window are given back by hand here.
        FreeLibrary(library_);
        DestroyWindow(window_);
        throw std::runtime_error(std::string(dllPath) + ": no " + kDspHeaderExportName + " or no module 0");
    }
    // Both fields have to be in place before init(), because Init receives this record.
    module_->hwndParent = window_;
    module_->hDllInstance = library_;
}

PlayerHost::~PlayerHost() {
    if (needsQuit_) quit();
    // The panel is owned by this window: were it still there, it would go
    // with it while its window procedure is still loaded.
    DestroyWindow(window_);
    FreeLibrary(library_);
}

std::int32_t PlayerHost::init() {
    // Set before the call and whatever Init answers, so a module that reports failure still gets
    // its Quit from the destructor.
    needsQuit_ = true;
    return module_->Init(module_);
}

void PlayerHost::quit() {
    // Cleared first, so that the destructor does not call Quit again after an explicit quit().
    needsQuit_ = false;
    module_->Quit(module_);
}

void PlayerHost::config() {
    module_->Config(module_);
}

// Runs on the calling thread; wrap the call in runOnAudioThread to have it come from another one.
std::int32_t PlayerHost::modifySamples(void* pcm, int frames, int bitsPerSample, int channels, int sampleRate) {
    return module_->ModifySamples(module_, pcm, frames, bitsPerSample, channels, sampleRate);
}

// Waits for the event and for messages together. A plain join could hang: a SendMessage from the
// audio thread to a window of this thread returns only once this thread handles it.
void PlayerHost::runOnAudioThread(const std::function<void()>& work) {
    const HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (done == nullptr) throw std::runtime_error(lastErrorText("cannot create an event"));
    std::exception_ptr failure;
    std::thread audio([&] {
        try {
            work();
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is carried
            // over and rethrown on the calling thread.
            failure = std::current_exception();
        }
        // Reached after success and after a caught exception alike; without it the loop below
        // would never end.
        SetEvent(done);
    });
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT);
        // With one handle, WAIT_OBJECT_0 means the event and WAIT_OBJECT_0 + 1 means messages are
        // waiting.
        if (woke == WAIT_OBJECT_0) break;
        pumpPending();
    }
    // The join comes before the handle is closed and before failure is read, so the thread is
    // finished with both.
    audio.join();
    CloseHandle(done);
    if (failure) std::rethrow_exception(failure);
}

bool PlayerHost::pumpUntil(const std::function<bool(const MSG&)>& watch, DWORD limitMs) {
    const ULONGLONG end = GetTickCount64() + limitMs;
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            const bool seen = watch && watch(message);
            TranslateMessage(&message);
            DispatchMessageA(&message);
            // Returns only after the dispatch, so the effects of the awaited message have already
            // happened. An empty watch never matches, and the call simply pumps until the limit.
            if (seen) return true;
        }
        const ULONGLONG now = GetTickCount64();
        // Tested only once the queue is empty, so even a limit of 0 handles what is already
        // waiting.
        if (now >= end) return false;
        // Sleeps until input arrives, for 50 ms at most: with 120 ms left and no input, about 50,
        // 50 and 20.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 50)),
                                  QS_ALLINPUT);
    }
}

void PlayerHost::pumpPending() {
    MSG message;
    // The null window filter takes messages for every window of this thread, the plug-in's
    // included.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

LRESULT CALLBACK PlayerHost::hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* host = reinterpret_cast<PlayerHost*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Only these two messages are recorded; they still go on to DefWindowProcA like the rest.
    if (host != nullptr && (message == WM_KEYDOWN || message == WM_KEYUP))
        host->keysReceived_.push_back({message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace sonivex::test
