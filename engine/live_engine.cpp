#include "engine/live_engine.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/biquad.h"
#include "engine/constants.h"
#include "engine/float_mode.h"
#include "engine/output_limiter.h"
#include "engine/surround_stage.h"

namespace sonivex {

namespace {

// The engine takes pieces of at most one of its chunks, so that its sample
// buffer holds the whole piece when the limiter's second look at the stereo
// stage needs it.
constexpr int kPieceFrames = kChunkFrames;
// While stereo or volume moves, the engine is told the new value this often.
constexpr int kRampStepFrames = 2;

// The bypass switch, from the effect to the dry signal (and back along the
// same way): a fade from the effect to a copy of the dry signal that
// carries the effect's phase (the sum of each crossover's two bands is an
// all-pass; the bass stage's high-pass), so that the two meet in phase at
// every frequency; then the copy's phase is unwound to next to none over
// kUnwindSeconds, too slowly to hear; then a fade to the dry signal itself.
// The widening is left to the first fade: its delayed copy can only lift
// or lower a frequency, never turn it by more than a right angle, and a
// fade between two signals less than a right angle apart keeps each
// frequency within 3 dB of the lower one.
constexpr double kUnwindSeconds = 0.600;
// Back to the effect the phase winds up at this many times the speed, since
// the effect is only heard once it has (0.3 s); faster, the frequencies a
// corner passes are bent enough to show in their levels.
constexpr int kWindSpeed = 2;
// The phase copy starts from silence this long before the dry signal it is
// mixed with, run over the dry signal's past, so that its filters have
// settled when the fade begins.
constexpr double kWarmSeconds = 0.060;
// The phase copy's high-pass: half the bass stage's corner, so that it turns
// the deep bass most of the way toward the effect's phase without taking
// it down (the effect has it lifted).
constexpr double kTwinCornerHz = 20.0;
// Where the phase copy's corners go as its phase unwinds: the high-pass
// down to this, the all-passes up to this share of the rate.
constexpr double kUnwoundCornerHz = 0.5;
constexpr double kUnwoundAllpassShare = 0.49;
// The phase copy's filters follow the unwinding this often.
constexpr int kTwinDesignFrames = 32;

// The limiter is turned on or off at the bottom of a fade out and in again
// of this length each; it first lets its own look at the stereo stage run
// for kLimiterWarmSeconds, so that the widener's delay has filled.
constexpr double kLimiterDipSeconds = 0.005;
constexpr double kLimiterWarmSeconds = 0.060;
// The limiter's look at the stereo stage runs at this share of the volume:
// a power of two, so that every value on the way is the engine's own,
// exactly scaled, and the stage's clamp at full scale sits this much
// higher (30 dB).
constexpr float kHeadroom = 32.0f;

float clampToRange(int index, float v) {
    const Parameter& p = kParameters[index];
    return v < p.minimum ? p.minimum : v > p.maximum ? p.maximum : v;
}

// The largest float at or below -0.3 dBFS.
float limitCeiling() {
    const double c = std::pow(10.0, LiveEngine::kLimitCeilingDecibels / 20.0);
    float f = static_cast<float>(c);
    if (static_cast<double>(f) > c) f = std::nextafter(f, 0.0f);
    return f;
}

// A copy of the dry signal with the phase the effect gives it, or any share
// of that phase (t = 1 all of it, t = 0 next to none).
class PhaseTwin {
public:
    void prepare(int rate, int channels) {
        rate_ = rate;
        channels_ = channels;
    }

