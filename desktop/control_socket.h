// The running program's door: a Unix socket in a folder of the user's own
// under $XDG_RUNTIME_DIR (folder 0700, socket 0600, and the peer's user
// checked on every connection), and the lock that keeps one instance per
// session. The lock is a file lock, so a killed instance never leaves a
// stale one behind.
#pragma once

#include <pipewire/pipewire.h>

#include <functional>
#include <string>

#include "desktop/control_protocol.h"

namespace sonivex::desktop {

// $XDG_RUNTIME_DIR/sonivex, or empty when there is no runtime folder.
std::string runtimeFolder();

// The client side. Returns 0 with the reply, 1 when the program refused the
// request (the reply says why), and -1 when no instance answers.
int sendRequest(const Request& request, std::string& reply);

class ControlServer {
public:
    ControlServer() = default;
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Takes the session's instance lock and opens the socket on `loop`.
    // False with `error` when another instance holds the lock or the folder
    // is not safe to use.
    bool open(pw_loop* loop, std::string& error);
    void close();

    // Answers one valid request; returns false to send the reply as a refusal.
    std::function<bool(const Request&, std::string& reply)> onRequest;

    // For the C callbacks.
    void acceptOne();
    void readFrom(int slot);

private:
    static constexpr int kMaxClients = 8;
    struct Client {
        ControlServer* owner = nullptr;
        int slot = 0;
        int fd = -1;
        spa_source* source = nullptr;
        unsigned long serial = 0;  // the oldest gives way when all are taken
        std::string received;
    };
    void drop(int slot);

    pw_loop* loop_ = nullptr;
    int lockFd_ = -1;
    int listenFd_ = -1;
    spa_source* listenSource_ = nullptr;
    std::string socketPath_;
    Client clients_[kMaxClients];
    unsigned long accepted_ = 0;
};

}  // namespace sonivex::desktop
