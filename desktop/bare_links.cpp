/*
 * Keeps a local picture of the session's nodes, ports and links, and from it links the output
 * stream to a device where no session manager does so. Graph is filled and emptied as objects come
 * and go, and answers lookups by id, name or link. BareLinks::route is run again after such
 * changes: it picks a target, gathers the ports for both channels, and creates links only once all
 * of them are known. Repeating it with nothing changed leaves the existing links alone.
 */
#include "desktop/bare_links.h"

#include <pipewire/pipewire.h>

#include <cstdlib>
#include <cstring>

#include "desktop/stream_pair.h"

namespace sonivex::desktop {

// Never null, so callers can compare or copy the result directly; a missing property reads the
// same as an empty one.
const char* text(const spa_dict* props, const char* key) {
    const char* v = props != nullptr ? spa_dict_lookup(props, key) : nullptr;
    return v != nullptr ? v : "";
}

namespace {

// A missing property gives 0, as strtoul does for empty text.
uint32_t idIn(const spa_dict* props, const char* key) {
    return static_cast<uint32_t>(std::strtoul(text(props, key), nullptr, 10));
}

constexpr const char* kChannelNames[SoundPath::kChannels] = {"FL", "FR"};

}  // namespace

// False for types not kept here, which spares the caller a new routing.
bool Graph::add(uint32_t id, const char* type, const spa_dict* props) {
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        const char* priority = text(props, PW_KEY_PRIORITY_SESSION);
        nodes.push_back({id, text(props, PW_KEY_NODE_NAME), text(props, PW_KEY_MEDIA_CLASS),
                         *priority != '\0' ? std::atoi(priority) : 0, text(props, PW_KEY_OBJECT_SERIAL)});
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        ports.push_back({id, idIn(props, PW_KEY_NODE_ID), std::strcmp(text(props, PW_KEY_PORT_DIRECTION), "in") == 0,
                         std::strcmp(text(props, PW_KEY_PORT_MONITOR), "true") == 0, text(props, PW_KEY_AUDIO_CHANNEL)});
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
        links.push_back({id, idIn(props, PW_KEY_LINK_OUTPUT_NODE), idIn(props, PW_KEY_LINK_INPUT_NODE)});
    } else {
        return false;
    }
    return true;
}

// Takes out only the object itself: a node's ports and links stay until their own removals arrive.
bool Graph::remove(uint32_t id) {
    return std::erase_if(nodes, [id](const Node& n) { return n.id == id; }) +
               std::erase_if(ports, [id](const Port& p) { return p.id == id; }) +
               std::erase_if(links, [id](const Link& l) { return l.id == id; }) >
           0;
}

// The pointer goes into the vector, so it holds only until the next add or remove.
const Graph::Node* Graph::node(uint32_t id) const {
    for (const Node& n : nodes)
        if (n.id == id) return &n;
    return nullptr;
}

// The two excepted ids keep the program's own nodes from being found as a device. The first match
// wins when names repeat.
const Graph::Node* Graph::named(const std::string& name, uint32_t except1, uint32_t except2) const {
    for (const Node& n : nodes)
        if (n.name == name && n.id != except1 && n.id != except2) return &n;
    return nullptr;
}

std::string Graph::linkedFrom(uint32_t from) const {
    for (const Link& l : links)
        if (l.from == from) {
            // A link whose far node is not known is passed over for the next one.
            const Node* n = node(l.to);
            if (n != nullptr) return n->name;
        }
    return std::string();
}

void BareLinks::drop() {
    for (pw_proxy* link : links_) pw_proxy_destroy(link);
    links_.clear();
    // Matches the id route() uses for no target, so the next real target counts as new.
    linkedTo_ = UINT32_MAX;
}

std::string BareLinks::route(pw_core* core, const Graph& graph, uint32_t sink, uint32_t output,
                             const std::string& pinned, const std::string& defaultSink) {
    const Graph::Node* target = nullptr;
    if (!pinned.empty()) {
        // No fallback here: while the pinned device is absent there is no target, and existing
        // links are dropped.
        target = graph.named(pinned, sink, output);
    } else {
        if (!defaultSink.empty() && defaultSink != kNodeName) target = graph.named(defaultSink, sink, output);
        // The highest priority wins, and the first among equals: of 700, 1000 and 1000, the second
        // is taken.
        if (target == nullptr)
            for (const Graph::Node& n : graph.nodes)
                if (n.id != sink && n.id != output && n.mediaClass == "Audio/Sink" &&
                    (target == nullptr || n.priority > target->priority))
                    target = &n;
    }
    const uint32_t targetId = target != nullptr ? target->id : UINT32_MAX;

    // The target's inputs for our two channels; a mono device takes both.
    uint32_t to[SoundPath::kChannels] = {UINT32_MAX, UINT32_MAX};
    uint32_t from[SoundPath::kChannels] = {UINT32_MAX, UINT32_MAX};
    uint32_t mono = UINT32_MAX;
    for (const Graph::Port& p : graph.ports) {
        if (p.node == targetId && p.input && !p.monitor) {
            if (p.channel == "MONO") mono = p.id;
            for (int c = 0; c < SoundPath::kChannels; ++c)
                if (p.channel == kChannelNames[c]) to[c] = p.id;
        }
        if (p.node == output && !p.input)
            for (int c = 0; c < SoundPath::kChannels; ++c)
                if (p.channel == kChannelNames[c]) from[c] = p.id;
    }
    // With a lone MONO port 52, both entries become 52 and two links feed it. A device with just
    // one of FL and FR stays incomplete.
    if (to[0] == UINT32_MAX && to[1] == UINT32_MAX) to[0] = to[1] = mono;
    const bool complete =
        to[0] != UINT32_MAX && to[1] != UINT32_MAX && from[0] != UINT32_MAX && from[1] != UINT32_MAX;

    // Must come before the creation below, which needs an empty list: moving from device 40 to 57
    // clears the old links first, then makes new ones if 57's ports are all known.
    if (targetId != linkedTo_ || (!complete && !links_.empty())) drop();
    if (complete && links_.empty()) {
        for (int c = 0; c < SoundPath::kChannels; ++c) {
            pw_properties* props = pw_properties_new(nullptr, nullptr);
            pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", output);
            pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", from[c]);
            pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", targetId);
            pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", to[c]);
            auto* link = static_cast<pw_proxy*>(pw_core_create_object(
                core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
            pw_properties_free(props);
            if (link != nullptr) links_.push_back(link);
        }
        linkedTo_ = targetId;
    }
    // Names the chosen device even while its ports are still awaited.
    return target != nullptr ? target->name : std::string();
}

}  // namespace sonivex::desktop
