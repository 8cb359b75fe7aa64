// The plug-in's answers on its notify port when the host's buffer is small:
// for every capacity from nothing to more than enough, and skin paths from
// empty to the longest the plug-in keeps, what it writes must read back as a
// complete atom sequence inside the size it claims, without a byte written
// past the capacity, and the answer must be there exactly when it fits.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <string>
#include <vector>

#include "lv2/ports.h"
#include "tests/lv2/lv2_host.h"
#include "tests/lv2/urid_map.h"

namespace sonivex::lv2test {
namespace {

using sonivex::lv2::PortLayout;

constexpr std::uint8_t kUntouched = 0xA5;
constexpr std::size_t kBufferBytes = 2048;

// One instance with its message ports on buffers of ours.
class MessageHost {
public:
    explicit MessageHost(const std::string& uri) : layout_{uri == kStereoUri ? 2 : 1} {
        const LilvPlugin* plugin = findPlugin(uri);
        if (plugin == nullptr) throw std::runtime_error("no plug-in");
        feature_ = {LV2_URID__map, &map_.feature};
        const LV2_Feature* features[] = {&feature_, nullptr};
        instance_ = lilv_plugin_instantiate(plugin, 44100.0, features);
        if (instance_ == nullptr) throw std::runtime_error("no instance");
        controls_.assign(static_cast<std::size_t>(layout_.count()), 0.0f);
        for (int c = 0; c < layout_.channels; ++c) {
            lilv_instance_connect_port(instance_, layout_.audioIn(c), audio_[c]);
            lilv_instance_connect_port(instance_, layout_.audioOut(c), audio_[c]);
        }
        for (int i = layout_.enabled(); i <= layout_.clip(); ++i)
            lilv_instance_connect_port(instance_, i, &controls_[static_cast<std::size_t>(i)]);
        controls_[static_cast<std::size_t>(layout_.enabled())] = 1.0f;
        lilv_instance_connect_port(instance_, layout_.control(), control_);
        lilv_instance_connect_port(instance_, layout_.notify(), notify_);
        lilv_instance_activate(instance_);
    }
    ~MessageHost() {
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }

    LV2_URID urid(const char* uri) { return map_.map(uri); }

    // One cycle with `message` (an atom, or nothing) on the control port and
    // `capacity` bytes offered on the notify port, as hosts offer it: in
    // the atom's size, the type a Chunk.
    const std::uint8_t* cycle(const std::vector<std::uint8_t>& message, uint32_t capacity) {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*>(control_);
        in->atom.type = urid(LV2_ATOM__Sequence);
        in->atom.size = sizeof(LV2_Atom_Sequence_Body);
        in->body = {0, 0};
        if (!message.empty()) {
            auto* event = reinterpret_cast<LV2_Atom_Event*>(in + 1);
            event->time.frames = 0;
            std::memcpy(&event->body, message.data(), message.size());
            in->atom.size += sizeof(event->time) + static_cast<uint32_t>(message.size());
        }
        std::memset(notify_, kUntouched, sizeof notify_);
        auto* out = reinterpret_cast<LV2_Atom*>(notify_);
        out->size = capacity;
        out->type = urid(LV2_ATOM__Chunk);
        lilv_instance_run(instance_, 64);
        return notify_;
    }

    std::vector<std::uint8_t> skinSet(const std::string& path) {
        std::vector<std::uint8_t> m;
        auto append = [&m](const void* p, std::size_t n) {
            const auto* b = static_cast<const std::uint8_t*>(p);
            m.insert(m.end(), b, b + n);
            m.resize(lv2_atom_pad_size(static_cast<uint32_t>(m.size())), 0);
        };
        const LV2_Atom_Object_Body head = {0, urid(LV2_PATCH__Set)};
        const LV2_Atom atom = {0, urid(LV2_ATOM__Object)};
        append(&atom, sizeof atom);
        append(&head, sizeof head);
        const LV2_Atom_Property_Body property = {urid(LV2_PATCH__property), 0,
                                                 {sizeof(LV2_URID), urid(LV2_ATOM__URID)}};
        const LV2_URID skin = urid(lv2::kSkinPropertyUri);
        std::vector<std::uint8_t> p(reinterpret_cast<const std::uint8_t*>(&property),
                                    reinterpret_cast<const std::uint8_t*>(&property) + sizeof property);
        p.insert(p.end(), reinterpret_cast<const std::uint8_t*>(&skin),
                 reinterpret_cast<const std::uint8_t*>(&skin) + sizeof skin);
        append(p.data(), p.size());
        const LV2_Atom_Property_Body value = {urid(LV2_PATCH__value), 0,
                                              {static_cast<uint32_t>(path.size() + 1), urid(LV2_ATOM__Path)}};
        p.assign(reinterpret_cast<const std::uint8_t*>(&value),
                 reinterpret_cast<const std::uint8_t*>(&value) + sizeof value);
        p.insert(p.end(), path.begin(), path.end());
        p.push_back(0);
        append(p.data(), p.size());
        reinterpret_cast<LV2_Atom*>(m.data())->size = static_cast<uint32_t>(m.size() - sizeof(LV2_Atom));
        return m;
    }

