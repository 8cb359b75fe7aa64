/*
 * Reads RIFF WAVE bytes into a WavAudio and writes one back out, leaving the sample bytes
 * untouched. Reading a path loads the whole file into memory and hands it to parseWav, which walks
 * the chunks, checks the format and copies the samples once both a format and a data chunk have
 * been found. Encoding goes the other way: the complete file image is built in memory first and
 * only then written. Both directions share one test of which formats are allowed, and failures
 * they detect are reported as WavError.
 */
#include "tests/win32/wav_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace sonivex::test {
namespace {

constexpr int kFormatPcm = 1;
constexpr int kFormatFloat = 3;
constexpr int kFormatExtensible = 0xFFFE;
// The tail that every WAVE_FORMAT_EXTENSIBLE sub-format GUID shares; its
// first two bytes are the plain format tag.
constexpr unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint32_t read16(const unsigned char* p) { return p[0] | (p[1] << 8); }
// The top byte is widened to unsigned before the shift; as a plain int, a byte of 0x80 or more
// shifted by 24 would land in the sign bit.
uint32_t read32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void putId(std::vector<unsigned char>& out, const char* id) { out.insert(out.end(), id, id + 4); }

constexpr int kHostMaxChannels = 8;

// 32 bits means float here and integer PCM of that width is refused, which is what lets encodeWav
// derive the tag from the bit depth alone.
bool isHostFormat(int tag, int bits) {
    return (tag == kFormatPcm && (bits == 8 || bits == 16 || bits == 24)) || (tag == kFormatFloat && bits == 32);
}

// Drops the result of fclose, which is enough after reading or on an error path; writeBytes closes
// by hand because it needs that result.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// The format chunk may come before or after the data, so the samples are only remembered as a
// pointer into the caller's buffer and copied at the end. The size test runs first, so an empty
// buffer is refused before a byte of it is looked at.
WavAudio parseWav(const unsigned char* data, size_t size) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        throw WavError("not a RIFF WAVE file");

    bool haveFormat = false;
    int tag = 0;
    WavAudio audio;
    const unsigned char* pcm = nullptr;
    size_t pcmBytes = 0;

    size_t at = 12;
    // A chunk needs its 8-byte header, so fewer than 8 trailing bytes are ignored. The same
    // condition keeps the subtraction for the available length from wrapping below zero.
    while (at + 8 <= size) {
        const unsigned char* chunk = data + at;
        const size_t declared = read32(chunk + 4);
        const size_t available = size - at - 8;
        const bool isData = std::memcmp(chunk, "data", 4) == 0;
        if (declared > available && !isData)
            throw WavError(std::string("chunk '") + std::string(reinterpret_cast<const char*>(chunk), 4) +
                           "' runs past the end of the file");
        // Can only shorten a data chunk, since the others were refused above when they ran past
        // the end.
        const size_t length = declared > available ? available : declared;

        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) throw WavError("format chunk too short");
            const unsigned char* f = chunk + 8;
            tag = static_cast<int>(read16(f));
            audio.channels = static_cast<int>(read16(f + 2));
            audio.sampleRate = static_cast<int>(read32(f + 4));
            const int blockAlign = static_cast<int>(read16(f + 12));
            audio.bitsPerSample = static_cast<int>(read16(f + 14));
            if (tag == kFormatExtensible) {
                // 40 bytes are the 16 basic ones, a 2-byte extension size and the 22-byte
                // extension. The sub-format GUID starts at offset 24 and its shared tail at 26, so
                // the comparison below ends exactly at 40.
                if (length < 40 || read16(f + 16) < 22) throw WavError("extensible format chunk too short");
                if (std::memcmp(f + 26, kSubFormatTail, sizeof kSubFormatTail) != 0)
                    throw WavError("unknown extensible sub-format");
                if (static_cast<int>(read16(f + 18)) != audio.bitsPerSample)
                    throw WavError("samples with padding bits are not a host format");
                // From here on an extensible file is judged like a plain one: sub-format 3 with 32
                // bits passes as float.
                tag = static_cast<int>(read16(f + 24));
            }
            if (!isHostFormat(tag, audio.bitsPerSample))
                throw WavError("format " + std::to_string(tag) + " with " +
                               std::to_string(audio.bitsPerSample) +
                               " bits is not a host format (8-, 16- or 24-bit PCM, 32-bit float)");
            if (audio.channels < 1 || audio.channels > kHostMaxChannels)
                throw WavError(std::to_string(audio.channels) + " channels; a player hands over 1 to 8");
            if (audio.sampleRate <= 0) throw WavError("sample rate is not positive");
            // Has to follow the bit depth and channel checks, which make frameBytes() at least 1.
            // 16-bit stereo must state 16 / 8 * 2 = 4.
            if (blockAlign != audio.frameBytes()) throw WavError("block alignment does not match the format");
            haveFormat = true;
        } else if (isData && pcm == nullptr) {
            // The first data chunk wins and later ones are skipped. Even an empty one sets the
            // pointer, so no samples at all is valid while a missing chunk is an error.
            pcm = chunk + 8;
            pcmBytes = length;
        }
        if (isData && declared > available) break;
        // Chunks are padded to an even length.
        at += 8 + length + (length & 1);
    }

    if (!haveFormat) throw WavError("no format chunk");
    if (pcm == nullptr) throw WavError("no data chunk");
    // Drops an incomplete last frame: 11 bytes of 16-bit stereo leave 11 - 11 % 4 = 8.
    const size_t whole = pcmBytes - pcmBytes % static_cast<size_t>(audio.frameBytes());
    audio.pcm.assign(pcm, pcm + whole);
    return audio;
}

