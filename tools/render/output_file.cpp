#include "tools/render/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "tools/render/render_error.h"

namespace sonivex::render {
namespace {

// The one named temporary file a signal handler may have to remove. A plain
// array because the handler may only call async-signal-safe functions.
char gPendingTemp[PATH_MAX + 1];

extern "C" void removePendingTemp(int sig) {
    if (gPendingTemp[0] != '\0') unlink(gPendingTemp);
    signal(sig, SIG_DFL);
    raise(sig);
}

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Signals stay blocked while the pending name and the file on disk disagree.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kCleanupSignals) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

void installHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = removePendingTemp;
    sigemptyset(&action.sa_mask);
    for (int sig : kCleanupSignals) sigaction(sig, &action, nullptr);
}

void setPending(const std::string& path) { std::memcpy(gPendingTemp, path.c_str(), path.size() + 1); }

std::string hiddenPattern(const std::filesystem::path& dir, const std::filesystem::path& target) {
    std::string hidden(".");
    hidden += target.filename().string();
    hidden += ".sonivex-XXXXXX";
    return (dir / hidden).string();
}

// The folder's own entry on disk too, so that the rename survives a crash.
void syncFolder(const std::filesystem::path& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& target, const std::string& shownName,
                       Temporary temporary)
    : target_(target), shownName_(shownName) {
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    if (hiddenPattern(dir, target).size() > PATH_MAX)
        throw RenderError("cannot write " + quoteName(shownName_) + ": the path is too long");

    installHandlers();
    if (temporary == Temporary::kNamed || !openUnnamed(dir)) openNamed(dir);

    // A file that is replaced keeps its permission bits; a new one gets the
    // usual ones of a new file.
    struct stat existing {};
    mode_t mode;
    if (stat(target_.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd_, mode);
}

bool OutputFile::openUnnamed(const std::filesystem::path& dir) {
#ifdef O_TMPFILE
    fd_ = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    unnamed_ = fd_ >= 0;
    return unnamed_;
#else
    (void)dir;
    return false;
#endif
}

void OutputFile::openNamed(const std::filesystem::path& dir) {
    std::string pattern = hiddenPattern(dir, target_);
    SignalsBlocked blocked;
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) fail(errno);
    setPending(pattern);
    tempPath_ = pattern;
}

OutputFile::~OutputFile() {
    if (committed_) return;
    if (fd_ >= 0) close(fd_);
    if (tempPath_.empty()) return;  // an unnamed file goes with its descriptor
    SignalsBlocked blocked;
    unlink(tempPath_.c_str());
    gPendingTemp[0] = '\0';
}

void OutputFile::fail(int error) const {
    throw RenderError("cannot write " + quoteName(shownName_) + ": " + std::strerror(error));
}

// An unnamed file gets a name only for the moment before the rename: a link
// cannot replace an existing file, a rename can.
void OutputFile::linkUnnamed(const std::filesystem::path& dir) {
    static std::atomic<unsigned> counter{0};
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = hiddenPattern(dir, target_);
        name.resize(name.size() - 6);
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%06x", (static_cast<unsigned>(getpid()) * 7919u + counter++) & 0xFFFFFFu);
        name += suffix;
        SignalsBlocked blocked;
        int rc = linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT) rc = linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);  // no /proc
        if (rc == 0) {
            setPending(name);
            tempPath_ = name;
            return;
        }
        if (errno != EEXIST) fail(errno);
    }
    fail(EEXIST);
}

void OutputFile::commit() {
    if (fsync(fd_) != 0) fail(errno);
    std::filesystem::path dir = target_.parent_path();
    if (dir.empty()) dir = ".";
    if (unnamed_) linkUnnamed(dir);
    {
        SignalsBlocked blocked;
        if (rename(tempPath_.c_str(), target_.c_str()) != 0) fail(errno);
        committed_ = true;
        gPendingTemp[0] = '\0';
    }
    const int rc = close(fd_);
    fd_ = -1;
    syncFolder(dir);
    if (rc != 0) fail(errno);
}

}  // namespace sonivex::render
