/*
 * Puts one stereo or mono effect behind the VST 3 interfaces, on top of a shared engine. Parameter
 * values live twice: the engine's copy is fed by process and setState, the controller's by the
 * host, the editor and loaded states. A block's parameter points are queued with their sample
 * offsets and handed to the engine with the audio. When the limiter's switch flips, a flag is
 * raised and tellHost later turns it into a restart request on the main thread. The sample rate
 * from setupProcessing is used by the next setActive, so it has to come first.
 */
#include "vst3/plugin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "shell/presets.h"
#include "vst3/editor.h"
#include "vst3/utf16.h"

namespace sonivex::vst3 {
namespace {

// Every parameter's normalized value is its plain value: the four controls
// run from 0 to 1 in the table, the switches are 0 or 1. Only the program
// change has steps of its own.
constexpr int kLastProgram = kPresetCount - 1;

// Spreads the programs evenly over 0 to 1. With five presets, say, kLastProgram is 4 and program 1
// becomes 0.25.
double programToNormalized(int program) { return static_cast<double>(program) / kLastProgram; }
int normalizedToProgram(double v) {
    // Written as a negation so that a NaN, which fails every comparison, lands on program 0 along
    // with the negative values.
    if (!(v >= 0.0)) return 0;
    // Rounds to the nearest program, so that a value a host stored with less precision still finds
    // its preset. With kLastProgram at 4, 0.6 gives 2.4 and so program 2, while 1.5 gives 6 and is
    // cut to 4.
    const int p = static_cast<int>(std::lround(v * kLastProgram));
    return p > kLastProgram ? kLastProgram : p;
}

// Collects a stream that may hand over less than was asked for. A failed or empty read ends the
// loop like the end of the stream, and the bytes that came before it still count; the result is
// false when nothing arrived.
bool readAll(IBStream* stream, unsigned char* to, std::size_t capacity, std::size_t& length) {
    length = 0;
    while (length < capacity) {
        int32 got = 0;
        // Asks for at most 4096 bytes at a time: a capacity of 10000 is requested as 4096, 4096
        // and 1808 when the stream delivers in full.
        const int32 want = static_cast<int32>(capacity - length > 4096 ? 4096 : capacity - length);
        if (stream->read(to + length, want, &got) != kResultOk || got <= 0) break;
        length += static_cast<std::size_t>(got);
    }
    return length > 0;
}

}  // namespace

// Both sides start from defaults, so the host reads sensible values before any state is loaded.
Plugin::Plugin(int channels) : engine_(channels) {
    kept_ = shell::defaultState();
    // A parameter's id is also its index, in the table as in controller_; other methods index both
    // by id directly.
    for (int i = 0; i < shell::kIdCount; ++i)
        controller_[i].store(shell::kDawParameters[i].defaultValue, std::memory_order_relaxed);
    engine_.applyState(kept_);
}

// Covers a host that lets go without calling terminate. After an earlier terminate the handler is
// already null and this does nothing.
Plugin::~Plugin() { terminate(); }

// The result leaves as a void pointer, so the cast to the exact base has to happen here: each
// interface sits at its own address inside the object. The shared bases are reached through
// IComponent, which also gives FUnknown one fixed address, as COM identity requires. An unknown id
// gets null and no reference.
tresult Plugin::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    void* found = nullptr;
    if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPluginBaseIid) || sameUid(iid, kIComponentIid))
        found = static_cast<IComponent*>(this);
    else if (sameUid(iid, kIAudioProcessorIid)) found = static_cast<IAudioProcessor*>(this);
    else if (sameUid(iid, kIProcessContextRequirementsIid)) found = static_cast<IProcessContextRequirements*>(this);
    else if (sameUid(iid, kIEditControllerIid)) found = static_cast<IEditController*>(this);
    else if (sameUid(iid, kIUnitInfoIid)) found = static_cast<IUnitInfo*>(this);
    *obj = found;
    if (found == nullptr) return kNoInterface;
    addRef();
    return kResultOk;
}

// The count starts at 1, the creator's own reference. Taking another needs no ordering, since the
// caller already holds one.
uint32 Plugin::addRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

