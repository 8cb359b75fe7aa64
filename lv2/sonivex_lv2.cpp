// The LV2 shell: one Engine per instance on the 32-bit float path, host
// buffers interleaved into blocks the instance owns, and a bypass that keeps
// the engine running behind a delayed dry signal. It also keeps the skin the
// panel chose, for the host's saved state.
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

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

// Hosts often set their audio threads to flush denormal results to zero
// and to read denormal inputs as zero (Ardour does by default). The engine
// would then round the quietest values of its filters' decaying states to
// 0 where the renderer, the player and every other front end keep them, and
// its bits would depend on the host. Each entry point that computes runs in
// the processor's own default mode and gives the host's back on leaving;
// two register writes, nothing a real-time thread must avoid.
class EngineFloatMode {
public:
#if defined(__SSE__)
    EngineFloatMode() : host_(_mm_getcsr()) { _mm_setcsr(kDefault); }
    // The host's mode, and whatever exception flags our arithmetic raised.
    ~EngineFloatMode() { _mm_setcsr(host_ | (_mm_getcsr() & kFlags)); }

private:
    // Round to nearest, every exception masked, no flush-to-zero, no
    // denormals-are-zero: what a program starts with.
    static constexpr unsigned kDefault = 0x1F80u;
    static constexpr unsigned kFlags = 0x3Fu;
    unsigned host_;
#else
    // Elsewhere the host's mode stays as it is.
    EngineFloatMode() = default;
#endif
    EngineFloatMode(const EngineFloatMode&) = delete;
    EngineFloatMode& operator=(const EngineFloatMode&) = delete;
};

// The skin path, written by run (from the UI's messages) and by restore,
// read by save, which a host may call while run is going: a sequence lock,
// so that neither side ever waits and save never keeps a torn path.
class SkinSlot {
public:
    void store(const char* text, std::size_t length) {
        if (length >= kSkinPathCapacity) return;
        const std::uint32_t s = sequence_.load(std::memory_order_relaxed);
        sequence_.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t i = 0; i < length; ++i) text_[i].store(text[i], std::memory_order_relaxed);
        text_[length].store('\0', std::memory_order_relaxed);
        sequence_.store(s + 2, std::memory_order_release);
    }
    // Returns the length; `out` holds kSkinPathCapacity characters.
    std::size_t load(char* out) const {
        for (;;) {
            const std::uint32_t before = sequence_.load(std::memory_order_acquire);
            std::size_t n = 0;
            while (n + 1 < kSkinPathCapacity && (out[n] = text_[n].load(std::memory_order_relaxed)) != '\0') ++n;
            out[n] = '\0';
            std::atomic_thread_fence(std::memory_order_acquire);
            if ((before & 1u) == 0 && sequence_.load(std::memory_order_relaxed) == before) return n;
        }
    }

private:
    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<char> text_[kSkinPathCapacity] = {};
};

struct Uris {
    LV2_URID atomPath = 0, atomUrid = 0, patchSet = 0, patchGet = 0, patchProperty = 0, patchValue = 0,
             skin = 0;
};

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
    const LV2_Atom_Sequence* control = nullptr;
    LV2_Atom_Sequence* notify = nullptr;

    // Without the host's URID map the skin messages cannot be read; the
    // sound does not need them.
    bool mapped = false;
    Uris uris;
    LV2_Atom_Forge forge;
    const LV2_State_Map_Path* mapPath = nullptr;
    const LV2_State_Free_Path* freePath = nullptr;
    SkinSlot skin;
    // restore changed the skin: tell the UI in the next run.
    bool announceSkin = false;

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

// patch:Set or patch:Get of the skin; true when the UI should hear the skin.
bool readMessage(Instance& s, const LV2_Atom* atom) {
    if (atom->type != s.forge.Object) return false;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    if (object->body.otype == s.uris.patchGet) return true;
    if (object->body.otype != s.uris.patchSet) return false;
    lv2_atom_object_get(object, s.uris.patchProperty, &property, s.uris.patchValue, &value, 0);
    if (property == nullptr || property->type != s.uris.atomUrid ||
        reinterpret_cast<const LV2_Atom_URID*>(property)->body != s.uris.skin)
        return false;
    if (value == nullptr || value->type != s.uris.atomPath || value->size == 0) return false;
    const char* text = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
    std::size_t length = 0;
    while (length < value->size && text[length] != '\0') ++length;
    s.skin.store(text, length);
    return true;
}

// A host reads every event up to the sequence's size, so an event cut short
// by a full buffer (a time stamp without its body, a key without its value)
// would send it past what was written. An event goes in whole, padding
// included, or not at all: on any failure the forge's frame, its offset and
// the sequence's size go back to where they were before it.
template <typename Body>
bool forgeWholeEvent(LV2_Atom_Forge& forge, int64_t frames, Body&& body) {
    LV2_Atom_Forge_Frame* const frame = forge.stack;
    const uint32_t offset = forge.offset;
    auto* const sequence = static_cast<LV2_Atom*>(lv2_atom_forge_deref(&forge, frame->ref));
    const uint32_t size = sequence->size;
    if (lv2_atom_forge_frame_time(&forge, frames) != 0 && body(forge) &&
        forge.offset == lv2_atom_pad_size(forge.offset))
        return true;
    forge.stack = frame;
    forge.offset = offset;
    sequence->size = size;
    return false;
}

bool forgeSkinSet(Instance& s, LV2_Atom_Forge& forge, const char* path, uint32_t length) {
    LV2_Atom_Forge_Frame frame;
    if (lv2_atom_forge_object(&forge, &frame, 0, s.uris.patchSet) == 0) return false;
    const bool whole = lv2_atom_forge_key(&forge, s.uris.patchProperty) != 0 &&
                       lv2_atom_forge_urid(&forge, s.uris.skin) != 0 &&
                       lv2_atom_forge_key(&forge, s.uris.patchValue) != 0 &&
                       lv2_atom_forge_path(&forge, path, length) != 0;
    lv2_atom_forge_pop(&forge, &frame);
    return whole;
}

