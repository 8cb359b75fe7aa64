// Running the real programs on small files the tests make.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/temp_dir.h"

namespace sonivex::tooltest {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

struct RunResult {
    int exitCode = -1;  // -1 when the program died of a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// Runs program with args (no shell), capturing both streams through files.
// A fileSizeLimit above 0 caps every file the program writes at that many
// bytes (RLIMIT_FSIZE), so that its writes fail as on a full disk.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              long fileSizeLimit = 0);

using sonivex::testing::TempDir;

Bytes readBytes(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes);

// Writes an audio file with libsndfile. Integer formats take their samples
// scaled to 32 bits (libsndfile's int convention); float formats take floats.
void writeIntFile(const std::string& path, int format, int channels, int rate,
                  const std::vector<int>& samples);
void writeFloatFile(const std::string& path, int format, int channels, int rate,
                    const std::vector<float>& samples);

// Host PCM bytes written as a file of the matching format (8-bit unsigned
// PCM in WAV, 16-bit PCM, 24-bit PCM, 32-bit float), for the renderer to read back.
void writeHostFile(const std::string& path, int majorFormat, int bits, int channels, int rate,
                   const Bytes& pcm);

// Reads a file's samples back in the host format it was written in.
struct HostFile {
    SF_INFO info{};
    Bytes pcm;
};
HostFile readHostFile(const std::string& path, int bits);

// Deterministic host PCM: a mix of tones and noise at a moderate level.
Bytes musicPcm(int bits, int channels, int frames, uint32_t seed);

// What the pipeline itself makes of host PCM: the reference the renderer's
// output must equal byte for byte.
struct Settings {
    float bass, exciter, stereo, volume;
    bool bypass = false;
    bool matchRate = false;
};
// The stream is the input followed by the latency in silence; the renderer's
// default takes the latency off its front, the player's stream keeps it.
enum class Stream { kAligned, kPlayer };
Bytes pipelineOutput(const Bytes& pcm, int bits, int channels, int rate, const Settings& settings,
                     int blockFrames, Stream stream = Stream::kAligned);

}  // namespace sonivex::tooltest