// fetch_sub returns the count before the subtraction, hence the minus one: from 1 it leaves 0 and
// the object goes. The acquire-release order makes the other threads' earlier work on the object
// visible before its deletion. The count is returned from a local because no member may be touched
// afterwards.
uint32 Plugin::release() {
    const uint32 left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// A host that sees the controller in the component may initialize it again
// through that interface: once is enough.
tresult Plugin::initialize(FUnknown*) { return kResultOk; }

// Gives back the reference taken in setComponentHandler. With the pointer null, restart and
// editFromPanel skip their calls to the host.
tresult Plugin::terminate() {
    if (handler_ != nullptr) handler_->release();
    handler_ = nullptr;
    return kResultOk;
}

// --- IComponent -------------------------------------------------------------

tresult Plugin::getControllerClassId(TUID) { return kNotImplemented; }
tresult Plugin::setIoMode(IoMode) { return kResultOk; }

int32 Plugin::getBusCount(MediaType type, BusDirection) { return type == kAudio ? 1 : 0; }

tresult Plugin::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    if (type != kAudio || index != 0 || (dir != kInput && dir != kOutput)) return kInvalidArgument;
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = channels();
    copyText(bus.name, dir == kInput ? "Input" : "Output");
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult Plugin::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

// Only checks that the bus exists; no state is kept. process judges by the buffers it is given.
tresult Plugin::activateBus(MediaType type, BusDirection, int32 index, TBool) {
    return type == kAudio && index == 0 ? kResultOk : kInvalidArgument;
}

tresult Plugin::setActive(TBool state) {
    if (state == 0) {
        engine_.deactivate();
        return kResultOk;
    }
    // The engine's allocation happens here, off the audio thread.
    if (!engine_.activate(rate_)) return kOutOfMemory;
    // The mark belongs to the activation: no block has run in this one yet, so the first
    // setProcessing has nothing to reset.
    ranSinceActive_ = false;
    return kResultOk;
}

// The blob is read and parsed in full before anything is applied, so a failed load leaves both the
// engine and the controller as they were.
tresult Plugin::setState(IBStream* stream) {
    if (stream == nullptr) return kInvalidArgument;
    static_assert(shell::kStateReadLimit <= 64 * 1024);
    auto* data = static_cast<unsigned char*>(std::malloc(shell::kStateReadLimit));
    if (data == nullptr) return kOutOfMemory;
    std::size_t length = 0;
    shell::State s = shell::defaultState();
    const bool ok = readAll(stream, data, shell::kStateReadLimit, length) && shell::readState(data, length, s);
    std::free(data);
    if (!ok) return kResultFalse;
    // Taken before applyState overwrites it, as the comparison below needs the old switch.
    const bool limitBefore = engine_.value(shell::kIdLimit) >= 0.5;
    engine_.applyState(s);
    applyStateToController(s);
    int32 flags = kParamValuesChanged;
    // A state that turns the limiter from off to on reports changed values and changed latency in
    // one restart; one that leaves the switch alone reports just the values. The restart comes
    // last so that a host reading back at once finds the new values on both sides.
    if (s.limit != limitBefore) flags |= kLatencyChanged;
    restart(flags);
    return kResultOk;
}

// The sound comes from the engine's values, not the controller's. Panel size and skin are kept
// outside the engine and are laid over its state before writing.
tresult Plugin::getState(IBStream* stream) {
    if (stream == nullptr) return kInvalidArgument;
    shell::State s = engine_.state();
    s.panelSize = panelSize();
    std::memcpy(s.skin, kept_.skin, sizeof s.skin);
    unsigned char blob[shell::kStateMaxBytes];
    const std::size_t length = shell::writeState(s, blob, sizeof blob);
    if (length == 0) return kInternalError;
    std::size_t done = 0;
    // A stream may take the blob in pieces: of 300 bytes it might accept 200, and the next turn
    // offers the remaining 100. Stopping at a count of zero keeps a stream that accepts nothing
    // from looping forever.
    while (done < length) {
        int32 wrote = 0;
        if (stream->write(blob + done, static_cast<int32>(length - done), &wrote) != kResultOk || wrote <= 0)
            return kResultFalse;
        done += static_cast<std::size_t>(wrote);
    }
    return kResultOk;
}

// --- IAudioProcessor --------------------------------------------------------

tresult Plugin::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                   int32 numOuts) {
    // The channel count is fixed when the instance is made, so a proposal is just compared with it
    // and nothing is adapted: the stereo variant takes one stereo input with one stereo output and
    // refuses the rest.
    const SpeakerArrangement ours = channels() == 2 ? kArrStereo : kArrMono;
    if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr) return kResultFalse;
    return inputs[0] == ours && outputs[0] == ours ? kResultTrue : kResultFalse;
}

