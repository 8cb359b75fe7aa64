// A ring of floats that hands each value back exactly `length` steps later.
#pragma once

namespace sonivex {

class DelayLine {
public:
    DelayLine() = default;
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;
    ~DelayLine() { delete[] start_; }

    // Storage is not cleared; clear() must follow before use.
    void allocate(int length) {
        delete[] start_;
        start_ = new float[length];
        length_ = length;
        position_ = start_;
        last_ = start_ + length - 1;
    }

    void clear() {
        for (int i = 0; i < length_; ++i) start_[i] = 0.0f;
    }

    float step(float x) {
        const float out = *position_;
        *position_ = x;
        // Runs backwards through the storage, wrapping from the start to the end.
        position_ = position_ == start_ ? last_ : position_ - 1;
        return out;
    }

    int length() const { return length_; }

private:
    float* position_ = nullptr;
    float* start_ = nullptr;
    float* last_ = nullptr;
    int length_ = 0;
};

}  // namespace sonivex
