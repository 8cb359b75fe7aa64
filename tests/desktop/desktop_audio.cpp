// Audio checks of the desktop tests that go beyond "the capture is the
// rendering" (tests/pipewire's sonivex-pipewire-audio does that part):
//
//   sonivex-desktop-audio changed RENDERED.wav CAPTURED.wav START
//       -> the first rendering frame whose capture differs (or the length)
//   sonivex-desktop-audio bypassed MUSIC.wav CAPTURED.wav START SILENCE
//       -> FROM LENGTH: the stretch at the end of the capture that is the file
//       as it went in, delayed by the engine's 1024 frames
//       (capture[c] = music[c - START - SILENCE - 1024]); FROM counts the
//       output's frames, as START does
//   sonivex-desktop-audio band RENDERED.wav CAPTURED.wav START FROM TO
//       -> energy below 150 Hz (dB) of the rendering and the capture, frames
//       FROM to TO of the output
//   sonivex-desktop-audio sounds CAPTURED.wav -> frames not silent
//   sonivex-desktop-audio gaps CAPTURED.wav -> START LENGTH of each run of
//       silent frames (64 or more) between the capture's first and last
//       sound, in order
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/common/float_audio.h"

namespace {

constexpr long kLatencyFrames = 1024;

using sonivex::tooltest::FloatAudio;
using sonivex::tooltest::loadFloatAudio;
using sonivex::tooltest::sameBits;

int changed(const char* renderedPath, const char* capturedPath, long start) {
    FloatAudio ref, cap;
    if (!loadFloatAudio(renderedPath, ref) || !loadFloatAudio(capturedPath, cap)) return 2;
    for (long i = 0; i < ref.frames && start + i < cap.frames; ++i)
        for (int c = 0; c < ref.channels; ++c)
            if (!sameBits(ref.at(i, c), cap.at(start + i, c))) {
                std::printf("%ld\n", i);
                return 0;
            }
    std::printf("%ld\n", ref.frames);
    return 0;
}

int bypassed(const char* musicPath, const char* capturedPath, long start, long silence) {
    FloatAudio music, cap;
    if (!loadFloatAudio(musicPath, music) || !loadFloatAudio(capturedPath, cap)) return 2;
    const long offset = start + silence + kLatencyFrames;  // capture frame of the music's frame 0
    const long end = std::min(cap.frames, offset + music.frames);
    // From the end of the file back, as far as the capture is the file as it went in.
    long from = end;
    while (from - 1 >= offset) {
        bool equal = true;
        for (int ch = 0; ch < cap.channels && equal; ++ch) equal = sameBits(cap.at(from - 1, ch), music.at(from - 1 - offset, ch));
        if (!equal) break;
        --from;
    }
    std::printf("%ld %ld\n", from - start, end - from);
    return 0;
}

// Energy of the band below 150 Hz: both signals through the same fourth-order
// low-pass (two Butterworth biquads at 150 Hz).
double lowBand(const FloatAudio& a, long from, long to) {
    const double w = 2 * M_PI * 150.0 / a.rate, cw = std::cos(w), alpha[2] = {std::sin(w) / (2 * 0.5412), std::sin(w) / (2 * 1.3066)};
    double energy = 0;
    for (int ch = 0; ch < a.channels; ++ch) {
        double x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};
        for (long i = from; i < to; ++i) {
            double x = a.at(i, ch);
            for (int s = 0; s < 2; ++s) {
                const double a0 = 1 + alpha[s], b0 = (1 - cw) / 2 / a0, b1 = (1 - cw) / a0, a1 = -2 * cw / a0,
                             a2 = (1 - alpha[s]) / a0;
                const double y = b0 * x + b1 * x1[s] + b0 * x2[s] - a1 * y1[s] - a2 * y2[s];
                x2[s] = x1[s], x1[s] = x, y2[s] = y1[s], y1[s] = y;
                x = y;
            }
            if (i >= from + a.rate / 10) energy += x * x;  // after the filter settles
        }
    }
    return 10 * std::log10(energy + 1e-30);
}

int band(const char* renderedPath, const char* capturedPath, long start, long from, long to) {
    FloatAudio ref, cap;
    if (!loadFloatAudio(renderedPath, ref) || !loadFloatAudio(capturedPath, cap)) return 2;
    to = std::min(to, std::min(ref.frames, cap.frames - start));
    if (from < 0 || to - from < ref.rate / 2) return 2;
    FloatAudio shifted = cap;
    shifted.samples.assign(cap.samples.begin() + start * cap.channels, cap.samples.end());
    shifted.frames = cap.frames - start;
    std::printf("%.2f %.2f\n", lowBand(ref, from, to), lowBand(shifted, from, to));
    return 0;
}

int sounds(const char* capturedPath) {
    FloatAudio cap;
    if (!loadFloatAudio(capturedPath, cap)) return 2;
    long n = 0;
    for (long i = 0; i < cap.frames; ++i) {
        bool any = false;
        for (int c = 0; c < cap.channels; ++c) any = any || cap.at(i, c) != 0.0f;
        n += any;
    }
    std::printf("%ld\n", n);
    return 0;
}

int gaps(const char* capturedPath) {
    FloatAudio cap;
    if (!loadFloatAudio(capturedPath, cap)) return 2;
    long run = 0;
    bool started = false;
    for (long i = 0; i < cap.frames; ++i) {
        bool any = false;
        for (int c = 0; c < cap.channels; ++c) any = any || cap.at(i, c) != 0.0f;
        if (any) {
            if (started && run >= 64) std::printf("%ld %ld\n", i - run, run);
            started = true;
            run = 0;
        } else {
            ++run;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "changed") == 0) return changed(argv[2], argv[3], std::atol(argv[4]));
    if (argc == 6 && std::strcmp(argv[1], "bypassed") == 0)
        return bypassed(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]));
    if (argc == 7 && std::strcmp(argv[1], "band") == 0)
        return band(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]), std::atol(argv[6]));
    if (argc == 3 && std::strcmp(argv[1], "sounds") == 0) return sounds(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "gaps") == 0) return gaps(argv[2]);
    std::fprintf(stderr, "usage: %s changed|bypassed|band|sounds|gaps ...\n", argv[0]);
    return 2;
}
