// dsp_soni.dll's face towards the player: the header and module records,
// and the process-wide slots that Init fills and Quit empties.
//
// Every entry point catches everything: the player is not built with our
// compiler, and a C++ exception unwinding into its frames would end it.

#include <windows.h>

#include <atomic>

#include "engine/engine.h"
#include "panel/settings_registry_win32.h"
#include "plugin/dsp_records.h"
#include "plugin/panel_host_win32.h"
#include "plugin/panel_window_win32.h"
#include "plugin/single_entry.h"

namespace sonivex {

PluginSlot pluginSlot;

namespace {

// What ModifySamples sees of the slot. The audio thread may call it at any
// time, also while Init or Quit runs on the main thread, so it reads this
// atomic, never the slot itself.
std::atomic<Engine*> audioEngine{nullptr};

// Quit must not delete what a block in flight still uses. Each block counts
// itself in the counter of the epoch's parity while it runs; Quit empties
// the view, moves to the next epoch and waits until the old parity's blocks
// are done. Blocks that start after the move count in the other parity, so
// a busy audio thread cannot keep Quit waiting, and they find the view
// empty. For the audio thread this is two atomic counts: no lock, no wait.
std::atomic<unsigned> audioEpoch{0};
std::atomic<int> blocksInEpoch[2] = {0, 0};

class BlockInFlight {
public:
    BlockInFlight() : parity_(audioEpoch.load() & 1u) { blocksInEpoch[parity_].fetch_add(1); }
    ~BlockInFlight() { blocksInEpoch[parity_].fetch_sub(1); }
    BlockInFlight(const BlockInFlight&) = delete;
    BlockInFlight& operator=(const BlockInFlight&) = delete;

private:
    unsigned parity_;
};

// A block that arrives while another is still in the engine (a host with
// more than one audio thread) passes untouched.
SingleEntry blockEntry;

void withdrawFromAudio() {
    audioEngine.store(nullptr);
    const unsigned previous = audioEpoch.fetch_add(1) & 1u;
    while (blocksInEpoch[previous].load() != 0) SwitchToThread();
}

constexpr char kHeaderDescription[] = "Kestrow Sonivex 1.1 for Winamp";
constexpr char kModuleDescription[] = "Kestrow Sonivex";
constexpr char kCopyrightLine[] = "Copyright (C) Kestrow Systems. All rights reserved.";

void showMessage(const DspModule* module, const char* text, const char* caption) {
    MessageBoxA(module->hwndParent, text, caption, MB_OK);
}

void __cdecl config(DspModule* module) {
    try {
        showMessage(module, kCopyrightLine, "Configuration");
    } catch (...) {
    }
}

std::int32_t initialise(DspModule* module) {
    // Whatever already exists is kept: a second Init while running leaves
    // the running panel and the stages' state alone.
    PluginSlot& slot = pluginSlot;
    if (slot.panel == nullptr) slot.panel = new Panel(&slot.sink, &slot.shell);
    if (slot.engine == nullptr) slot.engine = new Engine();
    slot.sink.attach(slot.engine);
    audioEngine.store(slot.engine);

    if (!registerPanelClass(module->hDllInstance)) {
        showMessage(module, "Error registering window class", "blah");
        return 1;
    }

    loadWindowPosition(slot.position);
    const HWND window =
        createPanelWindow(module->hDllInstance, module->hwndParent, kHeaderDescription, slot.position);
    slot.window = window;
    if (window == nullptr) {
        showMessage(module, "Error creating window", " ");
        return 1;
    }
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(module));

    if (!bringUpPanel(window)) showMessage(module, "Could not initialize Sonivex.", "Plugin Failure");

    ShowWindow(window, SW_SHOWNORMAL);
    SetTimer(window, kPanelTimerId, kPanelTimerPeriodMs, nullptr);
    return 0;
}

std::int32_t __cdecl init(DspModule* module) {
    try {
        return initialise(module);
    } catch (...) {
        // Out of memory for the panel or the engine: not started, and what
        // was created stays for the next attempt, as after any failed Init.
        return 1;
    }
}

std::int32_t __cdecl modifySamples(DspModule* /*module*/, void* samples, std::int32_t numFrames,
                                   std::int32_t bitsPerSample, std::int32_t channels,
                                   std::int32_t sampleRate) {
    try {
        const BlockInFlight inFlight;
        const SingleEntry::Scope entry(blockEntry);
        if (!entry.entered()) return numFrames;
        // No engine (no Init yet, or Quit under way) leaves the block as it
        // came; the engine itself hands its stages only what they can take.
        // The preset indicator is refreshed by the window's timer, never from
        // here: the audio thread does not draw.
        if (Engine* const e = audioEngine.load())
            e->process(static_cast<unsigned char*>(samples), numFrames, bitsPerSample, channels,
                       sampleRate);
    } catch (...) {
    }
    return numFrames;
}

// Everything Quit ends, on the thread that owns the panel window: only that
// thread can destroy it, and the panel is its window procedure's.
void endRunningInstance(HINSTANCE instance) {
    // Again here: an Init that came in between a posted end and this one
    // gave the audio thread the engine once more.
    withdrawFromAudio();
    // The engine goes before the window, whose teardown then finds
    // nothing that the audio thread could still be using.
    PluginSlot& slot = pluginSlot;
    slot.sink.attach(nullptr);
    delete slot.engine;
    slot.engine = nullptr;

    if (slot.window != nullptr && IsWindow(slot.window)) DestroyWindow(slot.window);
    slot.window = nullptr;
    unregisterPanelClass(instance);

    delete slot.panel;
    slot.panel = nullptr;
}

// The window lives on after a Quit from another thread until its own thread
// gets to it, maybe after the host has unloaded us: the code of its window
// procedure must stay, so the DLL stays loaded for the rest of the process.
void keepLoadedForGood() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&panelWindowProc), &self);
}

void __cdecl quit(DspModule* module) {
    try {
        // From here on blocks pass untouched, and none still holds the engine.
        withdrawFromAudio();
        // A host that quits on another thread than the one that ran Init:
        // the window's own thread ends the instance when it next takes its
        // messages.
        const HWND window = pluginSlot.window;
        if (window != nullptr && IsWindow(window) &&
            GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
            keepLoadedForGood();
            if (PostMessageA(window, kEndInstanceMessage, 0, 0)) return;
        }
        endRunningInstance(module->hDllInstance);
    } catch (...) {
    }
}

DspModule theModule = {
    kModuleDescription, nullptr, nullptr, &config, &init, &modifySamples, &quit, nullptr,
};

DspModule* __cdecl getModule(std::int32_t index) noexcept {
    return index == 0 ? &theModule : nullptr;
}

DspHeader theHeader = {kDspHeaderVersion, kHeaderDescription, &getModule};

}  // namespace

void endInstanceOnWindowThread(HWND window) {
    endRunningInstance(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)));
}

}  // namespace sonivex

// The one export (see exports.def). Declared without parameters; players
// that pass one are fine, since under cdecl the caller takes it back off the
// stack.
extern "C" sonivex::DspHeader* __cdecl winampDSPGetHeader2() noexcept {
    return &sonivex::theHeader;
}
