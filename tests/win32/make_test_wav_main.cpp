// sonivex-make-test-wav: a deterministic test signal as a WAV file in one of
// the host formats, for the tests that compare renderers byte for byte.
//
//   sonivex-make-test-wav --bits 8|16|24|32 --channels 1..8 [--rate HZ] [--seconds S] OUTPUT.wav
//
// The signal visits what the stages treat differently: exact silence (only
// the decoder's offset), bass below the 150 Hz split, highs above 2500 Hz,
// a passage loud enough to clip (beyond full scale in the float file),
// noise, and channels that differ, so that the stereo path has a side
// signal. Noise comes from a fixed-seed generator; nothing depends on time.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tests/win32/wav_file.h"

namespace {

using sonivex::test::WavAudio;

constexpr double kRate = 44100.0;
constexpr int kMaxChannels = 8;
constexpr double kTwoPi = 6.283185307179586;

class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    // Uniform in [-1, 1).
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
    }

private:
    uint32_t state_;
};

double sine(double t, double hz, double phase = 0) { return std::sin(kTwoPi * hz * t + phase); }

// One sample of channel c at frame i; may exceed full scale in the loud part.
double signal(int i, int c, Noise& noise) {
    const double t = i / kRate;
    const double phase = c == 0 ? 0.0 : 1.1;
    const double n = noise.next();
    if (t < 0.4) return 0.0;
    if (t < 1.4) return 0.45 * sine(t, 55, phase) + 0.2 * sine(t, 440, phase) + 0.12 * sine(t, 5200 + 300 * c) + 0.02 * n;
    if (t < 2.0) return 1.25 * sine(t, 82, phase) + 0.35 * n;
    if (t < 2.1) return 0.0;
    const double decay = std::exp(-(t - 2.1) * 2.5);
    return decay * (0.3 * n + 0.25 * sine(t, 3300 + 700 * c)) + (i % 9000 == 0 ? 1.0 : 0.0);
}

void put(unsigned char* p, int bits, double v) {
    if (bits == 32) {
        const float f = static_cast<float>(v);
        std::memcpy(p, &f, sizeof f);
        return;
    }
    const double scale = bits == 24 ? 8388607.0 : bits == 16 ? 32767.0 : 127.0;
    double q = std::floor(v * scale + 0.5);
    if (q > scale) q = scale;
    if (q < -scale - 1) q = -scale - 1;
    if (bits == 24) {
        const auto s = static_cast<uint32_t>(static_cast<int32_t>(q));
        for (int b = 0; b < 3; ++b) p[b] = static_cast<unsigned char>(s >> (8 * b));
    } else if (bits == 16) {
        const int16_t s = static_cast<int16_t>(q);
        std::memcpy(p, &s, sizeof s);
    } else {
        p[0] = static_cast<unsigned char>(static_cast<int>(q) + 128);
    }
}

int run(int argc, char** argv) {
    int bits = 0, channels = 0, rate = static_cast<int>(kRate);
    double seconds = 3.0;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--bits" || a == "--channels" || a == "--seconds" || a == "--rate") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--bits") bits = std::stoi(v);
            else if (a == "--channels") channels = std::stoi(v);
            else if (a == "--rate") rate = std::stoi(v);
            else seconds = std::stod(v);
        } else if (!a.empty() && a[0] != '-' && output.empty()) {
            output = a;
        } else {
            throw std::invalid_argument("unexpected argument " + a);
        }
    }
    if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || channels < 1 || channels > kMaxChannels ||
        rate < 8000 || rate > 192000 || !(seconds > 0 && seconds <= 60) || output.empty())
        throw std::invalid_argument(
            "usage: sonivex-make-test-wav --bits 8|16|24|32 --channels 1..8 [--rate HZ] [--seconds S] OUTPUT.wav");

    WavAudio audio;
    audio.bitsPerSample = bits;
    audio.channels = channels;
    // The signal is laid out in 44.1 kHz frames whatever the stamped rate.
    audio.sampleRate = rate;
    const int frames = static_cast<int>(seconds * kRate);
    audio.pcm.resize(static_cast<size_t>(frames) * static_cast<size_t>(audio.frameBytes()));
    Noise noise[kMaxChannels] = {Noise(0x5EED0001u), Noise(0x5EED0002u), Noise(0x5EED0003u), Noise(0x5EED0004u),
                                 Noise(0x5EED0005u), Noise(0x5EED0006u), Noise(0x5EED0007u), Noise(0x5EED0008u)};
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            put(audio.pcm.data() + (static_cast<size_t>(i) * channels + c) * (bits / 8), bits, signal(i, c, noise[c]));
    sonivex::test::writeWav(output, audio);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sonivex-make-test-wav: %s\n", e.what());
        return 2;
    }
}
