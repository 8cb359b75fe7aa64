// The CLAP shell: Sonivex Stereo and Sonivex Mono in one .clap file, each
// instance a ShellEngine behind the DAW parameter list. Parameter changes
// land on their frames, the host's bypass is the clean bypass, the limiter's
// latency change makes the plug-in ask for a restart, and the panel (where
// this build has one) edits the host's parameters through gestures.
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "clap/clap_abi.h"
#include "clap/clap_presets.h"
#include "clap/panel_view.h"
#include "clap/variants.h"
#include "shell/parameters.h"
#include "shell/presets.h"
#include "shell/shell_engine.h"
#include "shell/state.h"

namespace sonivex::clap {
namespace {

using shell::kIdBypass;
using shell::kIdLimit;

// The panel's edits on their way from the main thread to the next process
// or flush call: one writer, one reader, no lock; a full queue drops the
// value edits of a drag (a later one carries the newest value) but never a
// begin or an end, which have room held back for them.
class EditQueue {
public:
    // The order of entries carries meaning: a drag arrives as one begin, its values and one end,
    // and sendEdits passes them on in the order they were queued.
    enum Kind : std::uint8_t { kBegin, kValue, kEnd };
    struct Edit {
        Kind kind;
        std::uint32_t id;
        double value;
    };
    // Returns false without waiting when there is no room. The slot is written before write_ is
    // published with release, so a reader that sees the new count also sees the whole edit.
    bool push(const Edit& e) {
        const unsigned w = write_.load(std::memory_order_relaxed);
        // Both counters run on freely and are reduced to a slot only at the array access. Unsigned
        // subtraction gives the fill level even after a wrap: with 32 bits, a write count of 2 and
        // a read count of 4294967294 give 4 used entries.
        const unsigned used = w - read_.load(std::memory_order_acquire);
        // Values are refused earlier than gestures: at kCapacity - kHeldBack used entries a kValue
        // fails, while a kBegin or kEnd still fits until all 256 slots are taken.
        if (used >= kCapacity || (e.kind == kValue && used >= kCapacity - kHeldBack)) return false;
        edits_[w % kCapacity] = e;
        write_.store(w + 1, std::memory_order_release);
        return true;
    }
    // Leaves e untouched and returns false when the queue is empty. The edit is copied out before
    // read_ is released, since from then on the writer may reuse that slot.
    bool pop(Edit& e) {
        const unsigned r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire)) return false;
        e = edits_[r % kCapacity];
        read_.store(r + 1, std::memory_order_release);
        return true;
    }

private:
    // A power of two, so that the slot sequence stays unbroken when the unsigned counters wrap:
    // the last count before the wrap maps to slot 255 and the next, 0, to slot 0.
    static constexpr unsigned kCapacity = 256;
    // Room for one begin and one end of each parameter id.
    static constexpr unsigned kHeldBack = 2 * shell::kIdCount;
    Edit edits_[kCapacity];
    std::atomic<unsigned> write_{0};
    std::atomic<unsigned> read_{0};
};

// The host's input events as ShellEngine takes them: parameter values only.
struct InputEvents {
    const clap_input_events_t* in;
    // A null list counts as empty, so get, which uses the pointer unchecked, must only be called
    // with an index below size().
    int size() const { return in != nullptr ? static_cast<int>(in->size(in)) : 0; }
    bool get(int i, shell::ParameterEvent& e) const {
        const clap_event_header_t* h = in->get(in, static_cast<uint32_t>(i));
        // Type numbers only have their meaning within an event space, so the space is checked
        // along with the type. The size check comes before the cast, because a header shorter than
        // the value event has no fields to read behind it. False marks an index without a
        // parameter value; the indexes stay the host's own.
        if (h == nullptr || h->space_id != CLAP_CORE_EVENT_SPACE_ID || h->type != CLAP_EVENT_PARAM_VALUE ||
            h->size < sizeof(clap_event_param_value_t))
            return false;
        const auto* v = reinterpret_cast<const clap_event_param_value_t*>(h);
        e = {static_cast<int>(h->time), v->param_id, v->value};
        return true;
    }
};

