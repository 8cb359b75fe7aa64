#include "engine/live_engine.h"

#include <cmath>
#include <new>

#include "engine/control_ramp.h"
#include "engine/dry_delay.h"
#include "engine/float_mode.h"
#include "engine/limiter_switch.h"
#include "engine/output_limiter.h"

namespace sonivex {

namespace {

// The engine takes pieces of at most one of its chunks, so that the
// buffers between the parts stay small and fixed.
constexpr int kPieceFrames = kChunkFrames;
// While stereo or volume moves, the engine is told the new value this often.
constexpr int kRampStepFrames = 2;
// The controls that ramp here rather than glide inside the engine.
constexpr int kRamped[2] = {kParameterStereo, kParameterVolume};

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

}  // namespace

struct LiveEngine::Impl {
    // What the engine was last told of the controls that glide inside it,
    // so that an unchanged control costs nothing.
    float applied[kParameterCount] = {};
    bool fresh = true;
    ControlRamp ramp[2];  // kRamped's
    DryDelay dry;
    LimiterSwitch limiter;
    BypassSwitch bypass;

    // One piece, interleaved: the effect, the dry signal as late as the
    // effect, and what the switches make of the two.
    float wet[kPieceFrames * 2] = {};
    float limited[kPieceFrames * 2] = {};
    float late[kPieceFrames * 2] = {};
    float mixed[kPieceFrames * 2] = {};
    // How much later than the effect each frame of the piece leaves.
    float delays[kPieceFrames] = {};

