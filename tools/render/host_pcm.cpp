/*
 * Turns blocks of an open audio file into interleaved host PCM of 8, 16, 24 or 32 bits. The file
 * format and the host bits pick one conversion when the reader is built, and that fixes both the
 * sample type asked of libsndfile and the one scratch vector in use. read() first has readRaw()
 * fill that vector, then copies, shifts or rounds it into the caller's bytes. The three switches
 * on the conversion must agree, or samples would go to a vector that was given no room.
 */
#include "tools/render/host_pcm.h"

#include <cmath>
#include <cstring>

#include "tools/render/render_error.h"

namespace sonivex::render {

HostConversion chooseHostConversion(int fileFormat, int hostBits) {
    // The mask drops the container and byte order bits, so 16-bit PCM is matched alike in a WAV,
    // FLAC or AIFF file.
    const int subtype = fileFormat & SF_FORMAT_SUBMASK;
    switch (hostBits) {
        case 8:
            return subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_S8
                       ? HostConversion::kPass8
                       : HostConversion::kRoundTo8;
        case 16:
            return subtype == SF_FORMAT_PCM_16 ? HostConversion::kPass16
                                               : HostConversion::kRoundTo16;
        case 24:
            return subtype == SF_FORMAT_PCM_24 ? HostConversion::kPass24
                                               : HostConversion::kRoundTo24;
        default:
            return HostConversion::kFloat32;
    }
}

bool isBitExact(HostConversion conversion) {
    return conversion == HostConversion::kPass16 || conversion == HostConversion::kPass8 ||
           conversion == HostConversion::kPass24;
}

namespace {

// x on the signed integer scale of +-fullScale: rounded to nearest, clamped
// to the codes that exist, a NaN as silence.
int64_t roundedToScale(double x, double fullScale) {
    // Only a NaN is unequal to itself. It has to go first: it fails both range tests below and
    // would reach the integer cast.
    if (x != x) return 0;
    const double w = x * fullScale;
    // Both limits are tested before the cast, so an infinity never reaches it. The top code is one
    // below full scale: at 32768, x = 1.0 gives 32767 and x = -1.0 gives -32768.
    if (w >= fullScale - 1) return static_cast<int64_t>(fullScale - 1);
    if (w <= -fullScale) return static_cast<int64_t>(-fullScale);
    return static_cast<int64_t>(std::nearbyint(w));
}

}  // namespace

int16_t hostSample16(double x) { return static_cast<int16_t>(roundedToScale(x, 32768.0)); }

// The offset comes after the clamp, so -1.0 becomes 0, silence 128 and 1.0 becomes 127 + 128 =
// 255, all within a byte.
uint8_t hostSample8(double x) { return static_cast<uint8_t>(roundedToScale(x, 128.0) + 128); }

int32_t hostSample24(double x) { return static_cast<int32_t>(roundedToScale(x, 8388608.0)); }

HostPcmReader::HostPcmReader(SNDFILE* file, const SF_INFO& info, int hostBits, int maxFrames)
    : file_(file),
      channels_(info.channels),
      conversion_(chooseHostConversion(info.format, hostBits)) {
    // Both factors are widened first, so the product is not formed in int. Only this conversion's
    // vector is sized; the others stay empty.
    const size_t samples = static_cast<size_t>(maxFrames) * static_cast<size_t>(channels_);
    switch (conversion_) {
        case HostConversion::kPass16:
            shorts_.resize(samples);
            break;
        case HostConversion::kPass8:
        case HostConversion::kPass24:
            ints_.resize(samples);
            break;
        case HostConversion::kFloat32:
            floats_.resize(samples);
            break;
        case HostConversion::kRoundTo16:
        case HostConversion::kRoundTo8:
        case HostConversion::kRoundTo24:
            doubles_.resize(samples);
            break;
    }
}

sf_count_t HostPcmReader::readRaw(int frames) {
    // libsndfile may hand back fewer frames than asked before the end; only
    // a zero means the end.
    sf_count_t done = 0;
    while (done < frames) {
        // done counts frames but the vectors hold samples: with two channels and 100 frames read,
        // the next go in at index 200.
        const sf_count_t at = done * channels_;
        const sf_count_t want = frames - done;
        sf_count_t got = 0;
        switch (conversion_) {
            case HostConversion::kPass16:
                got = sf_readf_short(file_, shorts_.data() + at, want);
                break;
            case HostConversion::kPass8:
            case HostConversion::kPass24:
                got = sf_readf_int(file_, ints_.data() + at, want);
                break;
            case HostConversion::kFloat32:
                got = sf_readf_float(file_, floats_.data() + at, want);
                break;
            case HostConversion::kRoundTo16:
            case HostConversion::kRoundTo8:
            case HostConversion::kRoundTo24:
                got = sf_readf_double(file_, doubles_.data() + at, want);
                break;
        }
        if (got <= 0) break;
        done += got;
    }
    // Asked after the loop because a zero can mean the end or an error. The throw also gives up
    // frames already gathered in this call.
    if (sf_error(file_) != SF_ERR_NO_ERROR) throw RenderError(oneLine(sf_strerror(file_)));
    return done;
}

int HostPcmReader::read(unsigned char* pcm, int frames) {
    const int got = static_cast<int>(readRaw(frames));
    // Only the frames that arrived are converted; after a short read the rest of pcm is left as it
    // was.
    const size_t samples = static_cast<size_t>(got) * static_cast<size_t>(channels_);
    switch (conversion_) {
        case HostConversion::kPass16:
            std::memcpy(pcm, shorts_.data(), samples * sizeof(short));
            break;
        case HostConversion::kPass8:
            // libsndfile puts an 8-bit sample in the top byte of an int.
            for (size_t i = 0; i < samples; ++i)
                pcm[i] = static_cast<unsigned char>((ints_[i] >> 24) + 128);
            break;
        case HostConversion::kFloat32:
            std::memcpy(pcm, floats_.data(), samples * sizeof(float));
            break;
        case HostConversion::kRoundTo16:
            for (size_t i = 0; i < samples; ++i) {
                const int16_t s = hostSample16(doubles_[i]);
                std::memcpy(pcm + 2 * i, &s, sizeof s);
            }
            break;
        case HostConversion::kRoundTo8:
            for (size_t i = 0; i < samples; ++i) pcm[i] = hostSample8(doubles_[i]);
            break;
        case HostConversion::kPass24:
            // libsndfile puts a 24-bit sample in the top three bytes of an int.
            for (size_t i = 0; i < samples; ++i) putPacked24(pcm + 3 * i, ints_[i] >> 8);
            break;
        case HostConversion::kRoundTo24:
            for (size_t i = 0; i < samples; ++i) putPacked24(pcm + 3 * i, hostSample24(doubles_[i]));
            break;
    }
    return got;
}

}  // namespace sonivex::render
