// A small LV2 host on lilv, the way real hosts load the bundle: by URI from
// the lilv world, with ports found by symbol.
#pragma once

#include <lilv/lilv.h>

#include <string>
#include <vector>

namespace sonivex::lv2test {

inline const std::string kStereoUri = "http://www.kestrow-systems.example/plugins/sonivex#stereo";
inline const std::string kMonoUri = "http://www.kestrow-systems.example/plugins/sonivex#mono";

// The world with only the build's bundle folder on its path, loaded once.
LilvWorld* world();
const LilvPlugin* findPlugin(const std::string& uri);

class Host {
public:
    Host(const std::string& uri, double rate);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool instantiated() const { return instance_ != nullptr; }
    int channels() const { return static_cast<int>(in_.size()); }

    // Control ports by symbol; every input starts at its Turtle default.
    void set(const std::string& symbol, float value);
    float get(const std::string& symbol) const;
    // The port's value itself, for a loop that must not look anything up.
    float& control(const std::string& symbol);

    // What a host does around a stop: deactivate, then activate again.
    void reactivate();

    // One host cycle on planar buffers; in and out may be the same buffers.
    void run(const std::vector<float*>& in, const std::vector<float*>& out, int frames);

    // Runs interleaved audio through the plug-in in host cycles of the given
    // sizes (repeated when they run out), in place or from separate buffers.
    std::vector<float> process(const std::vector<float>& interleaved, const std::vector<int>& blocks,
                               bool inPlace);

private:
    int portIndex(const std::string& symbol) const;

    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    std::vector<float> controls_;
    std::vector<int> in_, out_;
};

}  // namespace sonivex::lv2test
