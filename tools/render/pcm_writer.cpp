/*
 * Picks a format that fits the host's samples and writes them to a file descriptor.
 * chooseOutputFormat() settles on raw bytes, a permitted lossy codec or an exact container
 * subtype, and the PcmWriter is built from that answer. Raw PCM goes straight to ioWrite();
 * anything else passes through libsndfile, which calls back into the same descriptor functions.
 * These keep the first system error in io_, and checkIo() turns it into an exception. Call write()
 * for each block and then finish(), which reports late errors that the destructor would swallow.
 */
#include "tools/render/pcm_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "tools/render/render_error.h"

namespace sonivex::render {
namespace {

std::string lower(std::string s) {
    // The parameter is an unsigned char because tolower is undefined for negative values, which a
    // plain char can have outside ASCII.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

struct Major {
    int format;
    std::string name;
};

// libsndfile knows each container's usual extension; a few common spellings
// that it lists differently are added by hand.
bool findMajor(const std::string& ext, Major& found) {
    static const struct {
        const char* ext;
        int format;
    } kAliases[] = {
        {"aif", SF_FORMAT_AIFF}, {"aifc", SF_FORMAT_AIFF}, {"ogg", SF_FORMAT_OGG},
        {"opus", SF_FORMAT_OGG}, {"wave", SF_FORMAT_WAV},  {"mp3", SF_FORMAT_MPEG},
    };
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    int aliasFormat = 0;
    for (const auto& alias : kAliases)
        if (ext == alias.ext) aliasFormat = alias.format;
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        // The field works both ways: it carries the index in, and libsndfile overwrites it with
        // the format code for that index.
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0) continue;
        // An alias counts only when the library lists its container, so "mp3" is not found with a
        // libsndfile that has no MPEG support. An aliasFormat of 0 matches no container.
        if ((info.extension != nullptr && lower(info.extension) == ext) ||
            info.format == aliasFormat) {
            found = {info.format, info.name != nullptr ? info.name : ext};
            return true;
        }
    }
    return false;
}

// The lossy codecs libsndfile writes: one per container, Opus by its own
// extension.
int lossyCodec(int major, const std::string& ext) {
    // Within Ogg only the extension tells the codecs apart: "opus" gives Opus, and "ogg" or any
    // other spelling gives Vorbis. A result of 0 means the container is not treated as lossy.
    if (major == SF_FORMAT_OGG) return ext == "opus" ? SF_FORMAT_OPUS : SF_FORMAT_VORBIS;
    if (major == SF_FORMAT_MPEG) return SF_FORMAT_MPEG_LAYER_III;
    return 0;
}

const char* lossyName(int codec) {
    return codec == SF_FORMAT_OPUS ? "Opus" : codec == SF_FORMAT_VORBIS ? "Ogg Vorbis" : "MP3 (MPEG Layer III)";
}

const char* bitsName(int bits) {
    return bits == 8 ? "8-bit" : bits == 16 ? "16-bit" : bits == 24 ? "24-bit" : "32-bit float";
}

}  // namespace

