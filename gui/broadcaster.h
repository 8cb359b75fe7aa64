// The message mechanism between views and their listeners. Neither side owns
// the other; each keeps the other's address only while both are alive, so a
// listener may outlive its broadcasters and the other way round.
#pragma once

#include <cstdint>
#include <vector>

namespace sonivex {

class Listener;

class Broadcaster {
public:
    Broadcaster() = default;
    Broadcaster(const Broadcaster&) = delete;
    Broadcaster& operator=(const Broadcaster&) = delete;
    // Tells every listener "Bded" with this broadcaster as the parameter, then
    // disappears from their lists.
    virtual ~Broadcaster();

    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    void broadcast(std::int32_t message, void* parameter);

    const std::vector<Listener*>& listeners() const { return listeners_; }

private:
    friend class Listener;

    std::vector<Listener*> listeners_;
};

class Listener {
public:
    Listener() = default;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    // Unregisters from every broadcaster still holding this listener.
    virtual ~Listener();

    virtual void onMessage(std::int32_t message, void* parameter) = 0;

    const std::vector<Broadcaster*>& broadcasters() const { return broadcasters_; }

private:
    friend class Broadcaster;

    std::vector<Broadcaster*> broadcasters_;
};

}  // namespace sonivex