// One instance of the plug-in. The host holds a pointer to the embedded clap_plugin_t, whose
// plugin_data leads back here through self(); the panel holds the same object as its PanelPeer. It
// lives from factoryCreate to pluginDestroy. Main-thread edits reach the audio side through the
// engine's values and the edit queue.
struct Plugin final : PanelPeer {
    // The variant is kept by reference and its descriptor by pointer, so it must outlive the
    // instance. The host's extension pointers stay null until pluginInit, as CLAP does not let a
    // plug-in call the host while it is being created.
    Plugin(const clap_host_t* h, const Variant& v) : hostRecord(h), variant(v), engine(v.channels) {
        plugin.desc = &v.descriptor;
        plugin.plugin_data = this;
    }

    double parameterValue(std::uint32_t id) const override { return engine.value(id); }
    void beginEdit(std::uint32_t id) override { edit({EditQueue::kBegin, id, 0.0}); }
    // The engine is set first and regardless of the queue. The panel's timer reads parameterValue
    // back onto its sliders, so it finds the new value even while the edit still waits for the
    // host, or when a full queue has refused it.
    void performEdit(std::uint32_t id, double value) override {
        // The panel hears its own move at once; the host hears it in the
        // next process or flush call.
        engine.setValue(id, value);
        edit({EditQueue::kValue, id, value});
    }
    void endEdit(std::uint32_t id) override { edit({EditQueue::kEnd, id, 0.0}); }
    const char* skinPath() const override { return skin; }
    void setSkinPath(const char* path) override {
        // A path that does not fit with its terminator is refused whole and the earlier choice
        // stays; a shortened path would name another file. stateSave relies on skin being
        // terminated.
        if (std::strlen(path) >= sizeof skin) return;
        std::strcpy(skin, path);
        markDirty();
    }
    int panelSize() const override { return size; }
    void setPanelSize(int s) override {
        // An out-of-range size is ignored and does not mark the session as changed.
        if (s < shell::kFollowTheScreen || s > shell::kLargestPanelSize) return;
        size = s;
        markDirty();
    }
    const clap_host_t* host() const override { return hostRecord; }
    int channels() const override { return variant.channels; }
    ClipIndicator* clipIndicator() override { return engine.clipIndicator(); }

    // Queues the edit and asks for a flush, so that it reaches the host even while no process
    // calls are running. Whichever of pluginProcess and paramsFlush comes next empties the queue.
    void edit(const EditQueue::Edit& e) {
        edits.push(e);
        if (hostParams != nullptr) hostParams->request_flush(hostRecord);
    }
    void markDirty() {
        if (hostState != nullptr) hostState->mark_dirty(hostRecord);
    }

