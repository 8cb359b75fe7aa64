#include "gui/broadcaster.h"

#include <algorithm>

#include "gui/geometry.h"

namespace sonivex {

namespace {

template <typename T>
void eraseAll(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

Broadcaster::~Broadcaster() {
    broadcast(kDestroyedMessage, this);
    for (Listener* listener : listeners_) eraseAll(listener->broadcasters_, this);
    listeners_.clear();
}

void Broadcaster::addListener(Listener* listener) {
    if (listener == nullptr) return;
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
    listeners_.push_back(listener);
    listener->broadcasters_.push_back(this);
}

void Broadcaster::removeListener(Listener* listener) {
    if (listener == nullptr) return;
    eraseAll(listeners_, listener);
    eraseAll(listener->broadcasters_, static_cast<Broadcaster*>(this));
}

void Broadcaster::broadcast(std::int32_t message, void* parameter) {
    // Indexed so that a listener removing itself during the call cannot leave
    // an invalid iterator behind.
    for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->onMessage(message, parameter);
}

Listener::~Listener() {
    // removeListener edits broadcasters_, so always take the last one.
    while (!broadcasters_.empty()) broadcasters_.back()->removeListener(this);
}

}  // namespace sonivex
