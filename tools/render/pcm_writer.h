// Writes host PCM exactly as the pipeline returned it: headerless bytes for
// OUTPUT.raw, otherwise the container that OUTPUT's extension names, in the
// one subtype that holds the host format without change (8-bit PCM, 16-bit
// PCM, 24-bit PCM or 32-bit float).
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace sonivex::render {

struct OutputFormat {
    bool raw = false;
    int sndfileFormat = 0;    // major | subtype; unused for raw
    std::string description;  // for messages, e.g. "WAV (Microsoft) 16-bit PCM"
};

// Decides the format from formatName (a container's usual extension, as
// --format gives it) or, when that is empty, from the output name's
// extension; standard output ("-") without a format is raw. Throws
// RenderError when the format is unknown or the container cannot hold the
// host format exactly; a lossy codec (Vorbis, Opus, MP3), which holds no
// exact samples whatever the format, only when lossyAllowed.
OutputFormat chooseOutputFormat(const std::string& outputName, const std::string& formatName,
                                int hostBits, int channels, int sampleRate, bool lossyAllowed = false);

class PcmWriter {
public:
    // Takes over fd. Scratch space for blocks of up to maxFrames is taken
    // here so that write() allocates nothing.
    PcmWriter(int fd, const OutputFormat& format, int hostBits, int channels, int sampleRate,
              int maxFrames, const std::string& shownName);
    PcmWriter(const PcmWriter&) = delete;
    PcmWriter& operator=(const PcmWriter&) = delete;
    ~PcmWriter();

    void write(const unsigned char* pcm, int frames);
    // Flushes and closes the file; the descriptor is gone afterwards.
    void finish();

private:
    [[noreturn]] void fail(const std::string& why) const;
    void checkIo() const;
    void startWriteBack() const;

    // libsndfile writes through these so that no failed write goes unseen:
    // its FLAC encoder, for one, drops a failure at close without a word.
    struct FdIo {
        int fd = -1;
        int error = 0;  // the first errno of a failed write, seek or read
    };
    static sf_count_t ioLength(void* user);
    static sf_count_t ioSeek(sf_count_t offset, int whence, void* user);
    static sf_count_t ioRead(void* buffer, sf_count_t count, void* user);
    static sf_count_t ioWrite(const void* buffer, sf_count_t count, void* user);
    static sf_count_t ioTell(void* user);

    FdIo io_;
    int fd_;
    bool writeBehind_ = false;  // a regular file, whose writing to disk can start early
    SNDFILE* file_ = nullptr;
    int bits_;
    int channels_;
    std::string shownName_;
    std::vector<short> shorts_;
    std::vector<float> floats_;
    std::vector<int> ints_;
};

}  // namespace sonivex::render