tresult Plugin::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    if (index != 0 || (dir != kInput && dir != kOutput)) return kInvalidArgument;
    arr = channels() == 2 ? kArrStereo : kArrMono;
    return kResultOk;
}

tresult Plugin::canProcessSampleSize(int32 size) { return size == kSample32 ? kResultTrue : kResultFalse; }

// Follows the switch's value, on from 0.5 up. If the pipeline took 100 frames and the lookahead
// 50, the figure would be 100 with the limiter off and 150 with it on. A rate the engine does not
// take is reported as no delay.
int Plugin::targetLatency() {
    if (!shell::ShellEngine::engineTakes(rate_)) return 0;
    const bool limit = engine_.value(shell::kIdLimit) >= 0.5;
    return kPipelineLatencyFrames + (limit ? engine_.live().limiterLookaheadFrames() : 0);
}

// What the output will be delayed by once the limiter's switch has gone
// through: a host compensates from this figure.
uint32 Plugin::getLatencySamples() { return static_cast<uint32>(targetLatency()); }

tresult Plugin::setupProcessing(ProcessSetup& setup) {
    if (setup.symbolicSampleSize != kSample32) return kResultFalse;
    // Any rate is taken: one the engine's filters are not tuned for passes
    // the audio through untouched rather than leaving the host without
    // the plug-in.
    if (!(setup.sampleRate > 0.0)) return kInvalidArgument;
    // Stored only; the engine meets the new rate at the next setActive.
    rate_ = setup.sampleRate;
    return kResultOk;
}

tresult Plugin::setProcessing(TBool state) {
    // A host stops and starts processing around a seek or a pause: the
    // next run starts from silence, as a new instance would. The host may
    // call this on its audio thread: the reset switches to the spare
    // engine, and the next call on the main thread readies another.
    // Hosts stop with false and start again with true: the stop leaves the
    // mark alone, so that the start after it sees the run before.
    if (state == 0) return kResultOk;
    // With no block since the last start or activation there is no old sound to clear, and the
    // spare engine is not used up.
    if (ranSinceActive_) engine_.reset();
    ranSinceActive_ = false;
    return kResultOk;
}

tresult Plugin::process(ProcessData& data) {
    // The queue is a member, which keeps its 1024 entries off the audio thread's stack. It still
    // holds the last block's points, so it is cleared first.
    ParameterEvents& events = events_;
    events.clear();
    IParameterChanges* changes = data.inputParameterChanges;
    const int32 queues = changes != nullptr ? changes->getParameterCount() : 0;
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr) continue;
        const ParamID id = queue->getParameterId();
        // Ids this variant does not show are dropped before they can reach the engine.
        if (!listed(id)) continue;
        const int32 points = queue->getPointCount();
        for (int32 i = 0; i < points; ++i) {
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(i, offset, value) != kResultOk) continue;
            // The engine gets no program id. A program point is spread into one event per preset
            // value, each at the point's own offset, so a change at sample 64 moves them together
            // there. It takes kParameterCount places in the queue.
            if (id == kProgramId) {
                const int preset = normalizedToProgram(value);
                for (int p = 0; p < kParameterCount; ++p)
                    events.add(shell::ParameterEvent{offset, shell::kDawParameters[p].id, kPresets[preset][p]});
                continue;
            }
            // The normalized value goes in unconverted, which holds only while the table's ranges
            // run from 0 to 1. A parameter with another range would need normalizedParamToPlain
            // here.
            events.add(shell::ParameterEvent{offset, id, value});
        }
    }
    // Read before the engine takes the events, so that a flip inside this block shows in the
    // comparison at the end.
    const bool limitBefore = engine_.value(shell::kIdLimit) >= 0.5;

    AudioBusBuffers* in = data.numInputs > 0 ? data.inputs : nullptr;
    AudioBusBuffers* out = data.numOutputs > 0 ? data.outputs : nullptr;
    const int n = data.numSamples;
    const int c = channels();
    // The channel counts must match the engine's and the buffers must exist before a sample is
    // touched. A call that misses one of these conditions is handled as a parameter flush.
    const bool audio = n > 0 && in != nullptr && out != nullptr && in->numChannels == c && out->numChannels == c &&
                       in->channelBuffers32 != nullptr && out->channelBuffers32 != nullptr &&
                       data.symbolicSampleSize == kSample32 && engine_.active();
    if (audio) {
        engine_.process(in->channelBuffers32, out->channelBuffers32, n, events);
        ranSinceActive_ = true;
        // One bit per channel: two channels give (1 << 2) - 1 = 3, one gives 1. The bits are set
        // together or not at all.
        out->silenceFlags = shell::silent(out->channelBuffers32, c, n) ? (uint64{1} << c) - 1 : 0;
    } else {
        // No audio to cut (a host's parameter flush): the values still land.
        engine_.applyEvents(events);
    }

    // The restart request belongs on the main thread, so the audio thread just leaves a flag for
    // tellHost. Relaxed order is enough because no other data is passed along with it.
    if ((engine_.value(shell::kIdLimit) >= 0.5) != limitBefore) latencyChanged_.store(true, std::memory_order_relaxed);
    return kResultOk;
}

