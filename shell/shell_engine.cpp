/*
 * Runs a plug-in instance on a pair of engines, one playing and one waiting, chosen by an atomic
 * index. Activation prepares both, or selects passthrough for a rate they cannot take. A reset on
 * the audio thread flips the index, and the main thread then resets the engine left behind.
 * Control changes go to both engines, so a flip keeps the settings, while reads and audio use only
 * the playing one.
 */
#include "shell/shell_engine.h"

#include <cmath>

#include "engine/output_limiter.h"

namespace sonivex::shell {

ShellEngine::ShellEngine(int channels) : channels_(channels == 1 ? 1 : 2) {}

// A NaN fails the comparisons and 44100.5 fails the floor test, so both lead to passthrough.
bool ShellEngine::engineTakes(double rate) {
    return rate >= LiveEngine::kLowestRate && rate <= LiveEngine::kHighestRate && rate == std::floor(rate);
}

bool ShellEngine::activate(double rate) {
    rate_ = rate;
    passthrough_ = !engineTakes(rate);
    if (passthrough_) {
        active_ = true;
    } else {
        const int rateHz = static_cast<int>(rate);
        // If the first prepare fails the second is not tried, and the instance stays inactive with
        // no spare.
        active_ = engines_[0].prepare(rateHz, channels_) && engines_[1].prepare(rateHz, channels_);
        current_.store(0, std::memory_order_release);
        spareReady_.store(active_, std::memory_order_release);
        engineMade_ = engineMade_ || active_;
    }
    return active_;
}

bool ShellEngine::reset() {
    if (!active_ || passthrough_) return false;
    // The switch is made before the spare is given up: the main thread
    // readies the engine left behind only once it sees spareReady_ false,
    // and must then see the new current_, never the engine now running.
    if (spareReady_.load(std::memory_order_acquire)) {
        current_.store(1 - current_.load(std::memory_order_relaxed), std::memory_order_release);
        spareReady_.store(false, std::memory_order_release);
        return true;
    }
    live().reset();
    return false;
}

void ShellEngine::refreshSpare() {
    if (!active_ || passthrough_ || spareReady()) return;
    // The reset must finish before the flag is raised, or the audio thread could switch to an
    // engine still being rebuilt.
    engines_[1 - current_.load(std::memory_order_acquire)].reset();
    spareReady_.store(true, std::memory_order_release);
}

void ShellEngine::setValue(std::uint32_t id, double value) {
    const DawParameter* p = findParameter(channels_, id);
    if (p == nullptr) return;
    // A toggle comes out as exactly 0 or 1, and a NaN as the parameter's default.
    const double v = clampValue(*p, value);
    for (LiveEngine& e : engines_) {
        if (p->engineIndex >= 0) e.setParameter(p->engineIndex, static_cast<float>(v));
        else if (id == kIdBypass) e.setBypass(v >= 0.5);
        else if (id == kIdLimit) e.setLimit(v >= 0.5);
    }
}

double ShellEngine::value(std::uint32_t id) const {
    const DawParameter* p = findParameter(channels_, id);
    if (p == nullptr) return 0.0;
    const LiveEngine& e = live();
    if (p->engineIndex >= 0) return e.parameter(p->engineIndex);
    if (id == kIdBypass) return e.bypass() ? 1.0 : 0.0;
    // Only the limiter is left here: findParameter has already turned away unknown ids.
    return e.limit() ? 1.0 : 0.0;
}

State ShellEngine::state() const {
    State s = defaultState();
    const LiveEngine& e = live();
    for (int i = 0; i < kParameterCount; ++i) s.values[i] = e.parameter(i);
    s.bypass = e.bypass();
    s.limit = e.limit();
    return s;
}

void ShellEngine::applyState(const State& s) {
    for (LiveEngine& e : engines_) {
        for (int i = 0; i < kParameterCount; ++i) e.setParameter(i, s.values[i]);
        e.setBypass(s.bypass);
        e.setLimit(s.limit);
    }
}

int ShellEngine::latencyFrames() const {
    if (passthrough_) return 0;
    return live().latencyFrames();
}

// At 48000 Hz the last term is 4800 frames, added to 1024 and the limiter's maximum.
int ShellEngine::tailFrames() const {
    if (passthrough_ || !active_) return 0;
    // What is still in the pipeline and the limiter, then the stereo stage's
    // delay and the filters' decay: a tenth of a second covers both.
    return kPipelineLatencyFrames + OutputLimiter::kMaxDelayFrames + static_cast<int>(rate_ / 10.0);
}

void ShellEngine::process(const float* const* in, float* const* out, int frames) {
    if (frames > 0) piece(in, out, 0, frames);
}

// Handles one stretch between parameter changes: an event at frame 100 of a 256-frame block gives
// offsets 0 and 100 with lengths 100 and 156. When inactive, it leaves the output unwritten.
void ShellEngine::piece(const float* const* in, float* const* out, int offset, int frames) {
    if (!active_) return;
    if (passthrough_) {
        for (int c = 0; c < channels_; ++c)
            if (in[c] != out[c]) std::memmove(out[c] + offset, in[c] + offset, sizeof(float) * frames);
        return;
    }
    const float* pieceIn[LiveEngine::kMaxLiveChannels];
    float* pieceOut[LiveEngine::kMaxLiveChannels];
    for (int c = 0; c < channels_; ++c) {
        pieceIn[c] = in[c] + offset;
        pieceOut[c] = out[c] + offset;
    }
    live().process(pieceIn, pieceOut, frames);
}

// A NaN sample counts as sound, and a block of no frames as silent.
bool silent(const float* const* buffers, int channels, int frames) {
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            if (buffers[c][i] != 0.0f) return false;
    return true;
}

}  // namespace sonivex::shell
