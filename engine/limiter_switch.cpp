#include "engine/limiter_switch.h"

#include <cmath>

namespace sonivex {

void LimiterSwitch::prepare(int rate, int channels, float ceiling) {
    channels_ = channels;
    limiter_.prepare(rate, channels, ceiling);
    dipLength_ = static_cast<int>(std::lround(kDipSeconds * rate));
    start(false);
}

void LimiterSwitch::start(bool on) {
    limiting_ = wanted_ = on;
    dip_ = dipLength_;
    limiter_.reset();
}

bool LimiterSwitch::follow(bool on) {
    wanted_ = on;
    if (dip_ != 0 || on == limiting_) return false;
    limiting_ = on;
    limiter_.reset();
    return true;
}

void LimiterSwitch::process(float* out, const float* in, int frames) {
    const int ch = channels_;
    for (int f = 0; f < frames; ++f) {
        if (wanted_ != limiting_) {
            if (dip_ > 0) --dip_;
        } else if (dip_ < dipLength_) {
            ++dip_;
        }
        const int i = f * ch;
        if (dip_ >= dipLength_) {
            for (int c = 0; c < ch; ++c) out[i + c] = in[i + c];
        } else {
            const float g = static_cast<float>(dip_) / static_cast<float>(dipLength_);
            for (int c = 0; c < ch; ++c) out[i + c] = g * in[i + c];
        }
    }
}

}  // namespace sonivex