uint32 Plugin::getTailSamples() {
    return static_cast<uint32>(engine_.tailFrames());
}

// --- IEditController --------------------------------------------------------

tresult Plugin::setComponentState(IBStream* stream) {
    // The host hands the component's blob to the controller here. Only the controller's copy
    // changes; the engine receives its values through setState.
    if (stream == nullptr) return kInvalidArgument;
    unsigned char blob[shell::kStateMaxBytes];
    std::size_t length = 0;
    shell::State s = shell::defaultState();
    if (!readAll(stream, blob, sizeof blob, length) || !shell::readState(blob, length, s)) return kResultFalse;
    applyStateToController(s);
    return kResultOk;
}

// Shared by both ways of loading a state. Besides the values it takes over the panel size and the
// skin, which getState writes back later; program_ keeps its number.
void Plugin::applyStateToController(const shell::State& s) {
    for (int i = 0; i < kParameterCount; ++i) controller_[i].store(s.values[i], std::memory_order_relaxed);
    controller_[shell::kIdBypass].store(s.bypass ? 1.0 : 0.0, std::memory_order_relaxed);
    controller_[shell::kIdLimit].store(s.limit ? 1.0 : 0.0, std::memory_order_relaxed);
    panelSize_.store(s.panelSize, std::memory_order_relaxed);
    std::memcpy(kept_.skin, s.skin, sizeof kept_.skin);
}

// The extra one is the program change, placed after the shared parameters: with six of those the
// count is 7 and the program has index 6.
int32 Plugin::listedCount() const { return shell::parameterCount(channels()) + 1; }

// The gate in front of the table lookups: an id must pass here, and must not be kProgramId, before
// it may index kDawParameters or controller_.
bool Plugin::listed(ParamID id) const { return id == kProgramId || shell::hasParameter(channels(), id); }

int32 Plugin::getParameterCount() { return listedCount(); }

tresult Plugin::getParameterInfo(int32 index, ParameterInfo& info) {
    // Fields not set below, such as the units text, stay empty rather than holding whatever the
    // host's memory held.
    std::memset(&info, 0, sizeof info);
    info.unitId = kRootUnitId;
    if (index == listedCount() - 1) {
        info.id = kProgramId;
        copyText(info.title, "Preset");
        copyText(info.shortTitle, "Preset");
        // The format counts steps, not values: five presets are 4 steps, and a switch with two
        // positions is 1.
        info.stepCount = kLastProgram;
        info.defaultNormalizedValue = 0.0;
        info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsProgramChange;
        return kResultOk;
    }
    const shell::DawParameter* p = shell::parameterAt(channels(), index);
    if (p == nullptr) return kInvalidArgument;
    info.id = p->id;
    copyText(info.title, p->name);
    copyText(info.shortTitle, p->name);
    info.stepCount = p->toggle ? 1 : 0;
    info.defaultNormalizedValue = p->defaultValue;
    info.flags = ParameterInfo::kCanAutomate | (p->bypass ? ParameterInfo::kIsBypass : 0);
    return kResultOk;
}

tresult Plugin::getParamStringByValue(ParamID id, ParamValue value, String128 string) {
    if (!listed(id) || string == nullptr) return kInvalidArgument;
    char text[32];
    if (id == kProgramId) {
        copyText(string, 128, shell::presetName(normalizedToProgram(value)));
        return kResultOk;
    }
    const shell::DawParameter& p = shell::kDawParameters[id];
    // Clamping keeps the text within the range: on a 0 to 1 control, 0.5 reads 0.500 and 1.2 reads
    // 1.000.
    const double v = shell::clampValue(p, normalizedParamToPlain(id, value));
    if (p.toggle) std::snprintf(text, sizeof text, "%s", v >= 0.5 ? "On" : "Off");
    else std::snprintf(text, sizeof text, "%.3f", v);
    copyText(string, 128, text);
    return kResultOk;
}

