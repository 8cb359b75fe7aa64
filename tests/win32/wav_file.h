// WAV files in the player's own sample formats, for the programs that feed
// the plug-in from a file: 8-bit unsigned PCM, 16-bit PCM or 32-bit float,
// mono or stereo. Nothing is converted; the data chunk's bytes are the PCM.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonivex::test {

struct WavAudio {
    int bitsPerSample = 16;
    int channels = 2;
    int sampleRate = 44100;
    std::vector<unsigned char> pcm;  // interleaved, whole frames only

    int frameBytes() const { return bitsPerSample / 8 * channels; }
    int frames() const { return static_cast<int>(pcm.size() / static_cast<size_t>(frameBytes())); }
};

class WavError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws WavError with a one-line reason for anything that is not a WAV file
// in one of the formats above. A data chunk that claims more bytes than the
// file holds (as streaming writers leave it) is read as far as it goes.
WavAudio parseWav(const unsigned char* data, size_t size);
WavAudio readWav(const std::string& path);

// A plain WAV file: format tag 1 for PCM, 3 for float. Throws WavError.
std::vector<unsigned char> encodeWav(const WavAudio& audio);
void writeWav(const std::string& path, const WavAudio& audio);

// Writes bytes exactly as given. Throws WavError.
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace sonivex::test
