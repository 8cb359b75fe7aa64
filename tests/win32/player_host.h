// A stand-in for the player: loads dsp_soni.dll and drives it the way the
// player does. LoadLibrary, the one export, module 0, a real top-level window
// of its own as hwndParent, the DLL's module handle as hDllInstance, Init on
// this thread, blocks on an audio thread while this thread pumps messages,
// Quit, FreeLibrary.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/dsp_records.h"

namespace sonivex::test {

// dsp_soni.dll in the folder of the running program.
std::string pluginBesideProgram();

// Top-level windows of the plug-in's class "Sonivex" that belong to the calling thread.
std::vector<HWND> panelWindowsOfThisThread();

class PlayerHost {
public:
    // Throws std::runtime_error when the DLL or its export cannot be found
    // or module 0 is missing.
    explicit PlayerHost(const std::string& dllPath = pluginBesideProgram());
    PlayerHost(const PlayerHost&) = delete;
    PlayerHost& operator=(const PlayerHost&) = delete;
    // Quits the plug-in if it was started and not quit, then closes the
    // window and unloads the DLL, in the player's order.
    ~PlayerHost();

    HMODULE library() const { return library_; }
    GetDspHeaderFunction getHeader() const { return getHeader_; }
    DspHeader* header() const { return header_; }
    DspModule* module() const { return module_; }
    HWND window() const { return window_; }

    std::int32_t init();
    void quit();
    void config();
    std::int32_t modifySamples(void* pcm, int frames, int bitsPerSample, int channels, int sampleRate);

    // Runs `work` on a second thread while this one pumps window messages;
    // returns once the work is done and rethrows what it threw.
    void runOnAudioThread(const std::function<void()>& work);

    // Pumps this thread's messages, showing each one to `watch` before it is
    // dispatched, until `watch` returns true (then true) or `limitMs` have
    // passed (then false). The limit only keeps a broken plug-in from
    // hanging the test.
    bool pumpUntil(const std::function<bool(const MSG&)>& watch, DWORD limitMs);
    // Dispatches whatever is waiting.
    void pumpPending();

    struct Received {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // The key messages that reached the host window.
    const std::vector<Received>& keysReceived() const { return keysReceived_; }

private:
    static LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HMODULE library_ = nullptr;
    GetDspHeaderFunction getHeader_ = nullptr;
    DspHeader* header_ = nullptr;
    DspModule* module_ = nullptr;
    HWND window_ = nullptr;
    bool needsQuit_ = false;
    std::vector<Received> keysReceived_;
};

}  // namespace sonivex::test