// The way back from typed text. On failure value is left untouched, so the host can keep what it
// had.
tresult Plugin::getParamValueByString(ParamID id, TChar* string, ParamValue& value) {
    if (!listed(id) || string == nullptr) return kInvalidArgument;
    char text[64];
    if (!narrowText(string, text, sizeof text)) return kResultFalse;
    if (id == kProgramId) {
        const int preset = findPreset(text);
        if (preset < 0) return kResultFalse;
        value = programToNormalized(preset);
        return kResultOk;
    }
    const shell::DawParameter& p = shell::kDawParameters[id];
    if (p.toggle) {
        if (std::strcmp(text, "On") == 0 || std::strcmp(text, "on") == 0 || std::strcmp(text, "1") == 0) value = 1.0;
        else if (std::strcmp(text, "Off") == 0 || std::strcmp(text, "off") == 0 || std::strcmp(text, "0") == 0)
            value = 0.0;
        else return kResultFalse;
        return kResultOk;
    }
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // strtod leaves end at the start when it finds no number, and v != v is true only for NaN.
    // Text after the number is ignored, so "0.5 x" is taken as 0.5; a 3 typed on a 0 to 1 control
    // is clamped to 1.
    if (end == text || v != v) return kResultFalse;
    value = plainParamToNormalized(id, shell::clampValue(p, v));
    return kResultOk;
}

// A straight line between the table's minimum and maximum. The program's plain value is its
// number: with five presets 0.5 becomes 2. An unlisted id gets its value back unchanged.
ParamValue Plugin::normalizedParamToPlain(ParamID id, ParamValue value) {
    if (id == kProgramId) return normalizedToProgram(value);
    if (!listed(id)) return value;
    const shell::DawParameter& p = shell::kDawParameters[id];
    return p.minimum + value * (p.maximum - p.minimum);
}

ParamValue Plugin::plainParamToNormalized(ParamID id, ParamValue plain) {
    if (id == kProgramId) return programToNormalized(static_cast<int>(std::lround(plain)));
    if (!listed(id)) return plain;
    const shell::DawParameter& p = shell::kDawParameters[id];
    // The inverse of the line above; it relies on a maximum different from the minimum.
    return (plain - p.minimum) / (p.maximum - p.minimum);
}

// Answers in plain values, so the program comes back as its number, not as a fraction. An id
// beyond the table gives 0.
double Plugin::controllerValue(ParamID id) const {
    if (id == kProgramId) return program_.load(std::memory_order_relaxed);
    return id < static_cast<ParamID>(shell::kIdCount) ? controller_[id].load(std::memory_order_relaxed) : 0.0;
}

ParamValue Plugin::getParamNormalized(ParamID id) {
    // A host asks for its controls' values on the main thread all the
    // time, editor or none: the spare engine is readied here too.
    engine_.refreshSpare();
    if (!listed(id)) return 0.0;
    if (id == kProgramId) return programToNormalized(program_.load(std::memory_order_relaxed));
    return plainParamToNormalized(id, controllerValue(id));
}

// The id indexes the arrays unchecked, so callers first rule out unlisted ids and kProgramId. They
// also call tellHost afterwards, which delivers the flag raised here.
void Plugin::setControllerValue(ParamID id, double plain) {
    const bool limitBefore = controller_[shell::kIdLimit].load(std::memory_order_relaxed) >= 0.5;
    controller_[id].store(shell::clampValue(shell::kDawParameters[id], plain), std::memory_order_relaxed);
    // What counts is crossing 0.5: from 0.2 to 0.4 the latency stays the same, from 0 to 1 it
    // changes.
    if (id == shell::kIdLimit && (controller_[id].load(std::memory_order_relaxed) >= 0.5) != limitBefore)
        latencyChanged_.store(true, std::memory_order_relaxed);
}

tresult Plugin::setParamNormalized(ParamID id, ParamValue value) {
    if (!listed(id)) return kInvalidArgument;
    if (id == kProgramId) {
        const int preset = normalizedToProgram(value);
        // exchange returns the program that was set before, so a host repeating the same program
        // does not cause another restart.
        const bool changed = preset != program_.exchange(preset, std::memory_order_relaxed);
        // The preset's values become the controller's; the host hears of
        // the four moved controls.
        for (int p = 0; p < kParameterCount; ++p)
            controller_[p].store(kPresets[preset][p], std::memory_order_relaxed);
        // Comes after the stores, as the host may read the values back during the call.
        if (changed) restart(kParamValuesChanged);
        tellHost();
        return kResultOk;
    }
    setControllerValue(id, normalizedParamToPlain(id, value));
    tellHost();
    return kResultOk;
}