void writeSkin(Instance& s) {
    char path[kSkinPathCapacity];
    const std::size_t length = s.skin.load(path);
    forgeWholeEvent(s.forge, 0, [&](LV2_Atom_Forge& forge) {
        return forgeSkinSet(s, forge, path, static_cast<uint32_t>(length));
    });
}

void exchangeMessages(Instance& s) {
    bool answer = s.announceSkin;
    s.announceSkin = false;
    if (s.control != nullptr && s.mapped) {
        LV2_ATOM_SEQUENCE_FOREACH(s.control, event) {
            if (readMessage(s, &event->body)) answer = true;
        }
    }
    if (s.notify == nullptr) return;
    // The host gives the buffer's capacity in the atom's size.
    const uint32_t capacity = s.notify->atom.size;
    if (!s.mapped || capacity < sizeof(LV2_Atom_Sequence)) {
        if (capacity >= sizeof(LV2_Atom)) {
            s.notify->atom.size = sizeof(LV2_Atom_Sequence_Body);
            s.notify->atom.type = 0;
        }
        return;
    }
    lv2_atom_forge_set_buffer(&s.forge, reinterpret_cast<uint8_t*>(s.notify), capacity);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head(&s.forge, &frame, 0);
    if (answer) writeSkin(s);
    lv2_atom_forge_pop(&s.forge, &frame);
}

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char*,
                       const LV2_Feature* const* features) {
    if (!(rate >= kMinimumRate && rate <= kMaximumRate)) return nullptr;
    const EngineFloatMode mode;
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

    const LV2_URID_Map* map = nullptr;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        const char* uri = features[i]->URI;
        if (std::strcmp(uri, LV2_URID__map) == 0) map = static_cast<const LV2_URID_Map*>(features[i]->data);
        if (std::strcmp(uri, LV2_STATE__mapPath) == 0)
            s->mapPath = static_cast<const LV2_State_Map_Path*>(features[i]->data);
        if (std::strcmp(uri, LV2_STATE__freePath) == 0)
            s->freePath = static_cast<const LV2_State_Free_Path*>(features[i]->data);
    }
    if (map != nullptr) {
        Uris& u = s->uris;
        u.atomPath = map->map(map->handle, LV2_ATOM__Path);
        u.atomUrid = map->map(map->handle, LV2_ATOM__URID);
        u.patchSet = map->map(map->handle, LV2_PATCH__Set);
        u.patchGet = map->map(map->handle, LV2_PATCH__Get);
        u.patchProperty = map->map(map->handle, LV2_PATCH__property);
        u.patchValue = map->map(map->handle, LV2_PATCH__value);
        u.skin = map->map(map->handle, kSkinPropertyUri);
        lv2_atom_forge_init(&s->forge, const_cast<LV2_URID_Map*>(map));
        s->mapped = true;
    }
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
    if (p == l.control()) s.control = static_cast<const LV2_Atom_Sequence*>(data);
    if (p == l.notify()) s.notify = static_cast<LV2_Atom_Sequence*>(data);
}

void activate(LV2_Handle handle) {
    auto& s = *static_cast<Instance*>(handle);
    const EngineFloatMode mode;
    // A host activates again after a pause or a seek: start from silence,
    // as a new instance would.
    if (s.ranSinceActivate) s.reset();
    s.ranSinceActivate = false;
}

void run(LV2_Handle handle, uint32_t sampleCount) {
    auto& s = *static_cast<Instance*>(handle);
    const EngineFloatMode mode;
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
    exchangeMessages(s);
}

void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

void releasePath(const Instance& s, char* path) {
    if (s.freePath != nullptr) s.freePath->free_path(s.freePath->handle, path);
    else std::free(path);
}

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const*) {
    auto& s = *static_cast<Instance*>(handle);
    if (!s.mapped) return LV2_STATE_SUCCESS;
    char path[kSkinPathCapacity];
    if (s.skin.load(path) == 0) return LV2_STATE_SUCCESS;
    // The host may move the session: it turns the path into one of its own.
    char* kept = s.mapPath != nullptr ? s.mapPath->abstract_path(s.mapPath->handle, path) : nullptr;
    const char* text = kept != nullptr ? kept : path;
    const LV2_State_Status status = store(state, s.uris.skin, text, std::strlen(text) + 1, s.uris.atomPath,
                                          LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    if (kept != nullptr) releasePath(s, kept);
    return status;
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                         uint32_t, const LV2_Feature* const*) {
    auto& s = *static_cast<Instance*>(handle);
    if (!s.mapped) return LV2_STATE_SUCCESS;
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const auto* text = static_cast<const char*>(retrieve(state, s.uris.skin, &size, &type, &flags));
    // A state without a skin brings the default one back.
    if (text == nullptr || type != s.uris.atomPath || size == 0 || text[size - 1] != '\0') {
        s.skin.store("", 0);
    } else {
        char* absolute = s.mapPath != nullptr ? s.mapPath->absolute_path(s.mapPath->handle, text) : nullptr;
        const char* path = absolute != nullptr ? absolute : text;
        s.skin.store(path, std::strlen(path));
        if (absolute != nullptr) releasePath(s, absolute);
    }
    s.announceSkin = true;
    return LV2_STATE_SUCCESS;
}

const LV2_State_Interface kStateInterface = {save, restore};

const void* extensionData(const char* uri) {
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &kStateInterface : nullptr;
}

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
