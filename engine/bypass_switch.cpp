#include "engine/bypass_switch.h"

#include <algorithm>
#include <cmath>

#include "engine/constants.h"
#include "engine/engine.h"
#include "engine/exciter_stage.h"

namespace sonivex {

namespace {

// The fade of what the effect has beyond the copy: what is in phase with
// the copy adds like a straight fade, what the copy lacks (the shaper's and
// the exciter's harmonics) adds by power. The gain, g the share still to
// come, splits the difference, so that neither falls by more than 1.5 dB
// nor rises by more: the straight fade's gains over the fourth root of
// their power sum.
double compromise(double g) {
    return 1.0 / std::sqrt(std::sqrt((1 - g) * (1 - g) + g * g));
}

double raised(int p, int length) { return raisedCosine(static_cast<double>(p) / length); }

}  // namespace

void BypassSwitch::prepare(int rate, int channels) {
    channels_ = channels;
    fadeLength_ = static_cast<int>(std::lround(kFadeSeconds * rate));
    unwindLength_ = static_cast<int>(std::lround(kUnwindSeconds * rate));
    pathLength_ = 2 * fadeLength_ + unwindLength_;
    warmFrames_ = static_cast<int>(std::lround(kWarmSeconds * rate));
    twin_.prepare(rate, channels);
    full_.prepare(rate, channels);
    start(false);
}

void BypassSwitch::start(bool bypassed) {
    bypassed_ = bypassed;
    residue_ = bypassed ? 0 : fadeLength_;
    phase_ = bypassed ? 0 : unwindLength_;
    copyShare_ = bypassed ? 0 : fadeLength_;
    twinRunning_ = false;
}

bool BypassSwitch::switching() const {
    return bypassed_ ? (residue_ != 0 || phase_ != 0 || copyShare_ != 0)
                     : (residue_ != fadeLength_ || phase_ != unwindLength_ || copyShare_ != fadeLength_);
}

void BypassSwitch::follow(bool bypassed, Engine& engine, const DryDelay& dry, int delay) {
    bypassed_ = bypassed;
    if (twinRunning_ || !switching()) return;
    // Run over the dry signal's past, up to the frame the next one follows,
    // each frame with the gain the bass stage gave the effect's.
    const BassStage& bass = engine.bass();
    const std::int64_t next = bass.framesDone() - ExciterStage::kWindowLength - (delay - kPipelineLatencyFrames);
    twin_.start(engine, phase_ == unwindLength_ ? 1.0 : 0.0);
    full_.start(engine, 1.0);
    twin_.setShare(std::max(raised(residue_, fadeLength_), raised(phase_, unwindLength_)));
    float sink[2];
    for (int back = delay + warmFrames_; back > delay; --back) {
        const double g = bass.readoutGain(next - (back - delay));
        twin_.step(dry.frameBack(back), sink, g);
        full_.step(dry.frameBack(back), sink, g);
    }
    twinRunning_ = true;
}

void BypassSwitch::process(float* out, const float* wet, const float* dry, int frames, const BassStage& bass,
                           const float* delays) {
    const int ch = channels_;
    // At rest the whole piece is one side, bit for bit; a switch starts
    // only in follow(), before the piece.
    if (!switching()) {
        const float* side = bypassed_ ? dry : wet;
        std::copy(side, side + static_cast<size_t>(frames) * ch, out);
        twinRunning_ = false;
        return;
    }
    // The effect's frames left the bass stage one exciter window (and the
    // limiter's look-ahead) before they reach here.
    const std::int64_t first = bass.framesDone() - frames - ExciterStage::kWindowLength;
    for (int f = 0; f < frames; ++f) {
        advance();
        const double g = switching() ? bass.readoutGain(first + f - std::lround(delays[f])) : 0.0;
        mix(out + f * ch, wet + f * ch, dry + f * ch, g);
        if (!switching()) twinRunning_ = false;
    }
}

void BypassSwitch::advance() {
    if (bypassed_) {
        // The effect's own sound first, then its phase, then onto the dry
        // signal itself.
        if (residue_ > 0) {
            --residue_;
        } else if (phase_ > 0) {
            --phase_;
        } else if (copyShare_ > 0) {
            --copyShare_;
        }
    } else {
        // All three at once: the effect's sound within a fade, its phase
        // after.
        if (residue_ < fadeLength_) ++residue_;
        if (copyShare_ < fadeLength_) ++copyShare_;
        phase_ = std::min(unwindLength_, phase_ + kWindSpeed);
    }
}

void BypassSwitch::mix(float* out, const float* wet, const float* dry, double bassGain) {
    const int ch = channels_;
    // The ends copy rather than mix, so that either signal comes out bit for
    // bit (a mix would turn -0.0 into +0.0, among others).
    if (!switching()) {
        const float* side = bypassed_ ? dry : wet;
        for (int c = 0; c < ch; ++c) out[c] = side[c];
        return;
    }
    const double u = static_cast<double>(phase_) / unwindLength_, t = raised(phase_, unwindLength_);
    float twin[2], full[2];
    const double a = raised(residue_, fadeLength_), b = raised(copyShare_, fadeLength_);
    twin_.setPhase(u);
    twin_.setShare(std::max(a, t));
    twin_.step(dry, twin, bassGain);
    full_.step(dry, full, bassGain);
    const double scale = compromise(1 - a);
    // The winding copy hands over to the full one over the last fade of
    // the way, where the two differ only by what the winding left in their
    // states.
    const int settleFrom = unwindLength_ - fadeLength_;
    const double settle = phase_ <= settleFrom ? 0.0 : raised(phase_ - settleFrom, fadeLength_);
    for (int c = 0; c < ch; ++c) {
        const double wound = twin[c] + settle * (full[c] - twin[c]);
        const double copy = dry[c] + b * (wound - dry[c]);
        out[c] = static_cast<float>(scale * (copy + a * (wet[c] - full[c])));
    }
}

}  // namespace sonivex
