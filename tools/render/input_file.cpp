#include "tools/render/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/render/render_error.h"

namespace sonivex::render {
namespace {

namespace fs = std::filesystem;

// libsndfile's MPEG decoder tells stderr about every header it cannot make
// sense of; trying a file of noise must stay a one-line failure.
class DecoderNotesSilenced {
public:
    DecoderNotesSilenced() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~DecoderNotesSilenced() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    DecoderNotesSilenced(const DecoderNotesSilenced&) = delete;
    DecoderNotesSilenced& operator=(const DecoderNotesSilenced&) = delete;

private:
    int saved_ = -1;
};

// A system error (permissions, say) is libsndfile's to tell; anything else
// means the bytes are not audio it can read. Its own texts for that case can
// mislead: bytes that look like the start of an MPEG stream fail as "not a
// regular file (possibly a pipe?)".
std::string whyNot() {
    const int error = sf_error(nullptr);
    const std::string text = oneLine(sf_strerror(nullptr));
    if (error == SF_ERR_SYSTEM) return text;
    const std::string what = "it is not an audio file that can be read";
    if (error == SF_ERR_UNRECOGNISED_FORMAT || error == SF_ERR_MALFORMED_FILE ||
        error == SF_ERR_UNSUPPORTED_ENCODING)
        return what + " (" + text + ")";
    return what;
}

uint32_t little32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

InputFile::InputFile(const std::string& name) {
    std::error_code ec;
    if (fs::is_directory(name, ec))
        throw RenderError("cannot read " + quoteName(name) + ": it is a folder");
    // libsndfile words a missing file as a "System error"; say it plainly.
    if (!fs::exists(name, ec))
        throw RenderError("cannot read " + quoteName(name) + ": " +
                          (ec ? ec.message() : "no such file"));
    {
        const DecoderNotesSilenced quiet;
        file_ = sf_open(name.c_str(), SFM_READ, &info_);
    }
    if (file_ == nullptr) throw RenderError("cannot read " + quoteName(name) + ": " + whyNot());
}

InputFile::~InputFile() { sf_close(file_); }

std::optional<long long> declaredWavFrames(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    std::optional<long long> frames;
    unsigned char head[12];
    unsigned blockAlign = 0;
    if (std::fread(head, 1, sizeof head, f) == sizeof head &&
        std::string(reinterpret_cast<char*>(head), 4) == "RIFF" &&
        std::string(reinterpret_cast<char*>(head) + 8, 4) == "WAVE") {
        // Chunks up to the data chunk, each padded to an even length.
        unsigned char chunk[8];
        while (std::fread(chunk, 1, sizeof chunk, f) == sizeof chunk) {
            const std::string id(reinterpret_cast<char*>(chunk), 4);
            const uint32_t size = little32(chunk + 4);
            if (id == "data") {
                if (blockAlign > 0 && size != 0 && size != 0xFFFFFFFFu) frames = size / blockAlign;
                break;
            }
            long skip = static_cast<long>(size) + (size & 1);
            if (id == "fmt " && size >= 16) {
                unsigned char fmt[16];
                if (std::fread(fmt, 1, sizeof fmt, f) != sizeof fmt) break;
                blockAlign = static_cast<unsigned>(fmt[12]) | static_cast<unsigned>(fmt[13]) << 8;
                skip -= 16;
            }
            if (std::fseek(f, skip, SEEK_CUR) != 0) break;
        }
    }
    std::fclose(f);
    return frames;
}

}  // namespace sonivex::render
