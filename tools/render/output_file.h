// An output that appears under its name only once it is complete: written to
// a temporary file in the same folder, renamed over the name at the end, and
// removed on any failure or on SIGINT, SIGTERM or SIGHUP, so that a
// truncated file is never left behind.
#pragma once

#include <filesystem>
#include <string>

namespace sonivex::render {

class OutputFile {
public:
    // target must already be resolved (symbolic links followed); the
    // temporary file goes next to it. Throws RenderError.
    explicit OutputFile(const std::filesystem::path& target, const std::string& shownName);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~OutputFile();

    int fd() const { return fd_; }
    // The descriptor now belongs to someone else (libsndfile closes it).
    void releaseFd() { fd_ = -1; }

    // Closes the descriptor if still owned and renames the temporary file
    // to the target. Throws RenderError.
    void commit();

private:
    std::filesystem::path target_;
    std::string shownName_;
    std::string tempPath_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace sonivex::render
