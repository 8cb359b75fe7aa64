#include "tools/render/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "tools/render/render_error.h"

namespace sonivex::render {
namespace {

// The one temporary file a signal handler may have to remove. A plain array
// because the handler may only call async-signal-safe functions.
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

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& target, const std::string& shownName)
    : target_(target), shownName_(shownName) {
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::string hidden(".");
    hidden += target.filename().string();
    hidden += ".sonivex-XXXXXX";
    std::string pattern = (dir / hidden).string();
    if (pattern.size() > PATH_MAX)
        throw RenderError("cannot write " + quoteName(shownName_) + ": the path is too long");

    installHandlers();
    {
        SignalsBlocked blocked;
        fd_ = mkstemp(pattern.data());
        if (fd_ < 0)
            throw RenderError("cannot write " + quoteName(shownName_) + ": " +
                              std::strerror(errno));
        std::memcpy(gPendingTemp, pattern.c_str(), pattern.size() + 1);
    }
    tempPath_ = pattern;

    // mkstemp makes the file private; the result should get the usual
    // permissions of a new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
}

OutputFile::~OutputFile() {
    if (committed_) return;
    if (fd_ >= 0) close(fd_);
    SignalsBlocked blocked;
    unlink(tempPath_.c_str());
    gPendingTemp[0] = '\0';
}

void OutputFile::commit() {
    if (fd_ >= 0) {
        const int rc = close(fd_);
        fd_ = -1;
        if (rc != 0)
            throw RenderError("cannot write " + quoteName(shownName_) + ": " +
                              std::strerror(errno));
    }
    SignalsBlocked blocked;
    if (rename(tempPath_.c_str(), target_.c_str()) != 0)
        throw RenderError("cannot write " + quoteName(shownName_) + ": " + std::strerror(errno));
    committed_ = true;
    gPendingTemp[0] = '\0';
}

}  // namespace sonivex::render
