// The two records through which the player reaches the plug-in. Their layout
// is the player's 32-bit DSP plug-in interface: every field's offset and the
// records' sizes are checked below, so a change that would break existing
// players does not compile. Every function is cdecl: the caller cleans the
// stack, which is also what lets a player pass winampDSPGetHeader2 an
// argument it does not take.
//
// Shared by the DLL and by the test programs that load it as a player does.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace sonivex {

struct DspModule;

struct DspHeader {
    std::int32_t version;
    const char* description;
    DspModule* (__cdecl* getModule)(std::int32_t index);
};

struct DspModule {
    const char* description;
    HWND hwndParent;         // written by the player before Init
    HINSTANCE hDllInstance;  // written by the player before Init
    void (__cdecl* Config)(DspModule* module);
    std::int32_t (__cdecl* Init)(DspModule* module);
    std::int32_t (__cdecl* ModifySamples)(DspModule* module, void* samples, std::int32_t numFrames,
                                          std::int32_t bitsPerSample, std::int32_t channels,
                                          std::int32_t sampleRate);
    void (__cdecl* Quit)(DspModule* module);
    void* userData;  // the player's; never touched here
};

// The DLL's one export, looked up by this undecorated name.
using GetDspHeaderFunction = DspHeader* (__cdecl*)();
inline constexpr char kDspHeaderExportName[] = "winampDSPGetHeader2";

inline constexpr std::int32_t kDspHeaderVersion = 0x20;

static_assert(sizeof(void*) == 4, "the player's plug-in interface is 32-bit");

static_assert(offsetof(DspHeader, version) == 0);
static_assert(offsetof(DspHeader, description) == 4);
static_assert(offsetof(DspHeader, getModule) == 8);
static_assert(sizeof(DspHeader) == 12);

static_assert(offsetof(DspModule, description) == 0);
static_assert(offsetof(DspModule, hwndParent) == 4);
static_assert(offsetof(DspModule, hDllInstance) == 8);
static_assert(offsetof(DspModule, Config) == 12);
static_assert(offsetof(DspModule, Init) == 16);
static_assert(offsetof(DspModule, ModifySamples) == 20);
static_assert(offsetof(DspModule, Quit) == 24);
static_assert(offsetof(DspModule, userData) == 28);
static_assert(sizeof(DspModule) == 32);

}  // namespace sonivex
