// The input's recent past, for the dry side of the bypass switch: stored a
// piece at a time as it arrives, read back any number of frames late.
#pragma once

#include <cstddef>
#include <memory>

namespace sonivex {

class DryDelay {
public:
    // Room for `frames` frames of `channels` channels, silent. Allocates.
    void prepare(int frames, int channels) {
        frames_ = frames;
        channels_ = channels;
        ring_.reset(new float[static_cast<size_t>(frames) * channels]);
        clear();
    }
    void clear() {
        for (int i = 0; i < frames_ * channels_; ++i) ring_[i] = 0.0f;
        write_ = 0;
    }

    // Stores frames offset..offset + frames of the planar input and copies
    // them, interleaved, to `interleaved`. Reads every input sample before
    // the caller writes any output: hosts may hand one buffer for both.
    void write(const float* const* in, int offset, int frames, float* interleaved) {
        for (int f = 0; f < frames; ++f) {
            float* slot = ring_.get() + static_cast<size_t>(write_) * channels_;
            for (int c = 0; c < channels_; ++c) interleaved[f * channels_ + c] = slot[c] = in[c][offset + f];
            if (++write_ == frames_) write_ = 0;
        }
    }

    // The frame stored `back` frames before the next one (1: the newest).
    const float* frameBack(int back) const {
        int slot = write_ - back;
        while (slot < 0) slot += frames_;
        return ring_.get() + static_cast<size_t>(slot) * channels_;
    }

    // The last `frames` frames stored, each as it was `delay` frames
    // earlier, interleaved into out.
    void readDelayed(int delay, int frames, float* out) const {
        for (int f = 0; f < frames; ++f) {
            const float* frame = frameBack(frames - f + delay);
            for (int c = 0; c < channels_; ++c) out[f * channels_ + c] = frame[c];
        }
    }

private:
    std::unique_ptr<float[]> ring_;
    int frames_ = 0, channels_ = 0, write_ = 0;
};

}  // namespace sonivex
