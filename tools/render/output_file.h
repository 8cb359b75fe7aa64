// An output that appears under its name only once it is complete and on
// disk. On Linux it is written into an unnamed file in the target's folder
// (O_TMPFILE), which nothing can leave behind, whatever ends the process;
// only when it is done is it linked in and renamed over the name. Where the
// file system has no unnamed files, a hidden temporary file next to the
// target takes its place, removed on any failure and on SIGINT, SIGTERM or
// SIGHUP. Either way the data is flushed to disk (fsync) before the rename,
// and a target that existed keeps its permission bits.
#pragma once

#include <filesystem>
#include <string>

namespace sonivex::render {

class OutputFile {
public:
    enum class Temporary {
        kUnnamedWherePossible,  // O_TMPFILE, with the named file as the fallback
        kNamed,                 // the fallback alone
    };

    // target must already be resolved (symbolic links followed) and, if it
    // exists, be a regular file; the temporary file goes next to it. Throws
    // RenderError.
    OutputFile(const std::filesystem::path& target, const std::string& shownName,
               Temporary temporary = Temporary::kUnnamedWherePossible);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Drops the temporary file unless commit() succeeded.
    ~OutputFile();

    // Stays open and owned here until commit(); writers take a dup() of it.
    int fd() const { return fd_; }
    bool unnamed() const { return unnamed_; }

    // Flushes the data to disk, puts the file in place under the target's
    // name and closes the descriptor. Throws RenderError.
    void commit();

private:
    [[noreturn]] void fail(int error) const;
    bool openUnnamed(const std::filesystem::path& dir);
    void openNamed(const std::filesystem::path& dir);
    void linkUnnamed(const std::filesystem::path& dir);

    std::filesystem::path target_;
    std::string shownName_;
    std::string tempPath_;  // the named file, once there is one
    int fd_ = -1;
    bool unnamed_ = false;
    bool committed_ = false;
};

}  // namespace sonivex::render