    // The panel's edits go to the host, each a value at the block's start.
    void sendEdits(const clap_output_events_t* out) {
        EditQueue::Edit e;
        // Runs on the thread of the process or flush call. CLAP does not let a host run those two
        // at the same time, which keeps the queue at a single reader.
        while (edits.pop(e)) {
            // Without an output list the edits are still taken out and discarded, so they do not
            // pile up and come out later as stale moves.
            if (out == nullptr) continue;
            if (e.kind == EditQueue::kValue) {
                clap_event_param_value_t v{};
                v.header = {sizeof v, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
                v.param_id = e.id;
                // In CLAP -1 means "not tied to any" note, port, channel or key. The zeros from
                // the initialiser would instead address note 0, port 0, channel 0 and key 0.
                v.note_id = -1;
                v.port_index = -1;
                v.channel = -1;
                v.key = -1;
                v.value = e.value;
                out->try_push(out, &v.header);
            } else {
                clap_event_param_gesture_t g{};
                g.header = {sizeof g, 0, CLAP_CORE_EVENT_SPACE_ID,
                            static_cast<uint16_t>(e.kind == EditQueue::kBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                               : CLAP_EVENT_PARAM_GESTURE_END),
                            0};
                g.param_id = e.id;
                out->try_push(out, &g.header);
            }
        }
    }

    clap_plugin_t plugin{};
    const clap_host_t* hostRecord;
    const Variant& variant;
    shell::ShellEngine engine;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_tail_t* hostTail = nullptr;
    EditQueue edits;
    char skin[shell::kSkinPathCapacity] = {};
    int size = shell::kFollowTheScreen;
    // The latency the host was last told, and whether a restart to tell it
    // another has been asked for.
    int reportedLatency = -1;
    // Atomic because pluginProcess sets it on the audio thread while pluginActivate clears it on
    // the main thread. It limits the plug-in to one request per activation, however many blocks
    // pass before the host restarts it.
    std::atomic<bool> restartAsked{false};
    // Declared last so that it is destroyed first: the panel's destructor still calls back into
    // this object for the host and to end open gestures. Keep it below the members those calls
    // use.
    std::unique_ptr<PanelView> panel;
};

Plugin& self(const clap_plugin_t* p) { return *static_cast<Plugin*>(p->plugin_data); }

// Null both when the host has no get_extension and when it lacks the extension, so callers test
// the one pointer before each use.
template <typename T>
const T* hostExtension(const clap_host_t* host, const char* id) {
    return host->get_extension != nullptr ? static_cast<const T*>(host->get_extension(host, id)) : nullptr;
}

// ---- the plug-in ----------------------------------------------------------

bool SONIVEX_CLAP_ABI pluginInit(const clap_plugin_t* p) {
    // The host's extensions are looked up once here and kept for the life of the instance. Each
    // may be null, and then the feature behind it is left out: without hostState, for example,
    // markDirty does nothing.
    Plugin& s = self(p);
    s.hostParams = hostExtension<clap_host_params_t>(s.hostRecord, CLAP_EXT_PARAMS);
    s.hostLatency = hostExtension<clap_host_latency_t>(s.hostRecord, CLAP_EXT_LATENCY);
    s.hostState = hostExtension<clap_host_state_t>(s.hostRecord, CLAP_EXT_STATE);
    s.hostTail = hostExtension<clap_host_tail_t>(s.hostRecord, CLAP_EXT_TAIL);
    return true;
}

// The clap_plugin_t is part of the Plugin, so p is dangling after this. An open panel goes with
// it.
void SONIVEX_CLAP_ABI pluginDestroy(const clap_plugin_t* p) { delete &self(p); }

// The engine is activated before the latency is compared, so a host that calls latencyGet from
// within changed() already reads the new figure. For example, after 0 was reported and the limiter
// brings 64, the restart calls changed() once and keeps 64. The first activation has -1 on record
// and calls nothing. On failure the record stays as it was.
bool SONIVEX_CLAP_ABI pluginActivate(const clap_plugin_t* p, double rate, uint32_t, uint32_t) {
    Plugin& s = self(p);
    if (!s.engine.activate(rate)) return false;
    const int latency = s.engine.latencyFrames();
    // A restart the limiter asked for: the host learns the new latency now.
    if (s.reportedLatency >= 0 && latency != s.reportedLatency && s.hostLatency != nullptr)
        s.hostLatency->changed(s.hostRecord);
    s.reportedLatency = latency;
    s.restartAsked.store(false, std::memory_order_relaxed);
    return true;
}

void SONIVEX_CLAP_ABI pluginDeactivate(const clap_plugin_t* p) { self(p).engine.deactivate(); }

bool SONIVEX_CLAP_ABI pluginStartProcessing(const clap_plugin_t*) { return true; }
void SONIVEX_CLAP_ABI pluginStopProcessing(const clap_plugin_t*) {}

void SONIVEX_CLAP_ABI pluginReset(const clap_plugin_t* p) {
    Plugin& s = self(p);
    // The spare engine took over; the next one is readied on the main thread.
    if (s.engine.reset()) s.hostRecord->request_callback(s.hostRecord);
}

clap_process_status SONIVEX_CLAP_ABI pluginProcess(const clap_plugin_t* p, const clap_process_t* process) {
    Plugin& s = self(p);
    // Before the early return for a missing output, so the panel's edits reach the host even from
    // a block without audio.
    s.sendEdits(process->out_events);
    const int channels = s.variant.channels;
    const int frames = static_cast<int>(process->frames_count);
    const InputEvents events{process->in_events};

    clap_audio_buffer_t* out = process->audio_outputs_count > 0 ? &process->audio_outputs[0] : nullptr;
    const clap_audio_buffer_t* in = process->audio_inputs_count > 0 ? &process->audio_inputs[0] : nullptr;
    // Only 32-bit buffers with exactly the variant's channel count are used. Anything else counts
    // as absent, so the loops below can index every channel of the variant.
    const bool haveOut = out != nullptr && out->data32 != nullptr && static_cast<int>(out->channel_count) == channels;
    const bool haveIn = in != nullptr && in->data32 != nullptr && static_cast<int>(in->channel_count) == channels;
    if (!haveOut) {
        // Nothing to play into: the changes still count.
        s.engine.applyEvents(events);
        return CLAP_PROCESS_CONTINUE;
    }
    // Without a usable input the output is cleared and then serves as its own input. The engine
    // processes silence in place, so its tail still runs out and the events still take effect.
    if (!haveIn)
        for (int c = 0; c < channels; ++c) std::memset(out->data32[c], 0, sizeof(float) * frames);
    const float* const* input = haveIn ? in->data32 : out->data32;
    s.engine.process(input, out->data32, frames, events);

    // Cleared first, since the host's buffer may carry bits from earlier use. Bit c tells the host
    // that channel c holds one constant value: a stereo block with only the right channel silent
    // gives 2.
    out->constant_mask = 0;
    for (int c = 0; c < channels; ++c) {
        const float* channel = out->data32[c];
        if (shell::silent(&channel, 1, frames)) out->constant_mask |= uint64_t{1} << c;
    }
    // The limiter moved the latency: the host can only take a new one
    // across a restart.
    if (s.engine.latencyFrames() != s.reportedLatency && !s.restartAsked.exchange(true, std::memory_order_relaxed))
        s.hostRecord->request_restart(s.hostRecord);
    return CLAP_PROCESS_CONTINUE;
}

// The answer to request_callback from pluginReset: the spare engine is prepared here and not on
// the thread that called the reset.
void SONIVEX_CLAP_ABI pluginOnMainThread(const clap_plugin_t* p) { self(p).engine.refreshSpare(); }

// ---- params ---------------------------------------------------------------

uint32_t SONIVEX_CLAP_ABI paramsCount(const clap_plugin_t* p) {
    // Count and index lookup both depend on the channel count, so paramsCount and paramsInfo must
    // use the same variant. Hosts address values by id, not by this index.
    return static_cast<uint32_t>(shell::parameterCount(self(p).variant.channels));
}

bool SONIVEX_CLAP_ABI paramsInfo(const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) {
    const shell::DawParameter* d = shell::parameterAt(self(p).variant.channels, static_cast<int>(index));
    if (d == nullptr || info == nullptr) return false;
    // Zeroing first also terminates the name, because strncpy fills at most all but the last byte,
    // and leaves the module path empty and the cookie null.
    std::memset(info, 0, sizeof *info);
    info->id = d->id;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;
    if (d->toggle) info->flags |= CLAP_PARAM_IS_STEPPED;
    if (d->bypass) info->flags |= CLAP_PARAM_IS_BYPASS;
    std::strncpy(info->name, d->name, sizeof info->name - 1);
    info->min_value = d->minimum;
    info->max_value = d->maximum;
    info->default_value = d->defaultValue;
    return true;
}

bool SONIVEX_CLAP_ABI paramsValue(const clap_plugin_t* p, clap_id id, double* value) {
    const Plugin& s = self(p);
    // An id that this variant does not list is refused before the engine is asked for it.
    if (shell::findParameter(s.variant.channels, id) == nullptr || value == nullptr) return false;
    *value = s.engine.value(id);
    return true;
}

bool SONIVEX_CLAP_ABI paramsValueToText(const clap_plugin_t* p, clap_id id, double value, char* out,
                                        uint32_t capacity) {
    const shell::DawParameter* d = shell::findParameter(self(p).variant.channels, id);
    if (d == nullptr || out == nullptr || capacity == 0) return false;
    // Toggles read as words, switching at 0.5 like the panel's bypass: 0.49 gives "Off" and 0.5
    // gives "On". The text must fit with its terminator, so "Off" needs a capacity of 4.
    if (d->toggle) {
        const char* text = shell::clampValue(*d, value) >= 0.5 ? "On" : "Off";
        if (std::strlen(text) >= capacity) return false;
        std::strcpy(out, text);
        return true;
    }
    // Three decimals, whatever the host's locale.
    const auto r = std::to_chars(out, out + capacity - 1, shell::clampValue(*d, value), std::chars_format::fixed, 3);
    // One byte was held back from to_chars, which writes no terminator, so *r.ptr is still inside
    // the buffer: 0.5 becomes "0.500" and needs a capacity of 6. Text that does not fit is
    // refused, not cut.
    if (r.ec != std::errc()) return false;
    *r.ptr = '\0';
    return true;
}

bool SONIVEX_CLAP_ABI paramsTextToValue(const clap_plugin_t* p, clap_id id, const char* text, double* value) {
    const shell::DawParameter* d = shell::findParameter(self(p).variant.channels, id);
    if (d == nullptr || text == nullptr || value == nullptr) return false;
    while (*text == ' ') ++text;
    // The word must match to its end, so "On" is taken but "On " and "ON" are not. Only leading
    // spaces have been skipped.
    if (d->toggle) {
        for (const char* on : {"On", "on", "1"})
            if (std::strcmp(text, on) == 0) return *value = 1.0, true;
        for (const char* off : {"Off", "off", "0"})
            if (std::strcmp(text, off) == 0) return *value = 0.0, true;
        return false;
    }
    double v = 0.0;
    const char* end = text + std::strlen(text);
    // Like to_chars above, from_chars ignores the locale, so the decimal sign is a point. Text
    // without a number, a number too large for a double and "nan" are all refused.
    const auto r = std::from_chars(text, end, v);
    if (r.ec != std::errc() || v != v) return false;
    // Only spaces may follow the number: "1.5 " is accepted, "1.5 x" is refused. A number outside
    // the parameter's range is clamped, not refused.
    for (const char* rest = r.ptr; rest != end; ++rest)
        if (*rest != ' ') return false;
    *value = shell::clampValue(*d, v);
    return true;
}

void SONIVEX_CLAP_ABI paramsFlush(const clap_plugin_t* p, const clap_input_events_t* in,
                                  const clap_output_events_t* out) {
    // The way for changes in both directions when no audio is being processed; edit() asks the
    // host for this call.
    Plugin& s = self(p);
    s.engine.applyEvents(InputEvents{in});
    s.sendEdits(out);
}

const clap_plugin_params_t kParams = {paramsCount, paramsInfo, paramsValue, paramsValueToText, paramsTextToValue,
                                      paramsFlush};

// ---- audio ports ----------------------------------------------------------

uint32_t SONIVEX_CLAP_ABI portsCount(const clap_plugin_t*, bool) { return 1; }

bool SONIVEX_CLAP_ABI portsGet(const clap_plugin_t* p, uint32_t index, bool input, clap_audio_port_info_t* info) {
    if (index != 0 || info == nullptr) return false;
    const int channels = self(p).variant.channels;
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    std::strcpy(info->name, input ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = static_cast<uint32_t>(channels);
    info->port_type = channels == 2 ? CLAP_PORT_STEREO : CLAP_PORT_MONO;
    // Names the port with id 0 on the other side as partner, so the host may pass one buffer as
    // input and output. pluginProcess must therefore keep working when both are the same memory.
    info->in_place_pair = 0;
    return true;
}

const clap_plugin_audio_ports_t kAudioPorts = {portsCount, portsGet};

// ---- latency, tail, render --------------------------------------------------

uint32_t SONIVEX_CLAP_ABI latencyGet(const clap_plugin_t* p) {
    return static_cast<uint32_t>(self(p).engine.latencyFrames());
}
const clap_plugin_latency_t kLatency = {latencyGet};

uint32_t SONIVEX_CLAP_ABI tailGet(const clap_plugin_t* p) { return static_cast<uint32_t>(self(p).engine.tailFrames()); }
const clap_plugin_tail_t kTail = {tailGet};

// The same code and the same bits in real time and offline.
bool SONIVEX_CLAP_ABI renderHardRealtime(const clap_plugin_t*) { return false; }
bool SONIVEX_CLAP_ABI renderSet(const clap_plugin_t*, clap_plugin_render_mode mode) {
    // Accepts the two modes CLAP defines and stores nothing, since processing does not depend on
    // the mode.
    return mode == CLAP_RENDER_REALTIME || mode == CLAP_RENDER_OFFLINE;
}
const clap_plugin_render_t kRender = {renderHardRealtime, renderSet};

// ---- state ------------------------------------------------------------------

bool SONIVEX_CLAP_ABI stateSave(const clap_plugin_t* p, const clap_ostream_t* stream) {
    const Plugin& s = self(p);
    // The engine supplies the sound's part of the state; the skin and panel size live in the
    // Plugin and are added here.
    shell::State state = s.engine.state();
    std::strcpy(state.skin, s.skin);
    state.panelSize = s.size;
    unsigned char blob[shell::kStateMaxBytes];
    const std::size_t length = shell::writeState(state, blob, sizeof blob);
    if (length == 0 || stream == nullptr) return false;
    // A stream may take less than it is given at a time.
    for (std::size_t done = 0; done < length;) {
        const int64_t n = stream->write(stream, blob + done, length - done);
        // Zero counts as failure too; otherwise a stream that takes nothing would keep this loop
        // running for ever.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool SONIVEX_CLAP_ABI stateLoad(const clap_plugin_t* p, const clap_istream_t* stream) {
    Plugin& s = self(p);
    if (stream == nullptr) return false;
    // One byte more than the limit, so that a blob of exactly kStateReadLimit bytes can be told
    // from a longer one: at the limit the loop still asks for 1 byte and gets either the end of
    // the stream or the proof that there is too much. The size asked for thus never falls to 0.
    std::unique_ptr<unsigned char[]> blob(new (std::nothrow) unsigned char[shell::kStateReadLimit + 1]);
    if (!blob) return false;
    std::size_t length = 0;
    for (;;) {
        const int64_t n = stream->read(stream, blob.get() + length, shell::kStateReadLimit + 1 - length);
        if (n < 0) return false;
        if (n == 0) break;
        length += static_cast<std::size_t>(n);
        // More than any version writes: not ours.
        if (length > shell::kStateReadLimit) return false;
    }
    shell::State state = shell::defaultState();
    // Everything is read and parsed into a local state first, so a stream that fails or does not
    // parse leaves the engine, skin and size as they were.
    if (!shell::readState(blob.get(), length, state)) return false;
    s.engine.applyState(state);
    std::strcpy(s.skin, state.skin);
    s.size = state.panelSize;
    // Only after skin and size are set, because the panel fetches both back through skinPath() and
    // panelSize(). The host is then told to read all values again, as they changed without
    // parameter events.
    if (s.panel) s.panel->reloadSkin();
    if (s.hostParams != nullptr) s.hostParams->rescan(s.hostRecord, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

const clap_plugin_state_t kState = {stateSave, stateLoad};

// ---- gui --------------------------------------------------------------------

bool SONIVEX_CLAP_ABI guiIsApiSupported(const clap_plugin_t*, const char* api, bool floating) {
    // API names are compared by content, since the host passes its own string. Only embedded
    // panels are offered, and none in a build where panelApi() is null.
    return !floating && api != nullptr && panelApi() != nullptr && std::strcmp(api, panelApi()) == 0;
}
bool SONIVEX_CLAP_ABI guiPreferredApi(const clap_plugin_t*, const char** api, bool* floating) {
    if (panelApi() == nullptr) return false;
    if (api != nullptr) *api = panelApi();
    if (floating != nullptr) *floating = false;
    return true;
}
bool SONIVEX_CLAP_ABI guiCreate(const clap_plugin_t* p, const char* api, bool floating) {
    Plugin& s = self(p);
    // One panel per instance: a second create is refused until guiDestroy. makePanelView may also
    // return null, as the X11 panel does when the host has no timer support, and the host then
    // sees the create fail.
    if (!guiIsApiSupported(p, api, floating) || s.panel) return false;
    s.panel = makePanelView(s);
    return s.panel != nullptr;
}
void SONIVEX_CLAP_ABI guiDestroy(const clap_plugin_t* p) { self(p).panel.reset(); }
bool SONIVEX_CLAP_ABI guiSetScale(const clap_plugin_t* p, double scale) {
    Plugin& s = self(p);
    return s.panel && s.panel->setScale(scale);
}
bool SONIVEX_CLAP_ABI guiGetSize(const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
    Plugin& s = self(p);
    if (!s.panel || width == nullptr || height == nullptr) return false;
    s.panel->size(*width, *height);
    return true;
}
// The skin's pictures have one size (at the chosen scale).
bool SONIVEX_CLAP_ABI guiCanResize(const clap_plugin_t*) { return false; }
bool SONIVEX_CLAP_ABI guiResizeHints(const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; }
bool SONIVEX_CLAP_ABI guiAdjustSize(const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
    // Whatever size the host proposes is overwritten with the panel's own.
    return guiGetSize(p, width, height);
}
bool SONIVEX_CLAP_ABI guiSetSize(const clap_plugin_t* p, uint32_t width, uint32_t height) {
    uint32_t w = 0, h = 0;
    // Agrees only to the size the panel already has, so nothing needs to be resized here. Size
    // changes start in the panel, which asks the host for them.
    return guiGetSize(p, &w, &h) && w == width && h == height;
}
bool SONIVEX_CLAP_ABI guiSetParent(const clap_plugin_t* p, const clap_window_t* window) {
    Plugin& s = self(p);
    return s.panel && window != nullptr && s.panel->setParent(*window);
}
bool SONIVEX_CLAP_ABI guiSetTransient(const clap_plugin_t*, const clap_window_t*) { return false; }
void SONIVEX_CLAP_ABI guiSuggestTitle(const clap_plugin_t*, const char*) {}
bool SONIVEX_CLAP_ABI guiShow(const clap_plugin_t* p) {
    Plugin& s = self(p);
    return s.panel && s.panel->show();
}
bool SONIVEX_CLAP_ABI guiHide(const clap_plugin_t* p) {
    Plugin& s = self(p);
    return s.panel && s.panel->hide();
}

const clap_plugin_gui_t kGui = {guiIsApiSupported, guiPreferredApi, guiCreate,      guiDestroy,     guiSetScale,
                                guiGetSize,        guiCanResize,    guiResizeHints, guiAdjustSize,  guiSetSize,
                                guiSetParent,      guiSetTransient, guiSuggestTitle, guiShow,       guiHide};

void SONIVEX_CLAP_ABI timerFired(const clap_plugin_t* p, clap_id timer) {
    Plugin& s = self(p);
    // The host may still deliver a timer or descriptor call when no panel exists. With one, the
    // panel itself compares the id with the one it registered.
    if (s.panel) s.panel->onTimer(timer);
}
const clap_plugin_timer_support_t kTimer = {timerFired};

void SONIVEX_CLAP_ABI fdReady(const clap_plugin_t* p, int fd, clap_posix_fd_flags_t flags) {
    Plugin& s = self(p);
    if (s.panel) s.panel->onFd(fd, flags);
}
const clap_plugin_posix_fd_support_t kFd = {fdReady};

// ---- presets ------------------------------------------------------------------

bool SONIVEX_CLAP_ABI presetFromLocation(const clap_plugin_t* p, uint32_t kind, const char*, const char* key) {
    Plugin& s = self(p);
    // The location string is ignored; kind and key alone pick the preset, and a negative result
    // means they name none. After a successful load the host rereads the values.
    const int preset = presetForLoadKey(kind, key);
    if (preset < 0 || !shell::applyPreset(s.engine, preset)) return false;
    if (s.hostParams != nullptr) s.hostParams->rescan(s.hostRecord, CLAP_PARAM_RESCAN_VALUES);
    return true;
}
const clap_plugin_preset_load_t kPresetLoad = {presetFromLocation};

const void* SONIVEX_CLAP_ABI pluginExtension(const clap_plugin_t*, const char* id) {
    if (id == nullptr) return nullptr;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPorts;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatency;
    if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &kTail;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
    if (std::strcmp(id, CLAP_EXT_RENDER) == 0) return &kRender;
    // Two ids, one table: hosts that ask by the compatibility id get the same loader.
    if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 || std::strcmp(id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
        return &kPresetLoad;
    // Timer and descriptor support serve only the panel, so they are offered together with the gui
    // or not at all.
    if (panelApi() != nullptr) {
        if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
        if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimer;
        if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &kFd;
    }
    return nullptr;
}

// ---- factory and entry ----------------------------------------------------------

uint32_t SONIVEX_CLAP_ABI factoryCount(const clap_plugin_factory_t*) { return kVariantCount; }

const clap_plugin_descriptor_t* SONIVEX_CLAP_ABI factoryDescriptor(const clap_plugin_factory_t*, uint32_t index) {
    return index < static_cast<uint32_t>(kVariantCount) ? &kVariants[index].descriptor : nullptr;
}

const clap_plugin_t* SONIVEX_CLAP_ABI factoryCreate(const clap_plugin_factory_t*, const clap_host_t* host,
                                                   const char* id) {
    // Checked before anything is allocated. The host pointer is kept by the new instance and must
    // stay valid until pluginDestroy.
    if (host == nullptr || id == nullptr || !clapVersionCompatible(host->clap_version)) return nullptr;
    const Variant* v = variantForId(id);
    if (v == nullptr) return nullptr;
    auto* s = new (std::nothrow) Plugin(host, *v);
    if (s == nullptr) return nullptr;
    // The constructor has already set desc and plugin_data; only the functions are filled in here.
    // The host gets a pointer into the Plugin and gives it back through destroy, which frees the
    // whole object.
    clap_plugin_t& c = s->plugin;
    c.init = pluginInit;
    c.destroy = pluginDestroy;
    c.activate = pluginActivate;
    c.deactivate = pluginDeactivate;
    c.start_processing = pluginStartProcessing;
    c.stop_processing = pluginStopProcessing;
    c.reset = pluginReset;
    c.process = pluginProcess;
    c.get_extension = pluginExtension;
    c.on_main_thread = pluginOnMainThread;
    return &c;
}

const clap_plugin_factory_t kFactory = {factoryCount, factoryDescriptor, factoryCreate};

// Shared by all instances in the process and written only by entryInit, which a host calls before
// it asks for a factory.
char gModulePath[4096];

bool SONIVEX_CLAP_ABI entryInit(const char* path) {
    // The path must fit with its terminator, at most 4095 characters. A longer one is not copied,
    // and loading goes on, since the path is not needed to process audio.
    if (path != nullptr && std::strlen(path) < sizeof gModulePath) std::strcpy(gModulePath, path);
    return true;
}
void SONIVEX_CLAP_ABI entryDeinit() {}
const void* SONIVEX_CLAP_ABI entryFactory(const char* id) {
    if (id == nullptr) return nullptr;
    if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0) return &kFactory;
    // Any other id is passed on to the preset discovery code.
    return presetDiscoveryFactory(id);
}

}  // namespace

// Points at the static buffer, so callers must not free it. The X11 panel uses it to look for the
// skins beside the module.
const char* modulePath() { return gModulePath; }

}  // namespace sonivex::clap

// The one symbol a CLAP host looks up in the module, with C linkage so that its name is not
// mangled. The host calls init, then asks for factories, and calls deinit last.
extern "C" SONIVEX_CLAP_EXPORT const clap_plugin_entry_t clap_entry = {
    SONIVEX_CLAP_VERSION, sonivex::clap::entryInit, sonivex::clap::entryDeinit, sonivex::clap::entryFactory};
