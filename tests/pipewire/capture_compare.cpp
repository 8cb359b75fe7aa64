// The file the PipeWire test plays, and the comparison of what came back
// through the graph with what the renderer writes.
//
//   sonivex-pipewire-audio make OUT.wav FRAMES LEAD TAIL [RATE]   (silent at both ends; 44100 Hz unless said)
//   sonivex-pipewire-audio align RENDERED.wav CAPTURED.wav   -> START SILENCE FROM
//   sonivex-pipewire-audio pad IN.wav LEAD TRAIL OUT.wav
//   sonivex-pipewire-audio cut IN.wav LIKE.wav OUT.wav   (IN as long as LIKE)
//   sonivex-pipewire-audio compare RENDERED.wav CAPTURED.wav START FROM
//
// The graph runs the plug-in on silence for a few cycles before the player's
// first samples arrive, and the recording starts before the plug-in does. So
// the test aligns the capture on the file, renders the file again behind that
// much silence, and wants the capture from the plug-in's first frame on to be
// that rendering bit for bit.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/float_audio.h"
#include "tests/common/tool_test_util.h"

namespace {

using sonivex::tooltest::FloatAudio;
using sonivex::tooltest::loadFloatAudio;
using sonivex::tooltest::sameBits;

long firstSound(const FloatAudio& a) {
    for (long i = 0; i < a.frames; ++i)
        for (int c = 0; c < a.channels; ++c)
            if (a.at(i, c) != 0.0f) return i;
    return -1;
}

// Where the plug-in's output starts in the capture, and how much silence it
// ran on before the file reached it. The rendering starts with the plug-in's
// 1024 frames of latency and is not silent after them (the engine never
// outputs exact zeros once it runs), so the first sound in the capture marks
// the plug-in's first frame; cross-correlation finds the file within it.
int align(const char* renderedPath, const char* capturedPath) {
    FloatAudio ref, cap;
    if (!loadFloatAudio(renderedPath, ref) || !loadFloatAudio(capturedPath, cap)) return 2;
    if (ref.channels != cap.channels || ref.rate != cap.rate) {
        std::fprintf(stderr, "the capture has %d channels at %d Hz, the rendering %d at %d Hz\n",
                     cap.channels, cap.rate, ref.channels, ref.rate);
        return 1;
    }
    const long refStart = firstSound(ref), capStart = firstSound(cap);
    if (refStart < 0 || capStart < refStart || cap.frames < ref.frames) {
        std::fprintf(stderr, "nothing to align: sound from frame %ld of %ld in the capture, %ld of %ld rendered\n",
                     capStart, cap.frames, refStart, ref.frames);
        return 1;
    }
    // A stretch from the middle: the plug-in's start from silence differs
    // from the renderer's start from nothing, and the noise in the file
    // makes one offset stand out.
    const long window = std::min(8192L, ref.frames / 2), from = ref.frames / 2 - window / 2;
    double refEnergy = 0;
    for (long i = from; i < from + window; ++i)
        for (int c = 0; c < ref.channels; ++c) refEnergy += double(ref.at(i, c)) * ref.at(i, c);
    long lag = -1;
    double best = -2;
    for (long l = 0; l + ref.frames <= cap.frames; ++l) {
        double dot = 0, capEnergy = 0;
        for (long i = from; i < from + window; ++i)
            for (int c = 0; c < ref.channels; ++c) {
                const double x = cap.at(l + i, c);
                dot += x * ref.at(i, c);
                capEnergy += x * x;
            }
        const double r = capEnergy > 0 ? dot / std::sqrt(refEnergy * capEnergy) : 0;
        if (r > best) best = r, lag = l;
    }
    // The file starts silent, and the engine's answer to silence from a fresh
    // start is never zero and never repeats: each channel's first sound in
    // the capture is found in the rendering's silent start, which tells the
    // plug-in frame it is. The recorder's links come one a channel, so a
    // channel may join a cycle later than the other; the comparison starts
    // where both are in.
    const long silentEnd = std::min(lag, ref.frames);  // the file's sound is later
    long start = 0, joined = 0;
    for (int c = 0; c < ref.channels; ++c) {
        long first = -1;
        for (long i = 0; i < cap.frames && first < 0; ++i)
            if (cap.at(i, c) != 0.0f) first = i;
        long at = -1;
        for (long k = refStart; first >= 0 && k + 64 <= silentEnd && at < 0; ++k) {
            bool same = true;
            for (long i = 0; i < 64 && same; ++i) {
                const float a = ref.at(k + i, c), b = cap.at(first + i, c);
                same = sameBits(a, b);
            }
            if (same) at = k;
        }
        if (at < 0) {
            std::fprintf(stderr, "channel %d's first sound (frame %ld) is not the plug-in's answer "
                         "to silence from a fresh start\n", c, first);
            return 1;
        }
        if (c > 0 && first - at != start) {
            std::fprintf(stderr, "the channels put the plug-in's start at frames %ld and %ld\n",
                         start, first - at);
            return 1;
        }
        start = first - at;
        joined = std::max(joined, at);
        std::fprintf(stderr, "channel %d: the first sound recorded is the plug-in's frame %ld\n", c, at);
    }
    std::fprintf(stderr, "the plug-in's output starts at captured frame %ld; the file's at %ld "
                 "(correlation %.9f), after %ld frames of silence\n", start, lag, best, lag - start);
    if (lag < start) return 1;
    // Both in at the plug-in's first sound: its silent latency is compared too.
    std::printf("%ld %ld %ld\n", start, lag - start, joined > refStart ? joined : 0);
    return 0;
}

// The capture from frame start on against the rendering, bit for bit, from
// the rendering's frame from on.
int compare(const char* renderedPath, const char* capturedPath, long start, long from) {
    FloatAudio ref, cap;
    if (!loadFloatAudio(renderedPath, ref) || !loadFloatAudio(capturedPath, cap)) return 2;
    std::printf("rendered: %ld frames; captured: %ld frames; the plug-in's frame %ld on compared, "
                "at captured frame %ld on\n", ref.frames, cap.frames, from, start + from);
    from = std::max(from, -start);
    if (ref.channels != cap.channels || ref.rate != cap.rate || cap.frames < start + ref.frames) {
        std::printf("FAIL: the capture has not got the rendering's channels, rate or length\n");
        return 1;
    }
    long before = 0;
    for (long i = 0; i < start; ++i)
        for (int c = 0; c < cap.channels; ++c) before += cap.at(i, c) != 0.0f;
    long differ = 0, firstDiffer = -1, lastDiffer = -1;
    double maxDiff = 0;
    for (long i = from; i < ref.frames; ++i)
        for (int c = 0; c < ref.channels; ++c) {
            const float a = ref.at(i, c), b = cap.at(start + i, c);
            if (!sameBits(a, b)) {
                if (firstDiffer < 0) firstDiffer = i;
                lastDiffer = i;
                ++differ;
                maxDiff = std::max(maxDiff, std::fabs(double(a) - b));
            }
        }
    std::printf("%ld of %ld samples differ", differ, (ref.frames - from) * ref.channels);
    if (differ > 0)
        std::printf(" (frames %ld to %ld, largest difference %.9g)", firstDiffer, lastDiffer, maxDiff);
    std::printf("; %ld samples not silent before the plug-in's start\n", before);
    if (differ > 0 || before > 0) {
        std::printf("FAIL: the capture is not the rendering bit for bit\n");
        return 1;
    }
    std::printf("the capture equals the rendering bit for bit\n");
    return 0;
}

// The file with silence before and after it.
int pad(const char* inPath, long lead, long trail, const char* outPath) {
    FloatAudio a;
    if (!loadFloatAudio(inPath, a)) return 2;
    std::vector<float> padded(static_cast<size_t>((lead + a.frames + trail) * a.channels), 0.0f);
    std::copy(a.samples.begin(), a.samples.end(), padded.begin() + lead * a.channels);
    sonivex::tooltest::writeFloatFile(outPath, SF_FORMAT_WAV | SF_FORMAT_FLOAT, a.channels, a.rate,
                                      padded);
    return 0;
}

// The first frames of a rendering, as many as its input had: the player's
// stream the renderer writes goes on past the input by the latency, where a
// capture may already have lost the player.
int cut(const char* inPath, const char* likePath, const char* outPath) {
    FloatAudio a, like;
    if (!loadFloatAudio(inPath, a) || !loadFloatAudio(likePath, like) || like.frames > a.frames) return 2;
    a.samples.resize(static_cast<size_t>(like.frames * a.channels));
    sonivex::tooltest::writeFloatFile(outPath, SF_FORMAT_WAV | SF_FORMAT_FLOAT, a.channels, a.rate, a.samples);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 6 || argc == 7) && std::strcmp(argv[1], "make") == 0) {
        const long frames = std::atol(argv[3]), lead = std::atol(argv[4]), tail = std::atol(argv[5]);
        const int rate = argc == 7 ? std::atoi(argv[6]) : 44100;
        if (lead < 0 || tail < 0 || lead + tail >= frames || rate < 8000 || rate > 192000) return 2;
        auto pcm = sonivex::tooltest::musicPcm(32, 2, static_cast<int>(frames), 41);
        const long frameBytes = 2 * 4;
        std::fill(pcm.begin(), pcm.begin() + lead * frameBytes, 0);
        std::fill(pcm.end() - tail * frameBytes, pcm.end(), 0);
        sonivex::tooltest::writeHostFile(argv[2], SF_FORMAT_WAV, 32, 2, rate, pcm);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "align") == 0) return align(argv[2], argv[3]);
    if (argc == 6 && std::strcmp(argv[1], "compare") == 0)
        return compare(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]));
    if (argc == 6 && std::strcmp(argv[1], "pad") == 0)
        return pad(argv[2], std::atol(argv[3]), std::atol(argv[4]), argv[5]);
    if (argc == 5 && std::strcmp(argv[1], "cut") == 0) return cut(argv[2], argv[3], argv[4]);
    std::fprintf(stderr,
                 "usage: %s make OUT.wav FRAMES LEAD TAIL [RATE] | align RENDERED.wav CAPTURED.wav\n"
                 "       | pad IN.wav LEAD TRAIL OUT.wav | cut IN.wav LIKE.wav OUT.wav\n"
                 "       | compare RENDERED.wav CAPTURED.wav START FROM\n",
                 argv[0]);
    return 2;
}
