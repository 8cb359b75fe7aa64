// Drives the block loop with arbitrary formats, parameters, block splits and
// sample bytes, as a misbehaving host could.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/sample_format.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    float unit() { return byte() / 255.0f; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sonivex;
    static const int kBits[] = {8, 16, 32, 24, 0, -8};
    static const int kChannels[] = {1, 2, 3, 0, 6, 9};

    Reader in{data, size};
    const int bits = kBits[in.byte() % 6];
    const int channels = kChannels[in.byte() % 6];
    auto pipeline = std::make_unique<Engine>();
    pipeline->bass().setAmount(in.unit());
    pipeline->exciter().setAmount(in.unit());
    pipeline->surround().setAmount(in.unit());
    pipeline->surround().setVolume(in.unit());
    // Rates within, at and beyond the bounds the filters may follow.
    static const int kRates[] = {44100, 48000, 96000, 192000, 8000, 7999, 192001, 0};
    const uint8_t rates = in.byte();
    pipeline->setMatchRate(rates & 1);

    const bool supported = isEngineFormat(bits, channels);
    const int frameBytes = supported ? bits / 8 * channels : 4;
    // The rest is the stream; repeat it so the filters see more than one chunk.
    std::vector<unsigned char> stream;
    for (int copy = 0; copy < 3; ++copy) stream.insert(stream.end(), in.data, in.data + in.size);
    const size_t frames = stream.size() / frameBytes;
    const std::vector<unsigned char> original = stream;

    size_t done = 0;
    uint8_t split = size ? data[0] : 0;
    while (done < frames) {
        split = static_cast<uint8_t>(split * 37 + 11);
        int n = 1 + split * 7;
        if (static_cast<size_t>(n) > frames - done) n = static_cast<int>(frames - done);
        pipeline->setBypass((split & 0x70) == 0x70);
        unsigned char* block = stream.data() + done * frameBytes;
        const std::vector<unsigned char> before(block, block + static_cast<size_t>(n) * frameBytes);
        const int rate = kRates[(rates >> 1) & (split >> 5) & 7];
        if (pipeline->process(block, n, bits, channels, rate) != n) std::abort();
        const bool untouched = pipeline->bypassed() || !supported;
        if (untouched && std::memcmp(before.data(), block, before.size()) != 0) std::abort();
        // Processed float output is always a finite value within full scale
        // (the channels past the front pair are only delayed).
        if (!untouched && bits == 32)
            for (size_t i = 0; i < before.size(); i += 4) {
                if (static_cast<int>(i / 4 % channels) >= 2) continue;
                float f;
                std::memcpy(&f, block + i, 4);
                if (!(f >= -1.0f && f <= 1.0f)) std::abort();
            }
        done += n;
    }
    if (!supported && stream != original) std::abort();
    // Degenerate calls the host may make.
    pipeline->process(nullptr, 100, bits, channels, 44100);
    pipeline->process(stream.data(), 0, bits, channels, 44100);
    return 0;
}