    // Takes the effect's current design from the engine's stages.
    void start(Engine& engine, double t) {
        // The all-pass corners move on the prewarped frequency scale, in
        // equal ratios: every frequency turns while a corner passes it,
        // none in a rush.
        const AllpassCrossover::Coefficients& bass = engine.bass().crossover().target;
        bassH_ = std::log(warped(bass.k1));
        k2_ = bass.k2;
        k3_ = bass.k3;
        // The bass stage lifts its low band by about its drive over the
        // drive at amount 0 (for bass that is not loud enough to be held
        // down); weighting the copy's low band alike turns the copy's phase
        // around the split toward the effect's.
        lift_ = engine.bass().driveTarget() / BassStage::kMinimumDrive;
        exciterH_ = std::log(warped(engine.exciter().crossover().target.k1));
        topH_ = std::log(std::tan(kPi * kUnwoundAllpassShare));
        for (int c = 0; c < 2; ++c) bassState_[c] = exciterState_[c] = s2_[c] = s3_[c] = 0;
        t_ = -1;
        setPhase(t);
        highPass_.reset();
    }

    // The share of the effect's phase, 1 all of it.
    void setPhase(double t) {
        if (t == t_) return;
        if (--designCountdown_ > 0 && t != 0.0 && t != 1.0) return;
        t_ = t;
        kb_ = section(bassH_, t);
        ke_ = section(exciterH_, t);
        // Low band and high band weighted g and 1 are (g + 1) times the
        // first-order section plus (g - 1) times the second-order one; with
        // g back at 1 only the first-order section is left, and it unwinds.
        const double g = 1 + t * (lift_ - 1);
        wholeWeight_ = 0.5 * (g + 1);
        secondWeight_ = 0.5 * (g - 1);
        const double corner = kUnwoundCornerHz * std::pow(kTwinCornerHz / kUnwoundCornerHz, t);
        highPass_.design(static_cast<float>(rate_), static_cast<float>(corner));
        highPass_.current = highPass_.target;
        designCountdown_ = kTwinDesignFrames;
    }
    // One frame.
    void step(const float* x, float* y) {
        for (int c = 0; c < channels_; ++c) {
            const double u = x[c];
            const double a = u - kb_ * bassState_[c];
            const double first = bassState_[c] + kb_ * a;
            bassState_[c] = a;
            // The crossover's second-order section, at its own design.
            const double b = u - k3_ * s3_[c];
            const double second = s3_[c] + k3_ * b;
            const double d = b - k2_ * s2_[c];
            s3_[c] = s2_[c] + k2_ * d;
            s2_[c] = d;
            const double p = wholeWeight_ * first + secondWeight_ * second;
            const double e = p - ke_ * exciterState_[c];
            const double q = exciterState_[c] + ke_ * e;
            exciterState_[c] = e;
            y[c] = static_cast<float>(highPass_.filter(q, c));
        }
    }

private:
    // The prewarped corner of a first-order section's coefficient, and back.
    static double warped(double k) { return (1 + k) / (1 - k); }
    double section(double logH, double t) const {
        const double h = std::exp(t * logH + (1 - t) * topH_);
        return (h - 1) / (h + 1);
    }

    int rate_ = 44100, channels_ = 2;
    double bassH_ = 0, exciterH_ = 0, topH_ = 0, kb_ = 1, ke_ = 1;
    double bassState_[2] = {}, exciterState_[2] = {}, s2_[2] = {}, s3_[2] = {};
    double k2_ = 0, k3_ = 0, lift_ = 1, wholeWeight_ = 1, secondWeight_ = 0;
    Biquad highPass_;
    int designCountdown_ = 0;
    double t_ = -1;
};

// The fade between the effect and the phase copy: in phase they add like a
// straight fade; what one has and the other lacks (the bass stage's
// harmonics, the widening) adds by power. The gains, g the copy's share,
// split the difference, so that neither falls by more than 1.5 dB nor
// rises by more: the straight fade's gains over the fourth root of their
// power sum.
double compromise(double g) {
    return 1.0 / std::sqrt(std::sqrt((1 - g) * (1 - g) + g * g));
}

}  // namespace

struct LiveEngine::Impl {
    // What the engine was last told of the two controls that glide inside
    // it, so that an unchanged control costs nothing.
    float applied[kParameterCount] = {};
    bool fresh = true;

