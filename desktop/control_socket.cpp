/*
 * Carries one request per connection over a Unix socket, with both the asking and the answering
 * side here. The client sends a line and reads until the server closes, and the first line of the
 * reply tells acceptance from refusal. The server runs from loop callbacks: open() takes the lock
 * and listens, acceptOne() gives each connection a slot, and readFrom() gathers the line, calls
 * onRequest, answers and drops the slot. The lock must be held before the socket path is touched
 * and released only after the socket is gone.
 */
#include "desktop/control_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace sonivex::desktop {
namespace {

// The limit for the whole reply, not for each read.
constexpr int kClientWaitMs = 3000;

std::string socketPathIn(const std::string& folder) { return folder + "/control"; }

// False when the path and its terminating zero do not fit sun_path. On Linux that is 108 bytes, so
// 107 characters is the longest path.
bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The folder must be ours and closed to everybody else; a folder someone
// else made (or a link to one) is not used.
bool safeFolder(const std::string& folder, std::string& error) {
    // An existing entry is no error yet; the checks below decide whether it can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat does not follow links, so a link fails the directory test even if it points to a good
    // folder. Any group or other permission bit refuses it: 0750 & 0077 leaves 0050.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 0077) != 0) {
        error = folder + " is not a folder of this user's alone";
        return false;
    }
    return true;
}

// Uses the monotonic clock, so setting the system time cannot stretch or cut a deadline.
long millisecondsNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

void onListen(void* data, int, uint32_t) { static_cast<ControlServer*>(data)->acceptOne(); }

}  // namespace

std::string runtimeFolder() {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    // Unset, empty and relative values all count as no runtime folder.
    if (run == nullptr || run[0] != '/') return std::string();
    return std::string(run) + "/sonivex";
}

int sendRequest(const Request& request, std::string& reply) {
    reply.clear();
    const std::string folder = runtimeFolder();
    if (folder.empty()) return -1;
    sockaddr_un address;
    if (!fillAddress(socketPathIn(folder), address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string line = formatRequest(request) + "\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process.
    bool ok = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    const long deadline = millisecondsNow() + kClientWaitMs;
    char buffer[1024];
    while (ok) {
        pollfd p{fd, POLLIN, 0};
        const long left = deadline - millisecondsNow();
        // The time left shrinks with each pass, so a server that sends in small pieces cannot
        // extend the wait.
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            ok = false;
            break;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Tested before appending, so the reply never grows past kReplyMax.
        if (reply.size() + static_cast<std::size_t>(n) > kReplyMax) {
            ok = false;
            break;
        }
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok || reply.empty()) return -1;
    // Only plain text goes to the terminal.
    for (char& c : reply)
        if ((c < 0x20 || c > 0x7e) && c != '\n') c = '?';
    if (reply.compare(0, 3, "ok\n") == 0) {
        reply.erase(0, 3);
        return 0;
    }
    // Drops the first line and keeps the reason: in "refused\nnot available\n" the newline is at 7
    // and the text starts at 8.
    if (reply.compare(0, 7, "refused") == 0) {
        const std::size_t nl = reply.find('\n');
        reply = nl == std::string::npos ? std::string() : reply.substr(nl + 1);
        return 1;
    }
    return -1;
}

ControlServer::~ControlServer() { close(); }

bool ControlServer::open(pw_loop* loop, std::string& error) {
    loop_ = loop;
    const std::string folder = runtimeFolder();
    if (folder.empty()) {
        error = "XDG_RUNTIME_DIR is not set: there is no session to serve";
        return false;
    }
    if (!safeFolder(folder, error)) return false;
    // O_CLOEXEC matters for the lock: a program started from this one would otherwise inherit the
    // descriptor and keep the lock held after we exit.
    lockFd_ = ::open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        error = "cannot open the instance lock in " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        error = "another Sonivex runs in this session";
        // listenFd_ is still -1 here, so close() does not unlink the socket, which belongs to the
        // instance holding the lock.
        close();
        return false;
    }
    // Holding the lock, any socket left here is a dead instance's.
    socketPath_ = socketPathIn(folder);
    ::unlink(socketPath_.c_str());
    sockaddr_un address;
    if (!fillAddress(socketPath_, address)) {
        error = "the runtime folder's path is too long for a socket";
        close();
        return false;
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // bind() creates the socket file, so the mask keeps others out even before the chmod below.
    // The mask belongs to the whole process and is put back straight after.
    const mode_t before = ::umask(0077);
    const bool bound = listenFd_ >= 0 &&
                       ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(before);
    if (!bound || ::chmod(socketPath_.c_str(), 0600) != 0 || ::listen(listenFd_, kMaxClients) != 0) {
        error = "cannot open the control socket " + socketPath_ + ": " + std::strerror(errno);
        close();
        return false;
    }
    // The false leaves closing the descriptor to this class. The loop keeps `this`, so the object
    // must stay in place until close().
    listenSource_ = pw_loop_add_io(loop_, listenFd_, SPA_IO_IN, false, onListen, this);
    return true;
}

void ControlServer::acceptOne() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies the peer's user, so the client has no say in it.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        return;
    }
    // A client that connects and never writes holds a slot only until all
    // are taken.
    int slot = 0;
    // Takes the first free slot, or else the one with the lowest serial: with serials 5 to 12 in
    // use, 5 gives way.
    for (int i = 0; i < kMaxClients; ++i) {
        if (clients_[i].fd < 0) {
            slot = i;
            break;
        }
        if (clients_[i].serial < clients_[slot].serial) slot = i;
    }
    if (clients_[slot].fd >= 0) drop(slot);
    Client& c = clients_[slot];
    c.owner = this;
    c.slot = slot;
    c.fd = fd;
    c.serial = ++accepted_;
    c.received.clear();
    // The callback gets the address of an array element, which stays valid as slots are reused.
    // Hang-ups and errors also go to readFrom(), where recv() reports them.
    c.source = pw_loop_add_io(
        loop_, fd, SPA_IO_IN | SPA_IO_HUP | SPA_IO_ERR, false,
        [](void* data, int, uint32_t) {
            auto* client = static_cast<Client*>(data);
            client->owner->readFrom(client->slot);
        },
        &c);
}

