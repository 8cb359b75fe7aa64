// A sound file read whole as interleaved floats, for the programs that
// compare what a real audio graph captured with what the renderer wrote.
#pragma once

#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace sonivex::tooltest {

struct FloatAudio {
    int channels = 0;
    int rate = 0;
    long frames = 0;
    std::vector<float> samples;  // interleaved
    float at(long frame, int ch) const { return samples[static_cast<size_t>(frame * channels + ch)]; }
};

// False, with the reason on stderr, when the file cannot be read.
inline bool loadFloatAudio(const char* path, FloatAudio& a) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path, SFM_READ, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "%s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    a.channels = info.channels;
    a.rate = info.samplerate;
    a.samples.resize(static_cast<size_t>(info.frames * info.channels));
    a.frames = sf_readf_float(f, a.samples.data(), info.frames);
    sf_close(f);
    a.samples.resize(static_cast<size_t>(a.frames * a.channels));
    return true;
}

// Bit for bit: a float compare would call -0 and 0 the same.
inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace sonivex::tooltest
