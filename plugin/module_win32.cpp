// dsp_soni.dll's face towards the player: the header and module records,
// and the process-wide slots that Init fills and Quit empties.
//
// Every entry point catches everything: the player is not built with our
// compiler, and a C++ exception unwinding into its frames would end it.

#include "dsp/bass_stage.h"
#include "dsp/exciter_stage.h"
#include "dsp/surround_stage.h"
#include "plugin/dsp_records.h"
#include "plugin/panel_host_win32.h"
#include "plugin/panel_window_win32.h"
#include "plugin/pipeline.h"

namespace sonivex {

PanelHost* controller = nullptr;

namespace {

BassStage* bassStage = nullptr;
ExciterStage* exciterStage = nullptr;
SurroundStage* surroundStage = nullptr;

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
    if (controller == nullptr) controller = new PanelHost();
    if (bassStage == nullptr) bassStage = new BassStage();
    if (exciterStage == nullptr) exciterStage = new ExciterStage();
    if (surroundStage == nullptr) surroundStage = new SurroundStage();

    if (!registerPanelClass(module->hDllInstance)) {
        showMessage(module, "Error registering window class", "blah");
        return 1;
    }

    const PanelPosition at = loadPanelPosition();
    const HWND window =
        createPanelWindow(module->hDllInstance, module->hwndParent, kHeaderDescription, at);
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
        PanelHost* const host = controller;
        const bool bypass = host != nullptr && host->bypass.load(std::memory_order_relaxed);
        // processBlock hands the stages only what they can take: missing
        // stages (no Init yet), empty blocks and formats other than 8, 16 or
        // 32 bits in one or two channels leave the samples as they came.
        processBlock(bassStage, exciterStage, surroundStage, bypass,
                     static_cast<unsigned char*>(samples), numFrames, bitsPerSample, channels,
                     sampleRate);
        if (host != nullptr) host->afterBlock();
    } catch (...) {
    }
    return numFrames;
}

void __cdecl quit(DspModule* module) {
    try {
        // The stages go before the window, whose teardown then finds nothing
        // that the audio thread could still be using.
        delete bassStage;
        bassStage = nullptr;
        delete exciterStage;
        exciterStage = nullptr;
        delete surroundStage;
        surroundStage = nullptr;

        if (controller != nullptr && controller->window != nullptr) DestroyWindow(controller->window);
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