void ControlServer::readFrom(int slot) {
    Client& c = clients_[slot];
    char buffer[kRequestMax];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        drop(slot);
        return;
    }
    c.received.append(buffer, static_cast<std::size_t>(n));
    const std::size_t newline = c.received.find('\n');
    // Waits for more until a newline or kRequestMax bytes have come. At most 255 bytes are held
    // before a read of up to 256, so `received` never exceeds 511.
    if (newline == std::string::npos && c.received.size() < kRequestMax) return;

    std::string reply, error;
    Request request;
    bool accepted = false;
    // The newline must be the last byte: "quit\nquit\n" is refused whole, not run once.
    if (newline != std::string::npos && newline + 1 == c.received.size() &&
        parseRequestLine(std::string_view(c.received).substr(0, newline), request, error)) {
        accepted = onRequest && onRequest(request, reply);
        if (!accepted && reply.empty()) reply = "not available\n";
    } else {
        reply = (error.empty() ? std::string("not a request") : error) + "\n";
    }
    // Leaves room for the status line. With "refused\n" the message is at most 8176 + 8 = 8184
    // bytes, within the client's limit of 8192.
    if (reply.size() > kReplyMax - 16) reply.resize(kReplyMax - 16);
    const std::string message = (accepted ? "ok\n" : "refused\n") + reply;
    // The reply fits the socket's buffer many times over: one send, never waiting.
    ::send(c.fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // Closing the connection is what tells the client that the reply is complete.
    drop(slot);
}

void ControlServer::drop(int slot) {
    Client& c = clients_[slot];
    // The source goes before the descriptor is closed, so the loop never watches a number that may
    // already belong to something else.
    if (c.source != nullptr) pw_loop_destroy_source(loop_, c.source);
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
    c.source = nullptr;
    c.received.clear();
}

// Can be called at any stage of open() and more than once, since each handle is reset after
// release. The loop must still exist while any source is registered.
void ControlServer::close() {
    for (int i = 0; i < kMaxClients; ++i)
        if (clients_[i].fd >= 0) drop(i);
    if (listenSource_ != nullptr) pw_loop_destroy_source(loop_, listenSource_);
    listenSource_ = nullptr;
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
    }
    listenFd_ = -1;
    // Released last: if another instance could take the lock earlier, the unlink above might
    // remove its new socket.
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
}

}  // namespace sonivex::desktop
