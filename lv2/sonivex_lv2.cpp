// The LV2 shell: one LiveEngine per instance (the engine on the 32-bit float
// path with a clean bypass, gliding controls and the optional limiter), fed
// the host's ports. It also keeps the skin the panel chose, for the host's
// saved state.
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

#include "engine/live_engine.h"
#include "engine/parameters.h"
#include "lv2/ports.h"
#include "lv2/skin_message.h"

namespace sonivex::lv2 {
namespace {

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

struct Instance {
    LiveEngine engine;
    PortLayout layout{2};

    const float* in[2] = {};
    float* out[2] = {};
    const float* enabled = nullptr;
    const float* limit = nullptr;
    const float* parameter[kParameterCount] = {};
    float* latency = nullptr;
    float* clip = nullptr;
    const LV2_Atom_Sequence* control = nullptr;
    LV2_Atom_Sequence* notify = nullptr;

    // Without the host's URID map the skin messages cannot be read; the
    // sound does not need them.
    bool mapped = false;
    SkinUris uris;
    LV2_Atom_Forge forge;
    const LV2_State_Map_Path* mapPath = nullptr;
    const LV2_State_Free_Path* freePath = nullptr;
    SkinSlot skin;
    // The panel's size: 0 (follow the screen) to 3; one word, so a save
    // during run reads it whole.
    std::atomic<int> panelSize{kFollowTheScreen};
    // restore changed the skin: tell the UI in the next run.
    bool announceSkin = false;

    bool ranSinceActivate = false;
};

float portValue(const float* port, int index) {
    const Parameter& p = kParameters[index];
    return port != nullptr ? p.clamp(*port) : p.defaultValue;
}

void applyControls(Instance& s) {
    for (int i = 0; i < kParameterCount; ++i)
        if (s.layout.parameter(i) >= 0) s.engine.setParameter(i, portValue(s.parameter[i], i));
    s.engine.setBypass(!(s.enabled == nullptr || *s.enabled > 0.5f));
    s.engine.setLimit(s.limit != nullptr && *s.limit > 0.5f);
}

// patch:Set or patch:Get of the skin; true when the UI should hear the skin.
bool readMessage(Instance& s, const LV2_Atom* atom) {
    const SkinMessage message = readSkinMessage(s.uris, atom, sizeof(LV2_Atom) + atom->size);
    if (message.kind == SkinMessage::kSet) s.skin.store(message.path, message.length);
    if (message.kind == SkinMessage::kSetSize) s.panelSize.store(message.size, std::memory_order_relaxed);
    return message.kind != SkinMessage::kNone;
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

bool writeSkin(Instance& s) {
    char path[kSkinPathCapacity];
    const std::size_t length = s.skin.load(path);
    return forgeWholeEvent(s.forge, 0, [&](LV2_Atom_Forge& forge) {
        return writeSkinMessage(forge, s.uris, path, length) != 0;
    });
}

// The size after the skin, and only after it: a reader sees the skin alone
// or both, in that order.
void writeSize(Instance& s) {
    forgeWholeEvent(s.forge, 0, [&](LV2_Atom_Forge& forge) {
        return writeSizeMessage(forge, s.uris, s.panelSize.load(std::memory_order_relaxed)) != 0;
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
    if (answer) {
        if (writeSkin(s)) writeSize(s);
    }
    lv2_atom_forge_pop(&s.forge, &frame);
}

LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char*,
                       const LV2_Feature* const* features) {
    if (!(rate >= kMinimumRate && rate <= kMaximumRate)) return nullptr;
    const Variant* variant = variantForUri(descriptor->URI);
    if (variant == nullptr) return nullptr;

    auto* s = new (std::nothrow) Instance;
    if (s == nullptr) return nullptr;
    s->layout = PortLayout{variant->channels};
    if (!s->engine.prepare(static_cast<int>(std::lround(rate)), variant->channels)) {
        delete s;
        return nullptr;
    }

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
        s->uris.map(*map);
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
    if (p == l.limit()) s.limit = static_cast<const float*>(data);
    if (p == l.latency()) s.latency = static_cast<float*>(data);
    if (p == l.clip()) s.clip = static_cast<float*>(data);
    if (p == l.control()) s.control = static_cast<const LV2_Atom_Sequence*>(data);
    if (p == l.notify()) s.notify = static_cast<LV2_Atom_Sequence*>(data);
}

void activate(LV2_Handle handle) {
    auto& s = *static_cast<Instance*>(handle);
    // A host activates again after a pause or a seek: start from silence,
    // as a new instance would.
    if (s.ranSinceActivate) s.engine.reset();
    s.ranSinceActivate = false;
}

void run(LV2_Handle handle, uint32_t sampleCount) {
    auto& s = *static_cast<Instance*>(handle);
    applyControls(s);
    s.ranSinceActivate = true;

    bool audio = true;
    for (int c = 0; c < s.layout.channels; ++c)
        audio = audio && s.in[c] != nullptr && s.out[c] != nullptr;
    if (audio) s.engine.process(s.in, s.out, static_cast<int>(sampleCount));

    if (s.latency != nullptr) *s.latency = static_cast<float>(s.engine.latencyFrames());
    if (s.clip != nullptr)
        *s.clip = s.engine.clipIndicator().clipIndicatorLit.load(std::memory_order_relaxed) ? 1.0f : 0.0f;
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
    // The size only when the user chose one, so that a state of a panel
    // that follows the screen is what it was before sizes existed.
    const int32_t size = s.panelSize.load(std::memory_order_relaxed);
    if (size != kFollowTheScreen) {
        const LV2_State_Status status = store(state, s.uris.panelSize, &size, sizeof size, s.uris.atomInt,
                                              LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
        if (status != LV2_STATE_SUCCESS) return status;
    }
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
    // A state without the size (or from before it) follows the screen.
    const void* kept = retrieve(state, s.uris.panelSize, &size, &type, &flags);
    int32_t panelSize = kFollowTheScreen;
    if (kept != nullptr && type == s.uris.atomInt && size == sizeof panelSize) {
        std::memcpy(&panelSize, kept, sizeof panelSize);
        if (panelSize < 0 || panelSize > 3) panelSize = kFollowTheScreen;
    }
    s.panelSize.store(panelSize, std::memory_order_relaxed);
    size = 0;
    type = flags = 0;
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
