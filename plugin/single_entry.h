// One call at a time through a module's block path. The player's contract
// is one audio thread, but a host that breaks it must not have two blocks
// run through the same stages at once: the second comes back as it went in,
// at once. One atomic flag: no lock, no wait, no allocation, so it is fit
// for the audio path. Portable, so that the same guard is also checked by a
// native race detector.
#pragma once

#include <atomic>

namespace sonivex {

class SingleEntry {
public:
    // Held for the scope when it was free; otherwise `entered()` is false and
    // nothing is held. Acquire and release order the stages' state between
    // one holder and the next.
    class Scope {
    public:
        explicit Scope(SingleEntry& entry) noexcept
            : entry_(entry), entered_(!entry.busy_.test_and_set(std::memory_order_acquire)) {}
        ~Scope() {
            if (entered_) entry_.busy_.clear(std::memory_order_release);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        bool entered() const noexcept { return entered_; }

    private:
        SingleEntry& entry_;
        bool entered_;
    };

private:
    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
};

}  // namespace sonivex
