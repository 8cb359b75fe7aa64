// A ring of floats that hands each value back exactly `length` steps later.
#pragma once

namespace sonivex {

class DelayLine {
public:
    // The moving part on its own, so a stage can keep it in registers for a
    // chunk instead of reloading it after every store the compiler can't see
    // through.
    struct Cursor {
        float* position = nullptr;
        float* start = nullptr;
        float* last = nullptr;

        float step(float x) {
            const float out = *position;
            *position = x;
            // Runs backwards through the storage, wrapping from the start to the end.
            position = position == start ? last : position - 1;
            return out;
        }
    };

    DelayLine() = default;
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;
    ~DelayLine() { delete[] cursor.start; }

    // Storage is not cleared; clear() must follow before use.
    void allocate(int length) {
        delete[] cursor.start;
        cursor.start = new float[length];
        length_ = length;
        cursor.position = cursor.start;
        cursor.last = cursor.start + length - 1;
    }

    void clear() {
        for (int i = 0; i < length_; ++i) cursor.start[i] = 0.0f;
    }

    float step(float x) { return cursor.step(x); }

    int length() const { return length_; }

    Cursor cursor;

private:
    int length_ = 0;
};

}  // namespace sonivex
