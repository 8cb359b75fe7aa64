// The live engine's output limiter and its switch. The limiter adds its
// look-ahead to the latency; going in, the output first slides later by
// that much (read from its recent past at a delay that moves along a raised
// cosine, as a tape slows for a moment), then fades from the audio, now as
// late as the limiter's, to the limiter's output; going out, the same way
// back. Neither step takes the level down, so a switch is never heard as a
// gap; the slide bends the pitch by at most 11 % for its 30 ms.
#pragma once

#include <memory>

#include "engine/output_limiter.h"

namespace sonivex {

class LimiterSwitch {
public:
    static constexpr double kSlideSeconds = 0.030;
    static constexpr double kFadeSeconds = 0.010;

    // Allocates; starts with the limiter out.
    void prepare(int rate, int channels, float ceiling);
    int lookaheadFrames() const { return limiter_.delayFrames(); }

    // The state a stream starts in, which is no switch; the limiter starts
    // from silence.
    void start(bool on);
    // At the start of a piece: heads for the limiter in (true) or out. True
    // when the limiter starts or stops running on the audio with it: then
    // the audio it gets must be unclamped (it is from the next piece on) or
    // clamped again.
    bool follow(bool on);
    // Whether the limiter runs on the audio: while it is in or on its way.
    bool running() const { return running_; }
    // The limiter fully in.
    bool limiting() const { return position_ == pathLength_; }
    // Frames the output is later than the audio given it, now.
    int delayNow() const { return static_cast<int>(delayAt(position_) + 0.5); }

    // Interleaved frames: the audio in (unclamped while running()), what
    // to play out, and for each frame how many frames later than the audio
    // it is (for the dry signal to follow; a whole number at either end).
    void process(const float* in, float* out, float* delays, int frames);

private:
    double delayAt(int position) const;

    OutputLimiter limiter_;
    int channels_ = 2;
    int lookahead_ = 1;
    // 0 is out; slideLength_ is as late as the limiter; pathLength_ is in.
    int slideLength_ = 1, fadeLength_ = 1, pathLength_ = 2;
    int position_ = 0, target_ = 0;
    bool running_ = false;
    // The audio's recent past, for the slide, and the limiter's output.
    std::unique_ptr<float[]> past_;
    int pastFrames_ = 0, pastWrite_ = 0;
    std::unique_ptr<float[]> limited_;
};

}  // namespace sonivex
