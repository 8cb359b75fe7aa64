// The port layout of both LV2 plug-ins, in one place: the plug-in's
// connect_port and the Turtle generator both read it, so an index in the
// .ttl files can never point at a different port than the code expects.
#pragma once

#include "engine/engine.h"
#include "engine/output_limiter.h"
#include "engine/parameters.h"

namespace sonivex::lv2 {

inline constexpr const char* kPluginBaseUri = "http://www.kestrow-systems.example/plugins/sonivex";

struct Variant {
    const char* fragment;  // after '#' in the plug-in's URI
    const char* name;      // doap:name
    int channels;
};

inline constexpr Variant kVariants[] = {
    {"stereo", "Sonivex Stereo", 2},
    {"mono", "Sonivex Mono", 1},
};
inline constexpr int kVariantCount = 2;

// The stereo width means nothing to one channel, so the mono plug-in
// leaves that port out rather than offering a control that does nothing.
inline constexpr bool hasParameterPort(int channels, int parameter) {
    return channels == 2 || parameter != kParameterStereo;
}

// Order: audio inputs, audio outputs, enabled, the parameters in table
// order, latency, clip, the two message ports the panel's skin choice
// travels on, then the limiter's switch (added last, so that every earlier
// port kept its index). Every index follows from the channel count.
struct PortLayout {
    int channels;

    constexpr int audioIn(int channel) const { return channel; }
    constexpr int audioOut(int channel) const { return channels + channel; }
    constexpr int enabled() const { return 2 * channels; }
    // -1 for a parameter this variant has no port for.
    constexpr int parameter(int index) const {
        if (!hasParameterPort(channels, index)) return -1;
        int port = enabled() + 1;
        for (int i = 0; i < index; ++i)
            if (hasParameterPort(channels, i)) ++port;
        return port;
    }
    constexpr int parameterPortCount() const {
        int n = 0;
        for (int i = 0; i < kParameterCount; ++i)
            if (hasParameterPort(channels, i)) ++n;
        return n;
    }
    constexpr int latency() const { return enabled() + 1 + parameterPortCount(); }
    constexpr int clip() const { return latency() + 1; }
    // Atom sequences: patch:Set and patch:Get of the skin from the UI in,
    // the plug-in's answers out. Both are optional to connect.
    constexpr int control() const { return clip() + 1; }
    constexpr int notify() const { return clip() + 2; }
    // The output limiter, a toggle, off unless the host turns it on.
    constexpr int limit() const { return notify() + 1; }
    constexpr int count() const { return limit() + 1; }
};

inline constexpr int kMaxPortCount = PortLayout{2}.count();

// Rates the plug-in agrees to run at; instantiate refuses the rest.
inline constexpr double kMinimumRate = 8000.0;
inline constexpr double kMaximumRate = 192000.0;

// The latency every instance reports, enabled or not, with the limiter off;
// the limiter adds its look-ahead, at most this much more in all.
inline constexpr int kLatencyFrames = kPipelineLatencyFrames;
inline constexpr int kMaxLatencyFrames = kPipelineLatencyFrames + OutputLimiter::kMaxDelayFrames;

// The panel (an X11 UI in the same bundle) and the skin choice it keeps in
// the plug-in's saved state.
inline constexpr const char* kUiUri = "http://www.kestrow-systems.example/plugins/sonivex#ui";
inline constexpr const char* kSkinPropertyUri = "http://www.kestrow-systems.example/plugins/sonivex#skin";
// The panel's size as the user chose it in its menu, kept beside the skin:
// an atom:Int, 1 to 3, or 0 to follow the host's or the screen's scale.
inline constexpr const char* kPanelSizePropertyUri = "http://www.kestrow-systems.example/plugins/sonivex#panelSize";
inline constexpr int kFollowTheScreen = 0;
inline constexpr const char* kUiBinaryName = "sonivex_ui";
// The bundle's folder of skin files, and the user's own below $HOME.
inline constexpr const char* kBundleSkinFolder = "skins";
inline constexpr const char* kUserSkinFolder = ".config/sonivex/skins";
// A skin path longer than the skin accepts is never stored.
inline constexpr int kSkinPathCapacity = 260;

}  // namespace sonivex::lv2
