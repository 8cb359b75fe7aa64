// What the program sees of the graph (nodes, their ports, the links between
// them), and the one routing job left to it: where no session manager runs
// (a bare daemon), nobody links the output to a device, so it links itself,
// to the device a session manager would have chosen. Wherever a session
// manager runs it routes the output, and nothing here makes a link.
#pragma once

#include <spa/utils/dict.h>

#include <cstdint>
#include <string>
#include <vector>

struct pw_core;
struct pw_proxy;

namespace sonivex::desktop {

// A property's text, "" where the dictionary or the key is missing.
const char* text(const spa_dict* props, const char* key);

struct Graph {
    struct Node {
        uint32_t id;
        std::string name;
        std::string mediaClass;
        int priority;
        std::string serial;
    };
    struct Port {
        uint32_t id;
        uint32_t node;
        bool input;
        bool monitor;
        std::string channel;
    };
    struct Link {
        uint32_t id;
        uint32_t from;  // node ids
        uint32_t to;
    };
    std::vector<Node> nodes;
    std::vector<Port> ports;
    std::vector<Link> links;

    // From the registry's announcements; true when it was one of the three.
    bool add(uint32_t id, const char* type, const spa_dict* props);
    // True when the id was one of ours.
    bool remove(uint32_t id);
    const Node* node(uint32_t id) const;
    // The node of that name, none of `except`.
    const Node* named(const std::string& name, uint32_t except1, uint32_t except2) const;
    // The name of the first node `from` is linked to, or empty.
    std::string linkedFrom(uint32_t from) const;
};

class BareLinks {
public:
    ~BareLinks() { drop(); }
    // Links `output`'s ports to the device it should play to: `pinned` when
    // named, else the default device unless that is `sink` itself, else the
    // device ranked first. Returns the device's name (empty: none).
    std::string route(pw_core* core, const Graph& graph, uint32_t sink, uint32_t output, const std::string& pinned,
                      const std::string& defaultSink);
    void drop();

private:
    std::vector<pw_proxy*> links_;
    uint32_t linkedTo_ = UINT32_MAX;
};

}  // namespace sonivex::desktop