// formatName outranks the output's name, and "-" without it means raw. The choice is made before
// any writer exists, so a combination that is refused throws here.
OutputFormat chooseOutputFormat(const std::string& outputName, const std::string& formatName,
                                int hostBits, int channels, int sampleRate, bool lossyAllowed) {
    std::string ext;
    if (!formatName.empty()) {
        ext = lower(formatName);
    } else if (outputName == "-") {
        ext = "raw";
    } else {
        // extension() includes the dot, which substr(1) removes: "song.FLAC" gives "flac". A name
        // such as "song", or ".wav" with nothing before the dot, has no extension and ends in the
        // error below.
        ext = std::filesystem::path(outputName).extension().string();
        if (!ext.empty()) ext = lower(ext.substr(1));
    }
    if (ext == "raw") return {true, 0, std::string("headerless ") + bitsName(hostBits) + " PCM"};

    Major major;
    if (!formatName.empty() && !findMajor(ext, major))
        throw RenderError("unknown --format '" + formatName +
                          "'; name a container such as wav, flac, aiff, or raw (headerless PCM)");
    if (ext.empty() || !findMajor(ext, major))
        throw RenderError("cannot tell the output format from '" + outputName +
                          "'; name it .wav, .flac, .aiff or .raw (headerless PCM), or give --format");

    // A lossy codec keeps the sound, not the samples: what comes back from
    // its decoder differs from what the pipeline made, whatever the --bits.
    if (const int codec = lossyCodec(major.format, ext)) {
        const std::string name = lossyName(codec);
        if (!lossyAllowed)
            throw RenderError("cannot write '" + outputName + "': " + name +
                              " is lossy and holds no exact samples, whatever the --bits; give --lossy "
                              "to write it anyway, or name it .wav, .flac or .raw");
        SF_INFO info{};
        info.format = major.format | codec;
        info.channels = channels;
        info.samplerate = sampleRate;
        if (!sf_format_check(&info))
            throw RenderError("cannot write '" + outputName + "': this libsndfile cannot write " + name +
                              " with " + std::to_string(channels) + " channels at " + std::to_string(sampleRate) +
                              " Hz");
        return {false, info.format, name + " (lossy)"};
    }

    // The subtypes that hold the host's samples without any change. 8-bit
    // host samples are unsigned, and so is 8-bit PCM in the RIFF family;
    // other containers store 8 bits signed, which holds them just as
    // exactly (the offset of 128 is undone on the way out).
    const bool riff = major.format == SF_FORMAT_WAV || major.format == SF_FORMAT_WAVEX ||
                      major.format == SF_FORMAT_W64 || major.format == SF_FORMAT_RF64;
    // In order of preference: the second is tried only if libsndfile refuses the first for this
    // container, channel count and rate.
    const int candidates8[] = {riff ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8,
                               riff ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_U8};
    const int candidates16[] = {SF_FORMAT_PCM_16};
    const int candidates24[] = {SF_FORMAT_PCM_24};
    const int candidates32[] = {SF_FORMAT_FLOAT};
    const int* first = hostBits == 8    ? candidates8
                       : hostBits == 16 ? candidates16
                       : hostBits == 24 ? candidates24
                                        : candidates32;
    // Must match the length of the array that first points to, as the pointer no longer knows it.
    const int n = hostBits == 8 ? 2 : 1;
    for (int i = 0; i < n; ++i) {
        SF_INFO info{};
        info.format = major.format | first[i];
        info.channels = channels;
        info.samplerate = sampleRate;
        if (sf_format_check(&info))
            return {false, info.format, major.name + " " + bitsName(hostBits)};
    }
    throw RenderError("cannot write '" + outputName + "': " + major.name + " files cannot hold " +
                      bitsName(hostBits) +
                      " samples exactly; name it .wav or .raw, or choose other --bits");
}

// Once constructed, the writer owns fd, and finish() or the destructor closes it. maxFrames is the
// largest block write() may be given: the buffers are sized for it here and not checked later.
PcmWriter::PcmWriter(int fd, const OutputFormat& format, int hostBits, int channels, int sampleRate,
                     int maxFrames, const std::string& shownName)
    : fd_(fd), bits_(hostBits), channels_(channels), shownName_(shownName) {
    io_.fd = fd;
    struct stat st {};
    // Early write-back makes sense only for a regular file; a pipe or terminal has no pages to
    // send to disk.
    writeBehind_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (format.raw) return;
    SF_INFO info{};
    info.format = format.sndfileFormat;
    info.channels = channels;
    info.samplerate = sampleRate;
    // The callbacks must stand in the order of the struct's fields: length, seek, read, write,
    // tell. libsndfile keeps the pointer to io_, so this object must not move while file_ is open.
    SF_VIRTUAL_IO io{ioLength, ioSeek, ioRead, ioWrite, ioTell};
    file_ = sf_open_virtual(&io, SFM_WRITE, &info, &io_);
    if (file_ == nullptr) fail(sf_strerror(nullptr));
    // A PEAK chunk carries the time of writing: two renders of one file
    // would differ. The samples say all there is to say.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const size_t samples = static_cast<size_t>(maxFrames) * static_cast<size_t>(channels);
    if (hostBits == 32)
        floats_.resize(samples);
    else if (hostBits == 24)
        ints_.resize(samples);
    else
        shorts_.resize(samples);
}

sf_count_t PcmWriter::ioLength(void* user) {
    FdIo& io = *static_cast<FdIo*>(user);
    struct stat st {};
    if (fstat(io.fd, &st) != 0) {
        if (io.error == 0) io.error = errno;
        return -1;
    }
    return st.st_size;
}

sf_count_t PcmWriter::ioSeek(sf_count_t offset, int whence, void* user) {
    FdIo& io = *static_cast<FdIo*>(user);
    const off_t at = lseek(io.fd, offset, whence);
    if (at < 0 && io.error == 0) io.error = errno;
    return at;
}

