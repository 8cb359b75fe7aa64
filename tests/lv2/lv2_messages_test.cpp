// The plug-in's side of the panel's messages: the size the panel chose is
// kept beside the skin, answered to a patch:Get, saved and restored with
// the state, and an answer that does not fit the host's buffer is left out
// whole, never cut.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <string>
#include <vector>

#include "lv2/ports.h"
#include "lv2/skin_message.h"
#include "tests/lv2/lv2_host.h"
#include "tests/lv2/urid_map.h"

namespace sonivex::lv2test {
namespace {

using lv2::PortLayout;
using lv2::SkinMessage;
using lv2::SkinUris;

// Shared by the forge, the plug-in and saved states, because a URID means something only within
// the map that issued it.
UridMap& map() {
    static UridMap m;
    return m;
}

// One stereo instance with its message ports, run one block at a time.
class Messages {
public:
    // Connects the ports before restoring the state, and restores before activating, so the first
    // run already starts from the restored values.
    explicit Messages(const LilvState* state = nullptr) {
        plugin_ = findPlugin(kStereoUri);
        feature_ = {LV2_URID__map, &map().feature};
        // LV2 expects the feature list to end with a null pointer.
        const LV2_Feature* features[] = {&feature_, nullptr};
        instance_ = lilv_plugin_instantiate(plugin_, 44100.0, features);
        uris_.map(map().feature);
        const uint32_t n = lilv_plugin_get_num_ports(plugin_);
        controls_.assign(n, 0.0f);
        std::vector<float> defaults(n, 0.0f);
        lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
        for (uint32_t i = 0; i < n; ++i) controls_[i] = defaults[i];
        for (int c = 0; c < 2; ++c) {
            // Input and output share a buffer. These tests look at messages, so the silence in it
            // is enough.
            lilv_instance_connect_port(instance_, layout_.audioIn(c), audio_[c]);
            lilv_instance_connect_port(instance_, layout_.audioOut(c), audio_[c]);
        }
        // The stereo audio ports take indexes 0 to 3, and the ports from 4 up to the message input
        // are the parameters.
        for (uint32_t i = 4; i < static_cast<uint32_t>(layout_.control()); ++i)
            lilv_instance_connect_port(instance_, i, &controls_[i]);
        lilv_instance_connect_port(instance_, layout_.control(), in_);
        lilv_instance_connect_port(instance_, layout_.notify(), out_);
        // No function for setting port values is given, so the restore reaches only the plug-in's
        // own properties and controls_ keeps the defaults.
        if (state != nullptr) lilv_state_restore(state, instance_, nullptr, nullptr, 0, features);
        lilv_instance_activate(instance_);
    }
    ~Messages() {
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }

    // One block with these messages in (size, or skin path, or a Get) and
    // a notify buffer of `capacity` bytes.
    void run(const std::vector<std::vector<std::uint8_t>>& messages, uint32_t capacity = sizeof out_) {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &map().feature);
        lv2_atom_forge_set_buffer(&forge, in_, sizeof in_);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_sequence_head(&forge, &frame, 0);
        for (const auto& m : messages) {
            // Each event in a sequence needs its time before its atom. All are placed at frame 0,
            // so their order in the list is the order the plug-in meets them.
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_write(&forge, m.data(), static_cast<uint32_t>(m.size()));
        }
        lv2_atom_forge_pop(&forge, &frame);
        // Wipes the previous answer, so that a stale one cannot pass for the new one.
        std::memset(out_, 0xA5, sizeof out_);
        auto* notify = reinterpret_cast<LV2_Atom_Sequence*>(out_);
        // The host announces the room through the atom's size, which leaves out the 8-byte header:
        // a capacity of 256 becomes 248, and anything below 8 becomes 0. The plug-in is expected
        // to overwrite this with a sequence.
        notify->atom.size = capacity >= sizeof(LV2_Atom) ? capacity - sizeof(LV2_Atom) : 0;
        notify->atom.type = map().feature.map(map().feature.handle, LV2_ATOM__Chunk);
        lilv_instance_run(instance_, 64);
        // Kept for answer(), which must judge the output by the announced capacity and not by the
        // real array of 1024 bytes.
        capacity_ = capacity;
    }