    // Stereo and volume: where they are, and the ramp toward the newest value.
    struct Ramp {
        float value = 0, from = 0, to = 0;
        int position = 0;  // frames into the ramp; == length: arrived
    };
    Ramp ramp[2];
    int rampLength = 1;

    // The bypass switch: 0 is the effect, fadeLength and the unwinding after
    // it lead to pathLength, the dry signal.
    int fadeLength = 1, unwindLength = 1, pathLength = 2;
    int position = 0;
    bool twinRunning = false;
    PhaseTwin twin;
    int warmFrames = 0;

    // The limiter: whether the output goes through it, the fade through
    // silence that switches it, and the second look at the stereo stage.
    bool limiting = false;
    int dip = 0, dipLength = 1;
    bool lookRunning = false;
    int lookWarm = 0, lookWarmLength = 0;
    std::unique_ptr<SurroundStage> look;
    OutputLimiter limiter;

    // The input ring the dry signal and the phase copy's warm-up read from,
    // the carried channels after the live ones in each frame.
    std::unique_ptr<float[]> ring;
    int ringFrames = 0, ringWrite = 0, stride = 1;

    float wet[kPieceFrames * 2] = {};
    float dry[kPieceFrames * 2] = {};
    float scaled[kPieceFrames * 2] = {};
    // Every channel of a piece on its way through the limiter.
    float all[kPieceFrames * OutputLimiter::kMaxChannels] = {};
};

LiveEngine::LiveEngine() {
    for (int i = 0; i < kParameterCount; ++i) target_[i].store(kParameters[i].defaultValue, std::memory_order_relaxed);
}

LiveEngine::~LiveEngine() = default;

bool LiveEngine::prepare(int sampleRate, int channels, int carried) {
    const EngineFloatMode mode;
    sampleRate_ = 0;
    channels_ = 0;
    if (sampleRate < kLowestRate || sampleRate > kHighestRate || channels < 1 || channels > kMaxLiveChannels ||
        carried < 0 || carried > kMaxCarriedChannels)
        return false;
    if (!engine_) engine_.reset(new (std::nothrow) Engine);
    if (!impl_) impl_.reset(new (std::nothrow) Impl);
    if (!engine_ || !impl_) return false;
    Impl& s = *impl_;
    if (!s.look) s.look.reset(new (std::nothrow) SurroundStage);
    if (!s.look) return false;
    s.limiter.prepare(sampleRate, channels + carried, limitCeiling());
    lookahead_ = s.limiter.delayFrames();
    s.warmFrames = static_cast<int>(std::lround(kWarmSeconds * sampleRate));
    s.ringFrames = kPipelineLatencyFrames + OutputLimiter::kMaxDelayFrames +
                   (s.warmFrames > kPieceFrames ? s.warmFrames : kPieceFrames) + 2;
    s.stride = channels + carried;
    s.ring.reset(new float[static_cast<size_t>(s.ringFrames) * s.stride]);
    s.twin.prepare(sampleRate, channels);
    sampleRate_ = sampleRate;
    channels_ = channels;
    carried_ = carried;
    reset();
    return true;
}

void LiveEngine::reset() {
    if (!engine_ || !impl_ || sampleRate_ == 0) return;
    const EngineFloatMode mode;
    engine_->~Engine();
    new (engine_.get()) Engine();
    // A host's rate is the rate the filters are meant for; the 44100 Hz
    // design stays only for the player.
    engine_->setMatchRate(true);
    // One channel has no image to widen; the engine keeps the value the
    // table starts every front end with.
    if (channels_ == 1) engine_->setParameter(kParameterStereo, kParameters[kParameterStereo].defaultValue);
    Impl& s = *impl_;
    s.fresh = true;
    s.rampLength = static_cast<int>(std::lround(kRampSeconds * sampleRate_));
    s.fadeLength = static_cast<int>(std::lround(kBypassFadeSeconds * sampleRate_));
    s.unwindLength = static_cast<int>(std::lround(kUnwindSeconds * sampleRate_));
    s.pathLength = 2 * s.fadeLength + s.unwindLength;
    s.twinRunning = false;
    s.dipLength = static_cast<int>(std::lround(kLimiterDipSeconds * sampleRate_));
    s.lookWarmLength = static_cast<int>(std::lround(kLimiterWarmSeconds * sampleRate_));
    s.lookRunning = false;
    s.limiter.reset();
    for (int i = 0; i < s.ringFrames * s.stride; ++i) s.ring[i] = 0.0f;
    s.ringWrite = 0;
    switching_.store(false, std::memory_order_relaxed);
    latency_.store(kPipelineLatencyFrames + (limit() ? lookahead_ : 0), std::memory_order_relaxed);
}

void LiveEngine::setParameter(int index, float value) {
    if (index < 0 || index >= kParameterCount || value != value) return;
    target_[index].store(clampToRange(index, value), std::memory_order_relaxed);
}

float LiveEngine::parameter(int index) const {
    return index >= 0 && index < kParameterCount ? target_[index].load(std::memory_order_relaxed) : 0.0f;
}

int LiveEngine::switchFrames() const { return impl_ ? impl_->pathLength : 0; }

void LiveEngine::setBypass(bool on) { bypass_.store(on, std::memory_order_relaxed); }

void LiveEngine::setLimit(bool on) { limit_.store(on, std::memory_order_relaxed); }

namespace {

constexpr int kRamped[2] = {kParameterStereo, kParameterVolume};

}  // namespace

void LiveEngine::tell(int index, float value) {
    Impl& s = *impl_;
    if (channels_ == 1 && index == kParameterStereo) return;
    engine_->setParameter(index, value);
    if (index == kParameterStereo) s.look->setAmount(value);
    if (index == kParameterVolume) s.look->setVolume(value / kHeadroom);
}

void LiveEngine::startLook() {
    Impl& s = *impl_;
    SurroundStage& look = *s.look;
    look.redesign(static_cast<float>(engine_->designRate()));
    look.setClipCounting(false);
    look.setAmount(channels_ == 1 ? kParameters[kParameterStereo].defaultValue : s.ramp[0].value);
    look.setVolume(s.ramp[1].value / kHeadroom);
    s.lookRunning = true;
    s.lookWarm = s.lookWarmLength;
}

void LiveEngine::startTwin(bool effectEnd) {
    Impl& s = *impl_;
    // Run over the dry signal's past, up to the frame the next one follows.
    s.twin.start(*engine_, effectEnd ? 1.0 : 0.0);
    const int delay = latencyFrames();
    float sink[2];
    for (int back = delay + s.warmFrames; back > delay; --back) {
        int slot = s.ringWrite - back;
        while (slot < 0) slot += s.ringFrames;
        s.twin.step(s.ring.get() + static_cast<size_t>(slot) * s.stride, sink);
    }
    s.twinRunning = true;
}

void LiveEngine::process(const float* const* in, float* const* out, int frames) {
    if (sampleRate_ == 0 || frames <= 0) return;
    // The host's thread may flush denormals; the engine's bits must not
    // depend on it.
    const EngineFloatMode mode;
    Impl& s = *impl_;

    for (int i = 0; i < kParameterCount; ++i) {
        const float v = target_[i].load(std::memory_order_relaxed);
        if (i == kParameterStereo || i == kParameterVolume) continue;
        if (s.fresh || v != s.applied[i]) {
            tell(i, v);
            s.applied[i] = v;
        }
    }
    for (int r = 0; r < 2; ++r) {
        Impl::Ramp& ramp = s.ramp[r];
        const float v = target_[kRamped[r]].load(std::memory_order_relaxed);
        if (s.fresh) {
            ramp = {v, v, v, s.rampLength};
            tell(kRamped[r], v);
        } else if (v != ramp.to) {
            ramp.from = ramp.value;
            ramp.to = v;
            ramp.position = 0;
        }
    }

    const int target = bypass() ? s.pathLength : 0;
    const bool wantLimit = limit();
    if (s.fresh) {
        // The state a stream starts in is not a switch: no fade in from the other side.
        s.position = target;
        s.twinRunning = false;
        s.limiting = wantLimit;
        s.dip = s.dipLength;
        if (wantLimit) startLook();
        s.lookWarm = 0;
        latency_.store(kPipelineLatencyFrames + (wantLimit ? lookahead_ : 0), std::memory_order_relaxed);
        s.fresh = false;
    }
    if (!s.twinRunning && s.position != target) startTwin(s.position == 0);
    if ((wantLimit || s.limiting) && !s.lookRunning) startLook();
    engine_->surround().setClipCounting(!s.limiting);

    for (int done = 0; done < frames;) {
        int n = frames - done < kPieceFrames ? frames - done : kPieceFrames;
        const bool ramping = s.ramp[0].position < s.rampLength || s.ramp[1].position < s.rampLength;
        if (ramping) {
            if (n > kRampStepFrames) n = kRampStepFrames;
            for (int r = 0; r < 2; ++r) {
                Impl::Ramp& ramp = s.ramp[r];
                if (ramp.position >= s.rampLength) continue;
                ramp.position += n;
                if (ramp.position >= s.rampLength) {
                    ramp.position = s.rampLength;
                    ramp.value = ramp.to;
                } else {
                    ramp.value = static_cast<float>(ramp.from + static_cast<double>(ramp.to - ramp.from) *
                                                                    ramp.position / s.rampLength);
                }
                tell(kRamped[r], ramp.value);
            }
        }
        processPiece(in, out, done, n);
        done += n;
    }
    switching_.store(s.position != target, std::memory_order_relaxed);
    if (!wantLimit && !s.limiting) s.lookRunning = false;
}

void LiveEngine::processPiece(const float* const* in, float* const* out, int offset, int frames) {
    Impl& s = *impl_;
    const int ch = channels_;
    const int target = bypass() ? s.pathLength : 0;
    const bool wantLimit = limit();
    // The limiter switches at the bottom of its fade, between pieces, with
    // the dry signal's delay.
    if (s.dip == 0 && wantLimit != s.limiting && s.lookWarm == 0) {
        s.limiting = wantLimit;
        s.limiter.reset();
        latency_.store(kPipelineLatencyFrames + (s.limiting ? lookahead_ : 0), std::memory_order_relaxed);
        engine_->surround().setClipCounting(!s.limiting);
    }

    // Read completely before anything is written: the host may hand the
    // same buffer as input and output.
    const int stride = s.stride;
    for (int f = 0; f < frames; ++f) {
        float* slot = s.ring.get() + static_cast<size_t>(s.ringWrite) * stride;
        for (int c = 0; c < ch; ++c) s.wet[f * ch + c] = slot[c] = in[c][offset + f];
        for (int c = ch; c < stride; ++c) slot[c] = in[c][offset + f];
        if (++s.ringWrite == s.ringFrames) s.ringWrite = 0;
    }
    // The frame written first in this piece sits `frames` back from the ring's cursor.
    int first = s.ringWrite - frames;
    if (first < 0) first += s.ringFrames;
    engine_->process(reinterpret_cast<unsigned char*>(s.wet), frames, 32, ch, sampleRate_);

    if (s.lookRunning) {
        s.look->process(reinterpret_cast<unsigned char*>(s.scaled), frames * ch * 4, 32, ch, sampleRate_,
                        const_cast<float*>(engine_->sampleBuffer()));
        s.lookWarm = s.lookWarm > frames ? s.lookWarm - frames : 0;
    }
    if (s.limiting) {
        // The stage's own output wherever it did not clamp; where it did, the
        // second look says by how much.
        for (int i = 0; i < frames * ch; ++i) {
            const float e = s.wet[i];
            if (!(e < 1.0f && e > -1.0f)) s.wet[i] = s.scaled[i] * kHeadroom;
        }
        if (stride == ch) {
            s.limiter.process(s.wet, s.wet, frames);
        } else {
            // The carried channels beside the effect's output, as delayed as it.
            for (int f = 0; f < frames; ++f) {
                int slot = first + f - kPipelineLatencyFrames;
                while (slot < 0) slot += s.ringFrames;
                const float* carried = s.ring.get() + static_cast<size_t>(slot) * stride;
                for (int c = 0; c < ch; ++c) s.all[f * stride + c] = s.wet[f * ch + c];
                for (int c = ch; c < stride; ++c) s.all[f * stride + c] = carried[c];
            }
            s.limiter.process(s.all, s.all, frames);
            for (int f = 0; f < frames; ++f)
                for (int c = 0; c < ch; ++c) s.wet[f * ch + c] = s.all[f * stride + c];
        }
        for (int f = 0; f < frames; ++f) engine_->surround().countFrame(false);
    }

    float twinOut[2];
    for (int f = 0; f < frames; ++f) {
        if (wantLimit != s.limiting && s.lookWarm == 0) {
            if (s.dip > 0) --s.dip;
        } else if (s.dip < s.dipLength) {
            ++s.dip;
        }
        const int delay = latencyFrames();
        int slot = first + f - delay;
        while (slot < 0) slot += s.ringFrames;
        if (slot >= s.ringFrames) slot -= s.ringFrames;
        const float* dry = s.ring.get() + static_cast<size_t>(slot) * stride;
        const float* wet = s.wet + f * ch;

        if (s.position < target) {
            ++s.position;
        } else if (s.position > target) {
            const bool winding = s.position > s.fadeLength && s.position <= s.fadeLength + s.unwindLength;
            s.position -= winding ? kWindSpeed : 1;
            if (winding && s.position < s.fadeLength) s.position = s.fadeLength;
        }

        float mixed[2];
        const int p = s.position;
        const int fade = s.fadeLength;
        const int unwound = fade + s.unwindLength;
        if (p == 0) {
            // The ends copy rather than mix, so that either signal comes out
            // bit for bit (a mix would turn -0.0 into +0.0, among others).
            for (int c = 0; c < ch; ++c) mixed[c] = wet[c];
        } else if (p == s.pathLength) {
            for (int c = 0; c < ch; ++c) mixed[c] = dry[c];
        } else {
            // The phase moves along a raised cosine: no corner in its speed.
            double t = 1.0;
            if (p >= unwound) {
                t = 0.0;
            } else if (p > fade) {
                t = 0.5 * (1.0 + std::cos(kPi * (p - fade) / s.unwindLength));
            }
            s.twin.setPhase(t);
            s.twin.step(dry, twinOut);
            if (p <= fade) {
                const double g = static_cast<double>(p) / fade;
                const double scale = compromise(g);
                const double a = (1 - g) * scale, b = g * scale;
                for (int c = 0; c < ch; ++c) mixed[c] = static_cast<float>(a * wet[c] + b * twinOut[c]);
            } else if (p < unwound) {
                for (int c = 0; c < ch; ++c) mixed[c] = twinOut[c];
            } else {
                const float g = static_cast<float>(p - unwound) / static_cast<float>(fade);
                for (int c = 0; c < ch; ++c) mixed[c] = twinOut[c] + g * (dry[c] - twinOut[c]);
            }
        }
        if (p == 0 || p == s.pathLength) s.twinRunning = false;

        // Carried channels: limited with the effect; bypassed, the input delayed.
        const float* carried = s.limiting && p != s.pathLength ? s.all + f * stride : dry;
        if (s.dip >= s.dipLength) {
            for (int c = 0; c < ch; ++c) out[c][offset + f] = mixed[c];
            for (int c = ch; c < stride; ++c) out[c][offset + f] = carried[c];
        } else {
            const float g = static_cast<float>(s.dip) / static_cast<float>(s.dipLength);
            for (int c = 0; c < ch; ++c) out[c][offset + f] = g * mixed[c];
            for (int c = ch; c < stride; ++c) out[c][offset + f] = g * carried[c];
        }
    }
}

}  // namespace sonivex
