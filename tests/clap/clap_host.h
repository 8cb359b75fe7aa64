// A small CLAP host, the way a DAW drives a plug-in: the file loaded by path,
// the factory asked for a plug-in by id, the plug-in initialised, activated
// and fed blocks with parameter events at their frames; the host side of
// the params, latency, state, gui, timer and file-descriptor extensions
// records what the plug-in asks of it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "clap/clap_abi.h"
#include "clap/clap_presets.h"

namespace sonivex::claptest {

inline const char* const kStereoId = "example.kestrow-systems.sonivex.stereo";
inline const char* const kMonoId = "example.kestrow-systems.sonivex.mono";

// The loaded file, its entry initialised once; nullptr when it cannot be.
const clap_plugin_entry_t* entry();
const char* modulePath();

struct Event {
    uint32_t frame;
    uint32_t id;
    double value;
};

// What the plug-in sent back: gestures and values, in order.
struct OutEvent {
    uint16_t type;
    uint32_t id;
    double value;
};

class Host {
public:
    explicit Host(const char* pluginId);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool created() const { return plugin_ != nullptr; }
    const clap_plugin_t* plugin() const { return plugin_; }
    template <typename T>
    const T* extension(const char* id) const {
        return static_cast<const T*>(plugin_->get_extension(plugin_, id));
    }
    int channels() const { return channels_; }

    bool activate(double rate, uint32_t maxFrames = 8192);
    void deactivate();
    // As a host answers request_restart: deactivate, then activate at the same rate.
    bool restart();

    // One block on planar buffers; events relative to the block.
    clap_process_status process(const std::vector<float*>& in, const std::vector<float*>& out, uint32_t frames,
                                const std::vector<Event>& events = {});
    // Interleaved audio in blocks of `block` frames, each absolute-frame
    // event delivered in the block that holds it.
    std::vector<float> run(const std::vector<float>& interleaved, int block, const std::vector<Event>& events = {});
    // The params extension's flush, as a host calls it while not processing.
    void flush(const std::vector<Event>& events = {});

    double value(uint32_t id) const;
    std::vector<uint8_t> save() const;
    bool load(const std::vector<uint8_t>& blob) const;

    // What the plug-in asked of the host.
    int restartRequests = 0;
    int callbackRequests = 0;
    int latencyChanged = 0;
    int rescans = 0;
    int flushRequests = 0;
    int dirtyMarks = 0;
    uint64_t lastConstantMask = 0;
    std::vector<OutEvent> received;
    // Timers and file descriptors the panel registered: id -> period, fd -> flags.
    std::map<clap_id, uint32_t> timers;
    std::map<int, uint32_t> fds;
    // The size the panel asked for through the gui extension, if it did.
    uint32_t requestedWidth = 0, requestedHeight = 0;
    // Whether the host offers its gui, timer and fd extensions.
    bool offerPanelSupport = true;

    // Sends the host's timers and file descriptors to the plug-in once.
    void pumpPanel();

private:
    clap_host_t host_{};
    const clap_plugin_t* plugin_ = nullptr;
    int channels_ = 0;
    double rate_ = 0.0;
    uint32_t maxFrames_ = 0;
    bool active_ = false;
    clap_id nextTimer_ = 1;

    friend struct HostCallbacks;
};

std::vector<float> music(int channels, int frames, uint32_t seed);
std::vector<uint32_t> bits(const std::vector<float>& v);

}  // namespace sonivex::claptest
