// The two plug-ins in the .clap file: their descriptors and ids. The ids
// are stable: a saved session finds the plug-in by them.
#pragma once

#include <cstring>

#include "clap/clap_abi.h"

namespace sonivex::clap {

#define SONIVEX_CLAP_VENDOR "Kestrow Systems"
#define SONIVEX_CLAP_URL "http://www.kestrow-systems.example/plugins/sonivex"
#ifndef SONIVEX_VERSION_TEXT
#define SONIVEX_VERSION_TEXT "1.1"
#endif

inline constexpr const char* kStereoFeatures[] = {"audio-effect", "mastering", "stereo", nullptr};
inline constexpr const char* kMonoFeatures[] = {"audio-effect", "mastering", "mono", nullptr};

struct Variant {
    int channels;
    clap_plugin_descriptor_t descriptor;
};

inline constexpr const char* kStereoId = "example.kestrow-systems.sonivex.stereo";
inline constexpr const char* kMonoId = "example.kestrow-systems.sonivex.mono";

inline const Variant kVariants[] = {
    {2,
     {SONIVEX_CLAP_VERSION, kStereoId, "Sonivex Stereo", SONIVEX_CLAP_VENDOR, SONIVEX_CLAP_URL, SONIVEX_CLAP_URL,
      SONIVEX_CLAP_URL, SONIVEX_VERSION_TEXT, "Shaped bass, an exciter on the highs and a stereo widener",
      kStereoFeatures}},
    {1,
     {SONIVEX_CLAP_VERSION, kMonoId, "Sonivex Mono", SONIVEX_CLAP_VENDOR, SONIVEX_CLAP_URL, SONIVEX_CLAP_URL,
      SONIVEX_CLAP_URL, SONIVEX_VERSION_TEXT, "Shaped bass and an exciter on the highs, for one channel",
      kMonoFeatures}},
};
inline constexpr int kVariantCount = 2;

inline const Variant* variantForId(const char* id) {
    for (const Variant& v : kVariants)
        if (std::strcmp(v.descriptor.id, id) == 0) return &v;
    return nullptr;
}

// A host of any 1.x version can load these plug-ins (0.x was a draft).
inline bool clapVersionCompatible(const clap_version_t& v) { return v.major >= 1; }

}  // namespace sonivex::clap
