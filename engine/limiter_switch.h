// The live engine's output limiter and its switch. The limiter adds its
// look-ahead to the latency, so it goes in or out only at the bottom of a
// short fade out and in again, where the jump in the delay cannot be heard.
#pragma once

#include "engine/output_limiter.h"

namespace sonivex {

class LimiterSwitch {
public:
    // The fade out, and the fade in again, around the switch.
    static constexpr double kDipSeconds = 0.005;

    // Allocates nothing; starts with the limiter out.
    void prepare(int rate, int channels, float ceiling);
    int lookaheadFrames() const { return limiter_.delayFrames(); }

    // The state a stream starts in, which is no switch; the limiter starts
    // from silence.
    void start(bool on);
    // At the start of a piece: heads for the limiter in (true) or out, and
    // puts it in or takes it out if the fade has reached its bottom. True
    // when it did.
    bool follow(bool on);
    bool limiting() const { return limiting_; }

    // Interleaved frames, in place: through the limiter while it is in.
    void limit(float* audio, int frames) {
        if (limiting_) limiter_.process(audio, audio, frames);
    }
    // Interleaved frames: the fade around a switch (in may be out).
    void process(float* out, const float* in, int frames);

private:
    OutputLimiter limiter_;
    int channels_ = 2;
    bool limiting_ = false, wanted_ = false;
    int dip_ = 1, dipLength_ = 1;  // dip_ == dipLength_: full level
};

}  // namespace sonivex