    std::vector<std::uint8_t> skinGet() {
        struct {
            LV2_Atom atom;
            LV2_Atom_Object_Body body;
        } get = {{sizeof(LV2_Atom_Object_Body), urid(LV2_ATOM__Object)}, {0, urid(LV2_PATCH__Get)}};
        const auto* b = reinterpret_cast<const std::uint8_t*>(&get);
        return {b, b + sizeof get};
    }

private:
    UridMap map_;
    LV2_Feature feature_{};
    PortLayout layout_;
    LilvInstance* instance_ = nullptr;
    std::vector<float> controls_;
    float audio_[2][64] = {};
    alignas(16) std::uint8_t control_[1024] = {};
    alignas(16) std::uint8_t notify_[kBufferBytes] = {};
};

// What a careful host finds in the notify buffer after a cycle.
struct Reading {
    bool sequence = false;   // a sequence was written at all
    int events = 0;          // events read whole
    std::string skin;        // the path of the last whole patch:Set of the skin
    int sizes = 0;           // whole patch:Sets of the panel's size
    uint32_t sizeBytes = 0;  // the last of them, padded, in the sequence
    std::string fault;       // what a careful reader would trip over, if anything
};

Reading read(MessageHost& host, const std::uint8_t* buffer, uint32_t capacity) {
    Reading r;
    const auto* atom = reinterpret_cast<const LV2_Atom*>(buffer);
    for (std::size_t i = sizeof(LV2_Atom) + capacity; i < kBufferBytes; ++i)
        if (buffer[i] != kUntouched) {
            r.fault = "wrote byte " + std::to_string(i) + ", past the capacity";
            return r;
        }
    if (atom->type != host.urid(LV2_ATOM__Sequence)) return r;
    r.sequence = true;
    if (atom->size > capacity) {
        r.fault = "claims " + std::to_string(atom->size) + " bytes of " + std::to_string(capacity);
        return r;
    }
    if (atom->size < sizeof(LV2_Atom_Sequence_Body)) {
        r.fault = "a sequence without its body";
        return r;
    }
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(buffer);
    const std::uint8_t* end = buffer + sizeof(LV2_Atom) + atom->size;
    const std::uint8_t* at = reinterpret_cast<const std::uint8_t*>(&seq->body + 1);
    while (at < end) {
        if (at + sizeof(LV2_Atom_Event) > end) {
            r.fault = "an event header past the end";
            return r;
        }
        const auto* event = reinterpret_cast<const LV2_Atom_Event*>(at);
        const std::uint8_t* bodyEnd = at + sizeof(LV2_Atom_Event) + event->body.size;
        if (bodyEnd > end) {
            r.fault = "an event body past the end";
            return r;
        }
        if (event->body.type == host.urid(LV2_ATOM__Object)) {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (event->body.size < sizeof(LV2_Atom_Object_Body)) {
                r.fault = "an object without its head";
                return r;
            }
            const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(&object->body + 1);
            std::string path;
            bool isSkin = false, hasValue = false, isSize = false, hasSize = false;
            while (p < bodyEnd) {
                const auto* prop = reinterpret_cast<const LV2_Atom_Property_Body*>(p);
                if (p + sizeof(LV2_Atom_Property_Body) > bodyEnd ||
                    p + sizeof(LV2_Atom_Property_Body) + prop->value.size > bodyEnd) {
                    r.fault = "a property without its whole value";
                    return r;
                }
                const auto* v = reinterpret_cast<const char*>(prop + 1);
                if (prop->key == host.urid(LV2_PATCH__property) && prop->value.type == host.urid(LV2_ATOM__URID)) {
                    isSkin = *reinterpret_cast<const LV2_URID*>(v) == host.urid(lv2::kSkinPropertyUri);
                    isSize = *reinterpret_cast<const LV2_URID*>(v) == host.urid(lv2::kPanelSizePropertyUri);
                }
                if (prop->key == host.urid(LV2_PATCH__value) && prop->value.type == host.urid(LV2_ATOM__Int))
                    hasSize = prop->value.size == sizeof(int32_t);
                if (prop->key == host.urid(LV2_PATCH__value) && prop->value.type == host.urid(LV2_ATOM__Path)) {
                    if (prop->value.size == 0 || v[prop->value.size - 1] != '\0') {
                        r.fault = "a path without its end";
                        return r;
                    }
                    path.assign(v);
                    hasValue = true;
                }
                p += lv2_atom_pad_size(sizeof(LV2_Atom_Property_Body) + prop->value.size);
            }
            if (object->body.otype == host.urid(LV2_PATCH__Set) && !(isSkin && hasValue) && !(isSize && hasSize)) {
                r.fault = "a patch:Set without its property or value";
                return r;
            }
            if (isSize) {
                ++r.sizes;
                r.sizeBytes = lv2_atom_pad_size(static_cast<uint32_t>(sizeof(LV2_Atom_Event) + event->body.size));
            } else {
                r.skin = path;
            }
        }
        ++r.events;
        at += lv2_atom_pad_size(static_cast<uint32_t>(sizeof(LV2_Atom_Event) + event->body.size));
    }
    return r;
}

class NotifyCapacity : public ::testing::TestWithParam<std::size_t> {};

// Each path length is set once from the control port; then every capacity
// from 0 to 200 bytes (and the 24 to 39 and 72 to 79 that once came out cut
// short among them) asks for the skin again.
TEST_P(NotifyCapacity, EveryAnswerIsWholeOrAbsent) {
    const std::size_t length = GetParam();
    std::string path(length, 'p');
    for (std::size_t i = 0; i < length; i += 16) path[i] = '/';
    for (const std::string& uri : {kStereoUri, kMonoUri}) {
        MessageHost host(uri);
        const uint32_t plenty = kBufferBytes - sizeof(LV2_Atom);
        Reading full = read(host, host.cycle(host.skinSet(path), plenty), plenty);
        ASSERT_EQ(full.fault, "") << uri;
        // The skin, then the panel's size.
        ASSERT_EQ(full.events, 2) << uri;
        ASSERT_EQ(full.sizes, 1) << uri;
        ASSERT_EQ(full.skin, path) << uri;
        // The plug-in counts the header in the space it was offered, as the
        // LV2 book's examples do: the answer needs its whole sequence.
        const uint32_t needed =
            sizeof(LV2_Atom) + reinterpret_cast<const LV2_Atom*>(host.cycle(host.skinGet(), plenty))->size;
        // The skin's event alone, without the size's after it.
        const uint32_t neededForSkin = needed - full.sizeBytes;
        for (uint32_t capacity = 0; capacity <= 200 || capacity <= needed + 8; ++capacity) {
            const Reading r = read(host, host.cycle(host.skinGet(), capacity), capacity);
            SCOPED_TRACE(uri + ", path of " + std::to_string(length) + " characters, capacity " +
                         std::to_string(capacity));
            ASSERT_EQ(r.fault, "");
            // The forge needs room for the sequence's head before anything;
            // below that the buffer says "nothing" rather than a sequence.
            if (capacity >= sizeof(LV2_Atom_Sequence)) {
                ASSERT_TRUE(r.sequence);
            }
            if (!r.sequence) continue;
            ASSERT_EQ(r.events, capacity >= needed ? 2 : capacity >= neededForSkin ? 1 : 0) << "needed " << needed;
            if (r.events >= 1) {
                ASSERT_EQ(r.skin, path);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SkinPaths, NotifyCapacity,
                         ::testing::Values(std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{60},
                                           std::size_t{200}, std::size_t{lv2::kSkinPathCapacity - 1}));

}  // namespace
}  // namespace sonivex::lv2test