// End of file gives a short count with no error recorded; only a failed read sets io.error.
sf_count_t PcmWriter::ioRead(void* buffer, sf_count_t count, void* user) {
    FdIo& io = *static_cast<FdIo*>(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::read(io.fd, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && io.error == 0) io.error = errno;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

// Serves raw output and libsndfile alike. write() may take only part of the data: if 1000 of 4096
// bytes go out, the next round sends the other 3096 from offset 1000.
sf_count_t PcmWriter::ioWrite(const void* buffer, sf_count_t count, void* user) {
    FdIo& io = *static_cast<FdIo*>(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(io.fd, static_cast<const char*>(buffer) + done,
                                  static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so EIO stands in for it. An error recorded earlier is
            // kept, being nearer the cause.
            if (io.error == 0) io.error = n < 0 ? errno : EIO;
            break;
        }
        done += n;
    }
    return done;
}

sf_count_t PcmWriter::ioTell(void* user) { return ioSeek(0, SEEK_CUR, user); }

void PcmWriter::checkIo() const {
    if (io_.error != 0) fail(std::strerror(io_.error));
}

// The container is closed first because libsndfile may still write through the descriptor while
// closing. After finish() both are already gone and nothing happens here.
PcmWriter::~PcmWriter() {
    if (file_ != nullptr) sf_close(file_);
    if (fd_ >= 0) close(fd_);
}

void PcmWriter::fail(const std::string& why) const {
    throw RenderError("cannot write '" + shownName_ + "': " + oneLine(why));
}

void PcmWriter::write(const unsigned char* pcm, int frames) {
    const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(channels_);
    if (file_ == nullptr) {
        // The size is in bytes: 576 stereo frames of 16 bits are 1152 samples and 2304 bytes.
        ioWrite(pcm, static_cast<sf_count_t>(samples) * (bits_ / 8), &io_);
        checkIo();
        startWriteBack();
        return;
    }
    sf_count_t written = 0;
    switch (bits_) {
        case 8:
            // libsndfile stores the top byte of a short as an 8-bit sample.
            for (size_t i = 0; i < samples; ++i)
                shorts_[i] = static_cast<short>((static_cast<int>(pcm[i]) - 128) * 256);
            written = sf_writef_short(file_, shorts_.data(), frames);
            break;
        case 16:
            std::memcpy(shorts_.data(), pcm, samples * sizeof(short));
            written = sf_writef_short(file_, shorts_.data(), frames);
            break;
        case 24:
            // libsndfile takes a 24-bit sample in the top three bytes of an int.
            for (size_t i = 0; i < samples; ++i) {
                const unsigned char* p = pcm + 3 * i;
                // The lowest byte comes first in the input: 01 02 03 becomes 0x03020100. The top
                // bit of the third byte lands in the int's sign bit, so FF FF FF becomes -256,
                // which is -1 in 24 bits.
                ints_[i] = static_cast<int>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                            static_cast<uint32_t>(p[2]) << 24);
            }
            written = sf_writef_int(file_, ints_.data(), frames);
            break;
        default:
            std::memcpy(floats_.data(), pcm, samples * sizeof(float));
            written = sf_writef_float(file_, floats_.data(), frames);
            break;
    }
    // Asked before the frame count, so that a full disk is reported in the system's words and not
    // as a general libsndfile failure.
    checkIo();
    if (written != frames) fail(sf_strerror(file_));
    startWriteBack();
}

// The disk writes of what is written so far start now, while the rest is
// still being made, so that the fsync before the file is put in place finds
// little left to wait for. Only a start: nothing here waits for the disk.
void PcmWriter::startWriteBack() const {
#ifdef SYNC_FILE_RANGE_WRITE
    // An offset and length of 0 mean the whole file up to its end. The result is ignored, since
    // the data is written correctly without this head start.
    if (writeBehind_) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void PcmWriter::finish() {
    if (file_ != nullptr) {
        // Closing can still write, for instance to complete the header, so a system error may
        // first show here. file_ is cleared before the checks, because they can throw and the
        // destructor would then close it again.
        const int rc = sf_close(file_);
        file_ = nullptr;
        checkIo();
        // The handle no longer exists, so the text is looked up from the returned number.
        if (rc != 0) fail(sf_error_number(rc));
    }
    if (fd_ >= 0) {
        const int fd = fd_;
        // Cleared before close() for the same reason: even a close that fails must not be repeated
        // on a number that may by then belong to another file.
        fd_ = -1;
        if (close(fd) != 0) fail(std::strerror(errno));
    }
}

}  // namespace sonivex::render
