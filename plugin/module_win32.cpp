// dsp_soni.dll's face towards the player: the header and module records,
// and the process-wide slots that Init fills and Quit empties.
//
// Every entry point catches everything: the player is not built with our
// compiler, and a C++ exception unwinding into its frames would end it.

#include <windows.h>

#include <atomic>

#include "dsp/bass_stage.h"
#include "dsp/exciter_stage.h"
#include "dsp/surround_stage.h"
#include "panel/settings_registry_win32.h"
#include "plugin/dsp_records.h"
#include "plugin/panel_host_win32.h"
#include "plugin/panel_window_win32.h"
#include "plugin/pipeline.h"

namespace sonivex {

PanelController* controller = nullptr;

namespace {

BassStage* bassStage = nullptr;
ExciterStage* exciterStage = nullptr;
SurroundStage* surroundStage = nullptr;

// What ModifySamples sees of the slots. The audio thread may call it at any
// time, also while Init or Quit runs on the main thread, so it reads these
// atomics, never the slots themselves.
struct AudioView {
    std::atomic<PanelController*> controller{nullptr};
    std::atomic<BassStage*> bass{nullptr};
    std::atomic<ExciterStage*> exciter{nullptr};
    std::atomic<SurroundStage*> surround{nullptr};
};
AudioView audio;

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

void publishToAudio() {
    audio.bass.store(bassStage);
    audio.exciter.store(exciterStage);
    audio.surround.store(surroundStage);
    audio.controller.store(controller);
}

void withdrawFromAudio() {
    audio.controller.store(nullptr);
    audio.bass.store(nullptr);
    audio.exciter.store(nullptr);
    audio.surround.store(nullptr);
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
    if (controller == nullptr) controller = new PanelController();
    if (bassStage == nullptr) bassStage = new BassStage();
    if (exciterStage == nullptr) exciterStage = new ExciterStage();
    if (surroundStage == nullptr) surroundStage = new SurroundStage();
    controller->stages = {bassStage, exciterStage, surroundStage};
    controller->shell = &panelShell;
    publishToAudio();

    if (!registerPanelClass(module->hDllInstance)) {
        showMessage(module, "Error registering window class", "blah");
        return 1;
    }

    loadWindowPosition();
    const HWND window = createPanelWindow(module->hDllInstance, module->hwndParent, kHeaderDescription);
    controller->window = window;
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
        // Out of memory for the controller or a stage: not started, and what
        // was created stays for the next attempt, as after any failed Init.
        return 1;
    }
}

std::int32_t __cdecl modifySamples(DspModule* /*module*/, void* samples, std::int32_t numFrames,
                                   std::int32_t bitsPerSample, std::int32_t channels,
                                   std::int32_t sampleRate) {
    try {
        const BlockInFlight inFlight;
        PanelController* const panel = audio.controller.load();
        const bool bypass = panel != nullptr && panel->bypass.load(std::memory_order_relaxed);
        // processBlock hands the stages only what they can take: missing
        // stages (no Init yet), empty blocks and formats other than 8, 16 or
        // 32 bits in one or two channels leave the samples as they came.
        processBlock(audio.bass.load(), audio.exciter.load(), audio.surround.load(), bypass,
                     static_cast<unsigned char*>(samples), numFrames, bitsPerSample, channels,
                     sampleRate);
        // Only a flag: the window's timer does the drawing.
        if (panel != nullptr) panel->afterBlock();
    } catch (...) {
    }
    return numFrames;
}

void __cdecl quit(DspModule* module) {
    try {
        // From here on blocks pass untouched, and none still holds a stage
        // or the controller.
        withdrawFromAudio();
        // The stages go before the window, whose teardown then finds nothing
        // that the audio thread could still be using.
        if (controller != nullptr) controller->stages = {};
        delete bassStage;
        bassStage = nullptr;
        delete exciterStage;
        exciterStage = nullptr;
        delete surroundStage;
        surroundStage = nullptr;

        if (controller != nullptr && controller->window != nullptr)
            DestroyWindow(static_cast<HWND>(controller->window));
        unregisterPanelClass(module->hDllInstance);

        delete controller;
        controller = nullptr;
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
}  // namespace sonivex

// The one export (see exports.def). Declared without parameters; players
// that pass one are fine, since under cdecl the caller takes it back off the
// stack.
extern "C" sonivex::DspHeader* __cdecl winampDSPGetHeader2() noexcept {
    return &sonivex::theHeader;
}
