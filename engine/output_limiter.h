// A look-ahead true-peak limiter for the final output ("keep it clean"):
// the waveform comes out at or below the ceiling between the samples too, as
// a four-times oversampling meter (ITU-R BS.1770) sees it, so that a DAC or
// an encoder downstream does not clip; a stream whose waveform stays at or
// below it comes out bit for bit, only delayed.
//
// The gain a frame needs (ceiling over the highest point of its channels'
// waveform from it to the next frame, or 1) is held as
// a running minimum over the look-ahead, so that it arrives before the peak
// does; held for kHoldSeconds after the last frame that needed it (to within
// a tenth of a decibel), so that it does not follow single cycles of a bass
// line down to 25 Hz (a gain that moves within a cycle is distortion);
// released with kReleaseSeconds as its time constant, quick enough that a
// single loud hit does not duck what follows it for long; and
// averaged over the look-ahead, which turns each drop into a straight ramp
// that reaches its value exactly on the frame that needed it. All channels
// take the same gain, so the image stays where it was: a stereo pair's, and
// a surround mix's between its front, centre and rear channels.
#pragma once

#include <cstdint>
#include <memory>

namespace sonivex {

class OutputLimiter {
public:
    static constexpr double kLookaheadSeconds = 0.002;
    static constexpr double kHoldSeconds = 0.020;
    static constexpr double kReleaseSeconds = 0.120;
    // The highest look-ahead (in frames of delay) any supported rate needs.
    static constexpr int kMaxDelayFrames = 384;
    // Taps of each phase of the oversampling interpolator.
    static constexpr int kTaps = 12;
    // The look-ahead must hold the interpolator and a ramp.
    static constexpr int kMinDelayFrames = kTaps + 4;

    OutputLimiter();
    ~OutputLimiter();
    OutputLimiter(const OutputLimiter&) = delete;
    OutputLimiter& operator=(const OutputLimiter&) = delete;

    static constexpr int kMaxChannels = 8;

    // Sizes the limiter for rate (at most 192000) and 1 to kMaxChannels
    // channels, and starts from silence. Allocates.
    void prepare(int rate, int channels, float ceiling);
    // Starts from silence again, without allocating.
    void reset();

    // Frames each sample is delayed by, here and at any rate.
    int delayFrames() const { return delay_; }
    static int delayFramesAt(int rate);
    float ceiling() const { return ceiling_; }

    // Interleaved frames in, the same number out, delayed by delayFrames().
    // in and out may be the same buffer. Returns how many frames had their
    // gain lowered.
    int process(const float* in, float* out, int frames);

private:
    template <int Fixed>
    void step(const float* x, float* y);

    int channels_ = 2;
    int delay_ = 1;   // frames of look-ahead
    int window_ = 2;  // frames the lowest wanted gain is looked for over: the delay plus one
    int ramp_ = 1;    // frames the gain is averaged over
    float ceiling_ = 1.0f;
    double ceilingD_ = 1.0;
    double releaseWeight_ = 0;
    double releaseFloor_ = 0;
    int holdFrames_ = 0;

    // The last delay_ frames of audio, and the last kTaps for the
    // interpolator (twice over, per channel).
    std::unique_ptr<float[]> audio_;
    std::unique_ptr<float[]> history_;
    int newest_ = 0;
    // Sliding minimum of the wanted gain: a deque of candidates whose gains
    // rise from front to back, each with the frame that wanted it.
    struct Candidate {
        double want;
        std::int64_t frame;
    };
    std::unique_ptr<Candidate[]> candidate_;
    int front_ = 0, count_ = 0;
    // The released gains of the last ramp_ frames, in fixed point so that
    // their running sum never drifts, and the sum.
    std::unique_ptr<std::int64_t[]> released_;
    std::int64_t sum_ = 0, full_ = 0;
    double inverseFull_ = 1.0;
    double gain_ = 1.0;  // the held and released gain
    int hold_ = 0;
    std::int64_t frame_ = 0;
    int cursor_ = 0;  // into audio_
    int slot_ = 0;    // into released_
};

}  // namespace sonivex
