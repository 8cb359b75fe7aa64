// The LV2 shell: one Engine per instance on the 32-bit float path, host
// buffers interleaved into blocks the instance owns, and a bypass that keeps
// the engine running behind a delayed dry signal.
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/engine.h"
#include "engine/parameters.h"
#include "lv2/ports.h"

namespace sonivex::lv2 {
namespace {

// Host blocks are cut into pieces of at most this many frames: the output
// does not depend on where a block ends, so any host block size works
// without knowing it in advance.
constexpr int kPieceFrames = 1024;

// Switching between the effect and the delayed dry signal fades over this
// long, short enough to feel immediate, long enough not to click.
constexpr double kCrossfadeSeconds = 0.010;

struct Instance {
    std::unique_ptr<Engine> engine;
    PortLayout layout{2};
    int sampleRate = 44100;

    const float* in[2] = {};
    float* out[2] = {};
    const float* enabled = nullptr;
    const float* parameter[kParameterCount] = {};
    float* latency = nullptr;
    float* clip = nullptr;

    // What the engine was last told, so that an unchanged port costs
    // nothing and a fresh engine gets every value once before its first block.
    float applied[kParameterCount] = {};
    bool fresh = true;
    bool ranSinceActivate = false;

    // 0 is all dry, fadeLength all wet.
    int fadeLength = 1;
    int fadePosition = 0;

    float wet[kPieceFrames * 2] = {};
    float dry[kPieceFrames * 2] = {};
    // The input as it was kLatencyFrames ago, lined up with the engine's output.
    float delay[kLatencyFrames * 2] = {};
    int delayCursor = 0;

    // Each engine setting the plug-in owns rather than the host.
    void prepareEngine() {
        // A host's rate is the rate the filters are meant for; the 44100 Hz
        // design stays only for the player.
        engine->setMatchRate(true);
        // One channel has no image to widen; the port is left out, and the
        // engine keeps the value the table starts every front end with.
        if (layout.channels == 1)
            engine->setParameter(kParameterStereo, kParameters[kParameterStereo].defaultValue);
    }