    // Copies header and body without the padding after them. The callers forge into local buffers,
    // so the bytes have to be copied out before those go.
    static std::vector<std::uint8_t> bytes(const LV2_Atom* atom) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(atom);
        return {p, p + lv2_atom_total_size(atom)};
    }
    std::vector<std::uint8_t> size(int n) const {
        alignas(8) std::uint8_t buffer[256];
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &map().feature);
        lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
        const LV2_Atom_Forge_Ref ref = lv2::writeSizeMessage(forge, uris_, n);
        return bytes(lv2_atom_forge_deref(&forge, ref));
    }
    std::vector<std::uint8_t> get() const {
        alignas(8) std::uint8_t buffer[256];
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &map().feature);
        lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
        // A null path makes this the request for the current values instead of a new skin.
        const LV2_Atom_Forge_Ref ref = lv2::writeSkinMessage(forge, uris_, nullptr, 0);
        return bytes(lv2_atom_forge_deref(&forge, ref));
    }
    std::vector<std::uint8_t> skin(const std::string& path) const {
        alignas(8) std::uint8_t buffer[512];
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &map().feature);
        lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
        const LV2_Atom_Forge_Ref ref = lv2::writeSkinMessage(forge, uris_, path.c_str(), path.size());
        return bytes(lv2_atom_forge_deref(&forge, ref));
    }

    // The events of the answer, each checked to lie whole inside the
    // sequence, and the sequence inside the buffer.
    std::vector<SkinMessage> answer(::testing::AssertionResult& wellFormed) const {
        wellFormed = ::testing::AssertionSuccess();
        std::vector<SkinMessage> found;
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(out_);
        // Too small even for an empty sequence of 16 bytes, so there is nothing to read and
        // nothing malformed.
        if (capacity_ < sizeof(LV2_Atom_Sequence)) return found;
        if (sizeof(LV2_Atom) + seq->atom.size > capacity_) {
            wellFormed = ::testing::AssertionFailure() << "the sequence runs past the buffer";
            return found;
        }
        const std::uint8_t* body = out_ + sizeof(LV2_Atom) + sizeof(LV2_Atom_Sequence_Body);
        // The atom's size counts from just after its header and includes the 8-byte sequence body.
        // An empty sequence has size 8, so body equals end and the loop does not start.
        const std::uint8_t* end = out_ + sizeof(LV2_Atom) + seq->atom.size;
        while (body < end) {
            // The header must lie whole inside the sequence before its size field may be read.
            if (end - body < static_cast<long>(sizeof(LV2_Atom_Event))) {
                wellFormed = ::testing::AssertionFailure() << "an event's header is cut";
                return found;
            }
            const auto* event = reinterpret_cast<const LV2_Atom_Event*>(body);
            // Measured without padding, since what matters here is whether the message itself is
            // complete.
            const std::uint8_t* next = body + sizeof(LV2_Atom_Event) + event->body.size;
            if (next > end) {
                wellFormed = ::testing::AssertionFailure() << "an event's body is cut";
                return found;
            }
            found.push_back(lv2::readSkinMessage(uris_, &event->body, sizeof(LV2_Atom) + event->body.size));
            if (found.back().kind == SkinMessage::kNone) {
                wellFormed = ::testing::AssertionFailure() << "an event that is no whole message";
                return found;
            }
            // Events start on 8-byte boundaries: a 16-byte header with a 20-byte body takes 36
            // bytes, and the next event begins at 40.
            body += lv2_atom_pad_size(static_cast<uint32_t>(sizeof(LV2_Atom_Event) + event->body.size));
        }
        return found;
    }

    LilvState* save() {
        // The callback supplies no port values, so the state holds just what the plug-in stores
        // itself, and the tests can count those properties. The caller frees the result.
        return lilv_state_new_from_instance(plugin_, instance_, &map().feature, nullptr, nullptr, nullptr, nullptr,
                                            [](const char*, void*, uint32_t*, uint32_t*) -> const void* { return nullptr; },
                                            nullptr, LV2_STATE_IS_POD, nullptr);
    }

private:
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    LV2_Feature feature_{};
    SkinUris uris_;
    PortLayout layout_{2};
    std::vector<float> controls_;
    float audio_[2][64] = {};
    // Atoms need 8-byte alignment, which a plain byte array does not promise.
    alignas(16) std::uint8_t in_[1024] = {};
    alignas(16) std::uint8_t out_[1024] = {};
    uint32_t capacity_ = 0;
};