tresult Plugin::setComponentHandler(IComponentHandler* handler) {
    // Leaving early for the same handler avoids releasing what might be its last reference just
    // before taking it again.
    if (handler == handler_) return kResultOk;
    if (handler_ != nullptr) handler_->release();
    handler_ = handler;
    if (handler_ != nullptr) handler_->addRef();
    return kResultOk;
}

IPlugView* Plugin::createView(FIDString name) {
    if (name == nullptr || std::strcmp(name, "editor") != 0) return nullptr;
    return makeEditor(*this);
}

void Plugin::restart(int32 flags) {
    if (handler_ != nullptr) handler_->restartComponent(flags);
}

// The latency follows the limiter's switch; the host re-reads the figure
// when told, usually after stopping and restarting the processing.
void Plugin::tellHost() {
    engine_.refreshSpare();
    // Reads and clears the flag in one step, so a flip the audio thread reports meanwhile is not
    // lost but waits for the next call. Several flips before a call become one restart.
    if (latencyChanged_.exchange(false, std::memory_order_relaxed)) restart(kLatencyChanged);
}

// The engine is not touched here: the host returns the edit to process as a parameter change. The
// controller's copy is stored before performEdit, so a host that reads it back sees the new value.
// Without a handler the panel still updates that copy.
void Plugin::editFromPanel(ParamID id, Edit phase, double plain) {
    if (!listed(id) || id == kProgramId) return;
    if (phase == Edit::kPerform) setControllerValue(id, plain);
    if (handler_ != nullptr) {
        if (phase == Edit::kBegin) handler_->beginEdit(id);
        if (phase == Edit::kPerform) handler_->performEdit(id, plainParamToNormalized(id, plain));
        if (phase == Edit::kEnd) handler_->endEdit(id);
    }
    tellHost();
}

void Plugin::setSkin(const char* path) {
    // The whole array goes into the saved state, so the old path is wiped to its end. The copy
    // stops one byte short to keep a terminating zero: an array of 8 would hold 7 characters. A
    // null path leaves the skin empty.
    std::memset(kept_.skin, 0, sizeof kept_.skin);
    for (std::size_t i = 0; path != nullptr && path[i] != '\0' && i + 1 < sizeof kept_.skin; ++i) kept_.skin[i] = path[i];
}

// --- IUnitInfo --------------------------------------------------------------

int32 Plugin::getUnitCount() { return 1; }

tresult Plugin::getUnitInfo(int32 index, UnitInfo& info) {
    if (index != 0) return kInvalidArgument;
    info.id = kRootUnitId;
    info.parentUnitId = kNoParentUnitId;
    copyText(info.name, "Sonivex");
    // Ties the preset list to the root unit; the id must match the one getProgramListInfo reports.
    info.programListId = kPresetListId;
    return kResultOk;
}

int32 Plugin::getProgramListCount() { return 1; }

tresult Plugin::getProgramListInfo(int32 index, ProgramListInfo& info) {
    if (index != 0) return kInvalidArgument;
    info.id = kPresetListId;
    copyText(info.name, "Presets");
    info.programCount = kPresetCount;
    return kResultOk;
}

tresult Plugin::getProgramName(ProgramListID list, int32 program, String128 name) {
    // presetName returning null marks a program number outside the list, so it is tested before
    // the name is copied.
    if (list != kPresetListId || shell::presetName(program) == nullptr || name == nullptr) return kInvalidArgument;
    copyText(name, 128, shell::presetName(program));
    return kResultOk;
}

tresult Plugin::getProgramInfo(ProgramListID, int32, CString, String128) { return kNotImplemented; }
tresult Plugin::hasProgramPitchNames(ProgramListID, int32) { return kResultFalse; }
tresult Plugin::getProgramPitchName(ProgramListID, int32, int16, String128) { return kNotImplemented; }
UnitID Plugin::getSelectedUnit() { return kRootUnitId; }
tresult Plugin::selectUnit(UnitID unit) { return unit == kRootUnitId ? kResultOk : kInvalidArgument; }

tresult Plugin::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unit) {
    // With a single unit, the answer is the same for whatever bus and channel are asked about.
    unit = kRootUnitId;
    return kResultOk;
}

tresult Plugin::setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }

}  // namespace sonivex::vst3
