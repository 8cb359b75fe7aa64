// The command line shared by the programs that render a WAV file through
// the plug-in's code into headerless PCM: the options of sonivex-render that
// apply to them, spelled the same way.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonivex::test {

struct RenderOptions {
    std::string input;
    std::string output;
    std::optional<int> bits;  // must match the file when given
    int blockFrames = 576;
    std::optional<std::string> preset;
    std::optional<float> bass, exciter, stereo, volume;
    bool bypass = false;
    bool fresh = false;
    bool quiet = false;
    bool matchRate = false;
};

// Throws std::invalid_argument with a one-line message.
RenderOptions parseRenderOptions(const std::vector<std::string>& arguments);

// Hands the frames of `pcm` to `process` in blocks of blockFrames, the last
// one shorter, to be changed in place, as a player hands them to
// ModifySamples. `process` returns ModifySamples' answer; anything but the
// block's frame count is an error (std::runtime_error).
template <typename Process>
void renderBlocks(unsigned char* pcm, int frames, int frameBytes, int blockFrames, Process process) {
    for (int start = 0; start < frames; start += blockFrames) {
        const int n = frames - start < blockFrames ? frames - start : blockFrames;
        const int returned = process(pcm + static_cast<size_t>(start) * static_cast<size_t>(frameBytes), n);
        if (returned != n)
            throw std::runtime_error("ModifySamples returned " + std::to_string(returned) +
                                     " for a block of " + std::to_string(n) + " frames");
    }
}

}  // namespace sonivex::test
