// A panel's edits as a host's gestures, for either DAW shell: a drag (or a
// press held down) is one gesture, begun once and ended once; a change
// outside one (a preset, the bypass button, a click on a track) is a whole
// gesture of its own. Ids are the DAW parameters' (shell/parameters.h).
#pragma once

#include <cstdint>

#include "shell/parameters.h"

namespace sonivex::daw {

// Where the gestures go: the host's begin, perform and end of an edit.
class EditTarget {
public:
    virtual ~EditTarget() = default;
    virtual void beginEdit(std::uint32_t id) = 0;
    virtual void performEdit(std::uint32_t id, double value) = 0;
    virtual void endEdit(std::uint32_t id) = 0;
};

class EditGestures {
public:
    explicit EditGestures(EditTarget& target) : target_(target) {}

    bool isOpen(std::uint32_t id) const { return id < kIds && open_[id]; }
    // Begins a gesture on id, unless one is open already.
    void begin(std::uint32_t id) {
        if (id >= kIds || open_[id]) return;
        open_[id] = true;
        target_.beginEdit(id);
    }
    // One value: within the gesture open on id; else in one begun here,
    // left open while `hold` (a button held down), ended at once otherwise.
    void change(std::uint32_t id, double value, bool hold = false) {
        if (id >= kIds) return;
        const bool within = open_[id];
        begin(id);
        target_.performEdit(id, value);
        if (!within && !hold) end(id);
    }
    void end(std::uint32_t id) {
        if (id >= kIds || !open_[id]) return;
        open_[id] = false;
        target_.endEdit(id);
    }
    // The pointer went up, or the panel lost it or closed.
    void endAll() {
        for (std::uint32_t id = 0; id < kIds; ++id) end(id);
    }

private:
    static constexpr std::uint32_t kIds = static_cast<std::uint32_t>(shell::kIdCount);
    EditTarget& target_;
    bool open_[shell::kIdCount] = {};
};

}  // namespace sonivex::daw
