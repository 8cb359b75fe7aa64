// The file the renderer reads: opened with libsndfile, with the reasons it
// cannot be read put plainly, and what its header claims beside what it holds.
#pragma once

#include <sndfile.h>

#include <optional>
#include <string>

namespace sonivex::render {

class InputFile {
public:
    // Throws RenderError when the file cannot be read as audio.
    explicit InputFile(const std::string& name);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    SNDFILE* get() const { return file_; }
    const SF_INFO& info() const { return info_; }

private:
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
};

// The frames a RIFF WAV file's data chunk says it holds, from its own
// header: libsndfile quietly shortens a data chunk that runs past the end of
// the file to what is there, so a file cut short looks whole. Nothing when
// the file is no RIFF WAV, or its writer left the length open (0 or
// 0xFFFFFFFF, as streaming writers do).
std::optional<long long> declaredWavFrames(const std::string& name);

}  // namespace sonivex::render
