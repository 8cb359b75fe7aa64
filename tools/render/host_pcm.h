// From an audio file's samples to the PCM bytes a Winamp host would hand the
// plug-in. The plug-in's own decoding and encoding stay in the pipeline; this
// is only the file side of the way in.
//
// The rule, for every combination of file format and host bits:
//   - the file's samples already have the host's format (16-bit PCM with
//     --bits 16, signed or unsigned 8-bit PCM with --bits 8, 32-bit float
//     with --bits 32): they pass bit for bit, NaN and values beyond full scale
//     included;
//   - --bits 32 from anything else: libsndfile's normalised float, full scale
//     2^(n-1) for n-bit integers (exact up to 24 bits; 32-bit integers and
//     doubles round to the nearest float); lossy codecs give their decoder's
//     floats;
//   - --bits 24, 16 or 8 from anything else: the normalised value (double)
//     times 8388608, 32768 or 128, rounded to the nearest step (ties to even),
//     clamped to the format's range, so +1.0 and beyond give the top value and
//     never wrap; a NaN gives silence. 8-bit host samples are then offset by
//     128 (unsigned). 24-bit PCM files pass bit for bit with --bits 24.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <vector>

namespace sonivex::render {

// How one file's samples become host PCM; chosen once per file.
enum class HostConversion {
    kPass16,     // 16-bit PCM file, --bits 16
    kPass8,      // 8-bit PCM file, --bits 8
    kFloat32,    // --bits 32: libsndfile's float (bit for bit from a float file)
    kRoundTo16,  // anything else, --bits 16
    kRoundTo8,   // anything else, --bits 8
    kPass24,     // 24-bit PCM file, --bits 24 (packed, 3 bytes a sample)
    kRoundTo24,  // anything else, --bits 24
};

HostConversion chooseHostConversion(int fileFormat, int hostBits);

// Whether the file's samples reach the host format without any change.
bool isBitExact(HostConversion conversion);

int16_t hostSample16(double x);
uint8_t hostSample8(double x);
int32_t hostSample24(double x);

// A 24-bit sample into three little-endian bytes.
inline void putPacked24(unsigned char* p, int32_t s) {
    const auto u = static_cast<uint32_t>(s);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
}

// Reads frames from an open file as host PCM. Its scratch space is taken at
// construction for blocks of up to maxFrames, so read() allocates nothing.
class HostPcmReader {
public:
    HostPcmReader(SNDFILE* file, const SF_INFO& info, int hostBits, int maxFrames);

    // Fills pcm with up to frames frames (frames <= maxFrames). Returns the
    // number read; fewer than asked means the file has ended. Throws
    // RenderError when libsndfile reports a read error.
    int read(unsigned char* pcm, int frames);

    HostConversion conversion() const { return conversion_; }

private:
    sf_count_t readRaw(int frames);

    SNDFILE* file_;
    int channels_;
    HostConversion conversion_;
    std::vector<short> shorts_;
    std::vector<int> ints_;
    std::vector<float> floats_;
    std::vector<double> doubles_;
};

}  // namespace sonivex::render