    // The carried channels: their input's past, a piece of them, and a piece
    // of every channel on its way through the limiter.
    DryDelay carriedDry;
    float carried[kPieceFrames * LiveEngine::kMaxCarriedChannels] = {};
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
    s.limiter.prepare(sampleRate, channels + carried, limitCeiling());
    lookahead_ = s.limiter.lookaheadFrames();
    s.bypass.prepare(sampleRate, channels);
    // The dry signal is read as late as the latency, and a switch's start
    // reads its warm-up before that.
    const int warm = s.bypass.warmFrames();
    const int past = kPipelineLatencyFrames + OutputLimiter::kMaxDelayFrames + (warm > kPieceFrames ? warm : kPieceFrames) + 2;
    s.dry.prepare(past, channels);
    if (carried > 0) s.carriedDry.prepare(past, carried);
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
    const int rampLength = static_cast<int>(std::lround(kRampSeconds * sampleRate_));
    for (ControlRamp& ramp : s.ramp) ramp.prepare(rampLength);
    s.dry.clear();
    if (carried_ > 0) s.carriedDry.clear();
    s.bypass.start(false);
    s.limiter.start(false);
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

int LiveEngine::switchFrames() const { return impl_ ? impl_->bypass.switchFrames() : 0; }

void LiveEngine::setBypass(bool on) { bypass_.store(on, std::memory_order_relaxed); }

void LiveEngine::setLimit(bool on) { limit_.store(on, std::memory_order_relaxed); }

void LiveEngine::tell(int index, float value) {
    if (channels_ == 1 && index == kParameterStereo) return;
    engine_->setParameter(index, value);
}

void LiveEngine::takeControls() {
    Impl& s = *impl_;
    for (int i = 0; i < kParameterCount; ++i) {
        if (i == kParameterStereo || i == kParameterVolume) continue;
        const float v = target_[i].load(std::memory_order_relaxed);
        if (s.fresh || v != s.applied[i]) {
            tell(i, v);
            s.applied[i] = v;
        }
    }
    for (int r = 0; r < 2; ++r) {
        const float v = target_[kRamped[r]].load(std::memory_order_relaxed);
        if (s.fresh) {
            s.ramp[r].jump(v);
            tell(kRamped[r], v);
        } else {
            s.ramp[r].moveTo(v);
        }
    }
}

void LiveEngine::start(bool bypassed, bool limited) {
    Impl& s = *impl_;
    s.bypass.start(bypassed);
    s.limiter.start(limited);
    limiterSwitched();
    s.fresh = false;
}

void LiveEngine::limiterSwitched() {
    // The limiter holds the output down by what the stereo stage makes,
    // past full scale too; then nothing is clamped, and nothing clips.
    engine_->stereo().setFloatClamp(!impl_->limiter.running());
}

void LiveEngine::process(const float* const* in, float* const* out, int frames) {
    if (sampleRate_ == 0 || frames <= 0) return;
    // The host's thread may flush denormals; the engine's bits must not
    // depend on it.
    const EngineFloatMode mode;
    Impl& s = *impl_;
    takeControls();
    const bool bypassed = bypass();
    if (s.fresh) start(bypassed, limit());
    s.bypass.follow(bypassed, *engine_, s.dry, kPipelineLatencyFrames + s.limiter.delayNow());
    for (int done = 0; done < frames;) {
        int n = frames - done < kPieceFrames ? frames - done : kPieceFrames;
        if (s.ramp[0].moving() || s.ramp[1].moving()) {
            if (n > kRampStepFrames) n = kRampStepFrames;
            for (int r = 0; r < 2; ++r)
                if (s.ramp[r].moving()) tell(kRamped[r], s.ramp[r].advance(n));
        }
        processPiece(in, out, done, n);
        done += n;
    }
    switching_.store(s.bypass.switching(), std::memory_order_relaxed);
}

void LiveEngine::processPiece(const float* const* in, float* const* out, int offset, int frames) {
    Impl& s = *impl_;
    const int ch = channels_;
    const bool limited = limit();
    if (s.limiter.follow(limited)) limiterSwitched();
    // What hosts are told as soon as a switch starts: the latency it ends on.
    latency_.store(kPipelineLatencyFrames + (limited ? lookahead_ : 0), std::memory_order_relaxed);
    s.dry.write(in, offset, frames, s.wet);
    engine_->process(reinterpret_cast<unsigned char*>(s.wet), frames, 32, ch, sampleRate_);
    if (carried_ > 0) {
        processCarried(in, out, offset, frames);
        return;
    }
    // The effect through the limiter's switch, and the dry signal as late.
    s.limiter.process(s.wet, s.limited, s.delays, frames);
    // Resting on the effect, the switch only copies it.
    if (!s.bypass.onEffect()) s.dry.readVarying(kPipelineLatencyFrames, s.delays, frames, s.late);
    s.bypass.process(s.mixed, s.limited, s.late, frames, engine_->bass(), s.delays);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < ch; ++c) out[c][offset + f] = s.mixed[f * ch + c];
}

// The same piece with the carried channels: beside the effect as late as
// it, through the limiter's switch with it (one gain for every channel),
// and once a switch to the bypass has ended, the input as late as the dry
// signal.
void LiveEngine::processCarried(const float* const* in, float* const* out, int offset, int frames) {
    Impl& s = *impl_;
    const int ch = channels_, k = carried_, all = ch + k;
    s.carriedDry.store(in + ch, offset, frames);
    s.carriedDry.readDelayed(kPipelineLatencyFrames, frames, s.carried);
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < ch; ++c) s.all[f * all + c] = s.wet[f * ch + c];
        for (int c = 0; c < k; ++c) s.all[f * all + ch + c] = s.carried[f * k + c];
    }
    s.limiter.process(s.all, s.all, s.delays, frames);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < ch; ++c) s.limited[f * ch + c] = s.all[f * all + c];
    if (!s.bypass.onEffect()) s.dry.readVarying(kPipelineLatencyFrames, s.delays, frames, s.late);
    s.bypass.process(s.mixed, s.limited, s.late, frames, engine_->bass(), s.delays);
    // The switch's own state, not the control: a host's change since this
    // call began has not reached the switch yet.
    const bool dry = s.bypass.atDry();
    if (dry) s.carriedDry.readVarying(kPipelineLatencyFrames, s.delays, frames, s.carried);
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < ch; ++c) out[c][offset + f] = s.mixed[f * ch + c];
        for (int c = 0; c < k; ++c) out[ch + c][offset + f] = dry ? s.carried[f * k + c] : s.all[f * all + ch + c];
    }
}

}  // namespace sonivex