int sizeIn(const std::vector<SkinMessage>& answer) {
    for (const SkinMessage& m : answer)
        if (m.kind == SkinMessage::kSetSize) return m.size;
    // Tells a missing size message apart from the sizes 0 to 3 that the plug-in takes.
    return -1;
}

TEST(PanelSize, IsKeptAnsweredAndSavedBesideTheSkin) {
    LilvState* state = nullptr;
    {
        Messages plugin;
        plugin.run({plugin.skin("/tmp/skins/mine.bmp"), plugin.size(3)});
        // The request goes in a block of its own, so the answer has to come from what the plug-in
        // kept and not from messages of the same block.
        plugin.run({plugin.get()});
        ::testing::AssertionResult ok = ::testing::AssertionSuccess();
        const std::vector<SkinMessage> answer = plugin.answer(ok);
        EXPECT_TRUE(ok);
        ASSERT_EQ(answer.size(), 2u);
        EXPECT_EQ(answer[0].kind, SkinMessage::kSet);
        EXPECT_EQ(std::string(answer[0].path, answer[0].length), "/tmp/skins/mine.bmp");
        EXPECT_EQ(sizeIn(answer), 3);
        state = plugin.save();
        ASSERT_NE(state, nullptr);
        // One property for the skin and one for the size.
        EXPECT_EQ(lilv_state_get_num_properties(state), 2u);
    }
    {
        Messages restored(state);
        // No request is sent: after a restore the plug-in must report the size unasked.
        restored.run({});
        ::testing::AssertionResult ok = ::testing::AssertionSuccess();
        const std::vector<SkinMessage> answer = restored.answer(ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(sizeIn(answer), 3);
    }
    lilv_state_free(state);

    // A state from before sizes (a skin alone) follows the screen.
    Messages old;
    old.run({old.skin("/tmp/skins/mine.bmp")});
    LilvState* skinOnly = old.save();
    ASSERT_NE(skinOnly, nullptr);
    // A size that was never chosen is not saved, which keeps it distinct from a chosen one.
    EXPECT_EQ(lilv_state_get_num_properties(skinOnly), 1u);
    Messages restored(skinOnly);
    restored.run({});
    ::testing::AssertionResult ok = ::testing::AssertionSuccess();
    const std::vector<SkinMessage> answer = restored.answer(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(sizeIn(answer), lv2::kFollowTheScreen);
    lilv_state_free(skinOnly);
}

TEST(PanelSize, OnlyZeroToThreeIsTaken) {
    Messages plugin;
    plugin.run({plugin.size(2)});
    for (int bad : {-1, 4, 1000}) {
        // The refused size and the request share a block, and the answer must still be the earlier
        // 2. Clamping would show up here, turning -1 into 0 or 4 into 3.
        plugin.run({plugin.size(bad), plugin.get()});
        ::testing::AssertionResult ok = ::testing::AssertionSuccess();
        EXPECT_EQ(sizeIn(plugin.answer(ok)), 2) << bad;
        EXPECT_TRUE(ok);
    }
}

TEST(PanelSize, AnAnswerThatDoesNotFitIsLeftOutWholeNeverCut) {
    Messages plugin;
    plugin.run({plugin.skin("/tmp/skins/a-skin-with-a-longer-name.bmp"), plugin.size(2)});
    int sawBoth = 0;
    // Steps through 0, 4, 8 and on to 256 bytes, passing from no room for a sequence, through room
    // for part of the answer, to room for all of it. At each step the answer may be shorter, but
    // what is there must be well formed.
    for (uint32_t capacity = 0; capacity <= 256; capacity += 4) {
        plugin.run({plugin.get()}, capacity);
        ::testing::AssertionResult ok = ::testing::AssertionSuccess();
        const std::vector<SkinMessage> answer = plugin.answer(ok);
        EXPECT_TRUE(ok) << "capacity " << capacity;
        sawBoth += answer.size() == 2;
    }
    // Without this the test would also pass for a plug-in that never answers, as an empty answer
    // is well formed.
    EXPECT_GT(sawBoth, 0);
}

}  // namespace
}  // namespace sonivex::lv2test
