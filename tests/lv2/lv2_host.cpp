/*
 * Hosts one plug-in instance on a lilv world shared by the whole test program. The constructor
 * sorts the audio ports into in_ and out_ and connects each control port to its slot in controls_,
 * so set and get only touch floats that the plug-in sees at its next run. Audio ports are
 * connected afresh in every run, and process feeds run by cutting interleaved audio into planar
 * blocks.
 */
#include "tests/lv2/lv2_host.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sonivex::lv2test {

// Built on first use and kept until the program ends. The search path has to be set before
// lilv_world_load_all, which reads it to find bundles.
LilvWorld* world() {
    static LilvWorld* w = [] {
        LilvWorld* created = lilv_world_new();
        LilvNode* path = lilv_new_string(created, SONIVEX_LV2_PATH);
        lilv_world_set_option(created, LILV_OPTION_LV2_PATH, path);
        lilv_node_free(path);
        lilv_world_load_all(created);
        return created;
    }();
    return w;
}

const LilvPlugin* findPlugin(const std::string& uri) {
    LilvNode* node = lilv_new_uri(world(), uri.c_str());
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world()), node);
    lilv_node_free(node);
    return p;
}

Host::Host(const std::string& uri, double rate) : plugin_(findPlugin(uri)) {
    if (plugin_ == nullptr) throw std::runtime_error("no plug-in " + uri);
    const uint32_t n = lilv_plugin_get_num_ports(plugin_);
    // One slot for each port, indexed by port number, so slots of audio ports stay unused. The
    // plug-in keeps pointers into this vector, which must therefore not be resized later.
    controls_.assign(n, 0.0f);
    // NaN marks ports without a default, and those keep 0.
    std::vector<float> defaults(n, NAN);
    lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
    LilvNode* audio = lilv_new_uri(world(), LILV_URI_AUDIO_PORT);
    LilvNode* input = lilv_new_uri(world(), LILV_URI_INPUT_PORT);
    for (uint32_t i = 0; i < n; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
        if (lilv_port_is_a(plugin_, port, audio))
            (lilv_port_is_a(plugin_, port, input) ? in_ : out_).push_back(static_cast<int>(i));
        else if (!std::isnan(defaults[i]))
            controls_[i] = defaults[i];
    }
    lilv_node_free(audio);
    lilv_node_free(input);
    LilvNode* control = lilv_new_uri(world(), LILV_URI_CONTROL_PORT);

    instance_ = lilv_plugin_instantiate(plugin_, rate, nullptr);
    if (instance_ == nullptr) {
        lilv_node_free(control);
        // A refused instantiation does not throw. The caller learns of it from instantiated() and
        // must not run or reactivate such a host.
        return;
    }
    // The message ports are optional and stay unconnected here.
    for (uint32_t i = 0; i < n; ++i)
        if (lilv_port_is_a(plugin_, lilv_plugin_get_port_by_index(plugin_, i), control))
            lilv_instance_connect_port(instance_, i, &controls_[i]);
    lilv_node_free(control);
    lilv_instance_activate(instance_);
}

Host::~Host() {
    if (instance_ != nullptr) {
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
}

// Port connections outlast deactivation in LV2, so nothing has to be connected again.
void Host::reactivate() {
    lilv_instance_deactivate(instance_);
    lilv_instance_activate(instance_);
}

int Host::portIndex(const std::string& symbol) const {
    LilvNode* s = lilv_new_string(world(), symbol.c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin_, s);
    lilv_node_free(s);
    // A mistyped symbol fails here instead of indexing controls_ with a bad number.
    if (port == nullptr) throw std::runtime_error("no port " + symbol);
    return static_cast<int>(lilv_port_get_index(plugin_, port));
}

float& Host::control(const std::string& symbol) {
    return controls_[static_cast<size_t>(portIndex(symbol))];
}

void Host::set(const std::string& symbol, float value) {
    controls_[static_cast<size_t>(portIndex(symbol))] = value;
}

float Host::get(const std::string& symbol) const {
    return controls_[static_cast<size_t>(portIndex(symbol))];
}

void Host::run(const std::vector<float*>& in, const std::vector<float*>& out, int frames) {
    // One loop serves both directions, so the plug-in needs as many audio outputs as inputs, and
    // in and out need a buffer for each channel.
    for (size_t c = 0; c < in_.size(); ++c) {
        lilv_instance_connect_port(instance_, static_cast<uint32_t>(in_[c]), in[c]);
        lilv_instance_connect_port(instance_, static_cast<uint32_t>(out_[c]), out[c]);
    }
    lilv_instance_run(instance_, static_cast<uint32_t>(frames));
}

std::vector<float> Host::process(const std::vector<float>& interleaved,
                                 const std::vector<int>& blocks, bool inPlace) {
    const int ch = channels();
    const int total = static_cast<int>(interleaved.size()) / ch;
    std::vector<float> result(interleaved.size());
    size_t next = 0;
    for (int done = 0; done < total;) {
        // Sizes repeat and the last is cut to fit: 200 frames with blocks {64, 100} run as 64, 100
        // and 36. The list must not be empty, and its sizes must be positive.
        const int n = std::min(blocks[next++ % blocks.size()], total - done);
        std::vector<std::vector<float>> a(ch, std::vector<float>(n)), b(ch, std::vector<float>(n));
        std::vector<float*> in, out;
        for (int c = 0; c < ch; ++c) {
            for (int f = 0; f < n; ++f) a[c][f] = interleaved[(done + f) * ch + c];
            in.push_back(a[c].data());
            // In place, the plug-in overwrites its own input, and the result is read back through
            // out either way.
            out.push_back(inPlace ? a[c].data() : b[c].data());
        }
        run(in, out, n);
        for (int c = 0; c < ch; ++c)
            for (int f = 0; f < n; ++f) result[(done + f) * ch + c] = out[c][f];
        done += n;
    }
    return result;
}

}  // namespace sonivex::lv2test