WavAudio readWav(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw WavError("cannot open " + path);
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    // fread also returns 0 at the end of the file, so only ferror tells a failed read from a
    // complete one.
    if (std::ferror(file.get())) throw WavError("cannot read " + path);
    // parseWav knows no file name, so the path is put in front of its reason here.
    try {
        return parseWav(bytes.data(), bytes.size());
    } catch (const WavError& e) {
        throw WavError(path + ": " + e.what());
    }
}

std::vector<unsigned char> encodeWav(const WavAudio& audio) {
    const int tag = audio.bitsPerSample == 32 ? kFormatFloat : kFormatPcm;
    if (!isHostFormat(tag, audio.bitsPerSample) || audio.channels < 1 || audio.channels > kHostMaxChannels)
        throw WavError("not a host format");
    if (audio.pcm.size() % static_cast<size_t>(audio.frameBytes()) != 0)
        throw WavError("data is not a whole number of frames");
    // Leaves room for the 36 header bytes and a pad byte, so the RIFF size below cannot wrap in 32
    // bits.
    if (audio.pcm.size() > 0xFFFFFF00u - 36) throw WavError("too long for a WAV file");
    const uint32_t dataBytes = static_cast<uint32_t>(audio.pcm.size());
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes + 1);
    putId(out, "RIFF");
    // 36 is 4 for "WAVE", 24 for the format chunk and 8 for the data header. Three data bytes give
    // 36 + 3 + 1 = 40; the data chunk's own size stays 3, without the pad.
    put32(out, 36 + dataBytes + (dataBytes & 1));
    putId(out, "WAVE");
    putId(out, "fmt ");
    put32(out, 16);
    put16(out, static_cast<uint32_t>(tag));
    put16(out, static_cast<uint32_t>(audio.channels));
    put32(out, static_cast<uint32_t>(audio.sampleRate));
    put32(out, static_cast<uint32_t>(audio.sampleRate * audio.frameBytes()));
    put16(out, static_cast<uint32_t>(audio.frameBytes()));
    put16(out, static_cast<uint32_t>(audio.bitsPerSample));
    putId(out, "data");
    put32(out, dataBytes);
    out.insert(out.end(), audio.pcm.begin(), audio.pcm.end());
    if (dataBytes & 1) out.push_back(0);
    return out;
}

// Encoding finishes before the file is opened, so a refused format leaves an existing file as it
// was.
void writeWav(const std::string& path, const WavAudio& audio) {
    writeBytes(path, encodeWav(audio));
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw WavError("cannot create " + path);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        throw WavError("cannot write " + path);
    // Buffered bytes may reach the disk only on closing, so a failure here counts as a failed
    // write. release() gives up ownership first; otherwise the deleter would close the same file
    // again.
    if (std::fclose(file.release()) != 0) throw WavError("cannot write " + path);
}

}  // namespace sonivex::test