    void reset() {
        engine->~Engine();
        new (engine.get()) Engine();
        prepareEngine();
        fresh = true;
        std::memset(delay, 0, sizeof delay);
        delayCursor = 0;
    }
};

float portValue(const float* port, int index) {
    const Parameter& p = kParameters[index];
    if (port == nullptr) return p.defaultValue;
    const float v = *port;
    if (v != v) return p.defaultValue;
    return v < p.minimum ? p.minimum : v > p.maximum ? p.maximum : v;
}

void applyControls(Instance& s) {
    for (int i = 0; i < kParameterCount; ++i) {
        if (s.layout.parameter(i) < 0) continue;
        const float v = portValue(s.parameter[i], i);
        if (s.fresh || v != s.applied[i]) {
            s.engine->setParameter(i, v);
            s.applied[i] = v;
        }
    }
}

void processPiece(Instance& s, int offset, int frames, int target) {
    const int ch = s.layout.channels;
    for (int f = 0; f < frames; ++f) {
        float* line = s.delay + s.delayCursor * ch;
        for (int c = 0; c < ch; ++c) {
            const float x = s.in[c][offset + f];
            s.wet[f * ch + c] = x;
            s.dry[f * ch + c] = line[c];
            line[c] = x;
        }
        if (++s.delayCursor == kLatencyFrames) s.delayCursor = 0;
    }
    // Read completely before anything is written: the host may hand the
    // same buffer as input and output.
    s.engine->process(reinterpret_cast<unsigned char*>(s.wet), frames, 32, ch, s.sampleRate);

    for (int f = 0; f < frames; ++f) {
        if (s.fadePosition < target) ++s.fadePosition;
        else if (s.fadePosition > target) --s.fadePosition;
        // The ends copy rather than mix, so that either signal comes out
        // bit for bit (a mix would turn -0.0 into +0.0, among others).
        if (s.fadePosition == s.fadeLength) {
            for (int c = 0; c < ch; ++c) s.out[c][offset + f] = s.wet[f * ch + c];
        } else if (s.fadePosition == 0) {
            for (int c = 0; c < ch; ++c) s.out[c][offset + f] = s.dry[f * ch + c];
        } else {
            const float g = static_cast<float>(s.fadePosition) / static_cast<float>(s.fadeLength);
            for (int c = 0; c < ch; ++c) {
                const float w = s.wet[f * ch + c], d = s.dry[f * ch + c];
                s.out[c][offset + f] = d + g * (w - d);
            }
        }
    }
}

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char*,
                       const LV2_Feature* const*) {
    if (!(rate >= kMinimumRate && rate <= kMaximumRate)) return nullptr;
    const char* fragment = std::strchr(descriptor->URI, '#');
    const Variant* variant = nullptr;
    for (const Variant& v : kVariants)
        if (fragment != nullptr && std::strcmp(fragment + 1, v.fragment) == 0) variant = &v;
    if (variant == nullptr) return nullptr;

    auto* s = new (std::nothrow) Instance;
    if (s == nullptr) return nullptr;
    s->engine.reset(new (std::nothrow) Engine);
    if (!s->engine) {
        delete s;
        return nullptr;
    }
    s->layout = PortLayout{variant->channels};
    s->sampleRate = static_cast<int>(std::lround(rate));
    s->fadeLength = static_cast<int>(std::lround(rate * kCrossfadeSeconds));
    s->prepareEngine();
    return s;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    auto& s = *static_cast<Instance*>(handle);
    const PortLayout& l = s.layout;
    const int p = static_cast<int>(port);
    for (int c = 0; c < l.channels; ++c) {
        if (p == l.audioIn(c)) s.in[c] = static_cast<const float*>(data);
        if (p == l.audioOut(c)) s.out[c] = static_cast<float*>(data);
    }
    for (int i = 0; i < kParameterCount; ++i)
        if (p == l.parameter(i)) s.parameter[i] = static_cast<const float*>(data);
    if (p == l.enabled()) s.enabled = static_cast<const float*>(data);
    if (p == l.latency()) s.latency = static_cast<float*>(data);
    if (p == l.clip()) s.clip = static_cast<float*>(data);
}

void activate(LV2_Handle handle) {
    auto& s = *static_cast<Instance*>(handle);
    // A host activates again after a pause or a seek: start from silence,
    // as a new instance would.
    if (s.ranSinceActivate) s.reset();
    s.ranSinceActivate = false;
}

void run(LV2_Handle handle, uint32_t sampleCount) {
    auto& s = *static_cast<Instance*>(handle);
    applyControls(s);
    const int target = s.enabled == nullptr || *s.enabled > 0.5f ? s.fadeLength : 0;
    // The state a host starts in is not a switch: no fade in from the other side.
    if (s.fresh) s.fadePosition = target;
    s.fresh = false;
    s.ranSinceActivate = true;

    bool audio = true;
    for (int c = 0; c < s.layout.channels; ++c)
        audio = audio && s.in[c] != nullptr && s.out[c] != nullptr;
    if (audio) {
        for (uint32_t done = 0; done < sampleCount;) {
            const uint32_t left = sampleCount - done;
            const int n = left < kPieceFrames ? static_cast<int>(left) : kPieceFrames;
            processPiece(s, static_cast<int>(done), n, target);
            done += static_cast<uint32_t>(n);
        }
    }

    if (s.latency != nullptr) *s.latency = static_cast<float>(kLatencyFrames);
    if (s.clip != nullptr)
        *s.clip = s.engine->clipIndicator().clipIndicatorLit.load(std::memory_order_relaxed) ? 1.0f
                                                                                            : 0.0f;
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

const void* extensionData(const char*) { return nullptr; }

// The URIs live as long as the library; built once from the variant table.
struct Descriptors {
    char uri[kVariantCount][128];
    LV2_Descriptor d[kVariantCount];
    Descriptors() {
        for (int i = 0; i < kVariantCount; ++i) {
            std::strcpy(uri[i], kPluginBaseUri);
            std::strcat(uri[i], "#");
            std::strcat(uri[i], kVariants[i].fragment);
            d[i] = {uri[i], instantiate, connectPort, activate, run, deactivate, cleanup,
                    extensionData};
        }
    }
};

}  // namespace
}  // namespace sonivex::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    static const sonivex::lv2::Descriptors descriptors;
    return index < sonivex::lv2::kVariantCount ? &descriptors.d[index] : nullptr;
}
