// The input's recent past, for the dry side of the bypass switch: stored a
// piece at a time as it arrives, read back any number of frames late.
#pragma once

#include <cstddef>
#include <memory>

namespace sonivex {

// A point between two frames b (t = 0) and e (t = 1), from them and their
// neighbours a (before b) and h (after e): the Catmull-Rom curve, smooth
// through every frame and exact on them.
inline float between(float a, float b, float e, float h, float t) {
    return b + 0.5f * t * (e - a + t * (2 * a - 5 * b + 4 * e - h + t * (3 * (b - e) + h - a)));
}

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

    // The same, without the copy.
    void store(const float* const* in, int offset, int frames) {
        for (int f = 0; f < frames; ++f) {
            float* slot = ring_.get() + static_cast<size_t>(write_) * channels_;
            for (int c = 0; c < channels_; ++c) slot[c] = in[c][offset + f];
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

    // The same, each frame `base` plus its own `extra` frames late (extra
    // may fall between frames: then read between them, as the limiter's
    // switch reads its audio; a whole number reads the frame as it is).
    void readVarying(int base, const float* extra, int frames, float* out) const {
        for (int f = 0; f < frames; ++f) {
            const float d = extra[f];
            const int whole = static_cast<int>(d);
            const float t = d - static_cast<float>(whole);
            const int back = frames - f + base + whole;
            float* o = out + f * channels_;
            const float* x1 = frameBack(back);
            if (t == 0.0f) {
                for (int c = 0; c < channels_; ++c) o[c] = x1[c];
                continue;
            }
            const float* x0 = frameBack(back - 1);
            const float* x2 = frameBack(back + 1);
            const float* x3 = frameBack(back + 2);
            for (int c = 0; c < channels_; ++c) o[c] = between(x0[c], x1[c], x2[c], x3[c], t);
        }
    }

private:
    std::unique_ptr<float[]> ring_;
    int frames_ = 0, channels_ = 0, write_ = 0;
};

}  // namespace sonivex
