/*
 * Plays the host's side of CLAP for tests, loading the module once per process and driving one
 * plug-in instance per Host. The constructor fills in the host's C struct before creating the
 * plug-in, which from then on calls back into HostCallbacks, where requests are counted or
 * recorded in the Host's own fields. Audio needs activate() first; run() cuts a stream into blocks
 * and passes each to process(). Parameters, state and panel calls go through the plug-in's
 * extensions instead.
 */
#include "tests/clap/clap_host.h"

#include <cmath>
#include <cstring>
#include <random>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifndef SONIVEX_CLAP_PATH
#error "SONIVEX_CLAP_PATH names the .clap file under test"
#endif

namespace sonivex::claptest {

const char* modulePath() { return SONIVEX_CLAP_PATH; }

const clap_plugin_entry_t* entry() {
    // A function-local static, so the load runs on the first call only and its outcome is kept, a
    // failure included: after one null, later calls return null without trying again. The module's
    // handle is not stored, so the module stays loaded.
    static const clap_plugin_entry_t* loaded = [] () -> const clap_plugin_entry_t* {
#if defined(_WIN32)
        HMODULE m = LoadLibraryA(SONIVEX_CLAP_PATH);
        if (m == nullptr) return nullptr;
        auto* e = reinterpret_cast<const clap_plugin_entry_t*>(GetProcAddress(m, "clap_entry"));
#else
        void* m = dlopen(SONIVEX_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
        if (m == nullptr) return nullptr;
        auto* e = static_cast<const clap_plugin_entry_t*>(dlsym(m, "clap_entry"));
#endif
        // CLAP wants the entry's init to succeed before a factory is asked for, so a refusal
        // counts as a failed load.
        if (e == nullptr || !e->init(SONIVEX_CLAP_PATH)) return nullptr;
        return e;
    }();
    return loaded;
}

struct HostCallbacks {
    // The constructor stores the Host's address in host_data, so a Host has to stay where it was
    // built for as long as its plug-in lives.
    static Host& self(const clap_host_t* h) { return *static_cast<Host*>(h->host_data); }

    // Only counted, not acted on: a test that wants the restart calls Host::restart() itself,
    // outside the plug-in's callback.
    static void SONIVEX_CLAP_ABI requestRestart(const clap_host_t* h) { ++self(h).restartRequests; }
    static void SONIVEX_CLAP_ABI requestProcess(const clap_host_t*) {}
    static void SONIVEX_CLAP_ABI requestCallback(const clap_host_t* h) { ++self(h).callbackRequests; }

    static void SONIVEX_CLAP_ABI rescan(const clap_host_t* h, clap_param_rescan_flags) { ++self(h).rescans; }
    static void SONIVEX_CLAP_ABI clear(const clap_host_t*, clap_id, uint32_t) {}
    static void SONIVEX_CLAP_ABI requestFlush(const clap_host_t* h) { ++self(h).flushRequests; }
    static void SONIVEX_CLAP_ABI latencyChanged(const clap_host_t* h) { ++self(h).latencyChanged; }
    static void SONIVEX_CLAP_ABI markDirty(const clap_host_t* h) { ++self(h).dirtyMarks; }

    static void SONIVEX_CLAP_ABI resizeHintsChanged(const clap_host_t*) {}
    static bool SONIVEX_CLAP_ABI requestResize(const clap_host_t* h, uint32_t w, uint32_t hh) {
        // The size is noted and agreed to, but no window changes; a test reads the two fields to
        // see what was asked for.
        self(h).requestedWidth = w;
        self(h).requestedHeight = hh;
        return true;
    }
    static bool SONIVEX_CLAP_ABI requestShow(const clap_host_t*) { return true; }
    static bool SONIVEX_CLAP_ABI requestHide(const clap_host_t*) { return true; }
    static void SONIVEX_CLAP_ABI closed(const clap_host_t*, bool) {}

    static bool SONIVEX_CLAP_ABI registerTimer(const clap_host_t* h, uint32_t period, clap_id* id) {
        Host& s = self(h);
        *id = s.nextTimer_++;
        s.timers[*id] = period;
        return true;
    }
    static bool SONIVEX_CLAP_ABI unregisterTimer(const clap_host_t* h, clap_id id) {
        // erase returns how many entries went, so an id that is not registered, or is already
        // gone, gives false.
        return self(h).timers.erase(id) == 1;
    }
    static bool SONIVEX_CLAP_ABI registerFd(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
        self(h).fds[fd] = flags;
        return true;
    }
    static bool SONIVEX_CLAP_ABI modifyFd(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
        self(h).fds[fd] = flags;
        return true;
    }
    static bool SONIVEX_CLAP_ABI unregisterFd(const clap_host_t* h, int fd) { return self(h).fds.erase(fd) == 1; }

    static const void* SONIVEX_CLAP_ABI extension(const clap_host_t* h, const char* id) {
        // The tables are static because the plug-in may keep the pointers it gets for as long as
        // it lives.
        static const clap_host_params_t params = {rescan, clear, requestFlush};
        static const clap_host_latency_t latency = {latencyChanged};
        static const clap_host_state_t state = {markDirty};
        static const clap_host_gui_t gui = {resizeHintsChanged, requestResize, requestShow, requestHide, closed};
        static const clap_host_timer_support_t timer = {registerTimer, unregisterTimer};
        static const clap_host_posix_fd_support_t fd = {registerFd, modifyFd, unregisterFd};
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &params;
        if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &latency;
        if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &state;
        // Everything below this line is for the panel, so clearing the flag imitates a host
        // without a user interface. The flag is read at each query, but queries made from the
        // plug-in's init happen inside the constructor and see its initial value.
        if (!self(h).offerPanelSupport) return nullptr;
        if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &gui;
        if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &timer;
        if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &fd;
        return nullptr;
    }

    // Event lists over a vector of param value events.
    struct InList {
        std::vector<clap_event_param_value_t> events;
        clap_input_events_t list;
    };
    static uint32_t SONIVEX_CLAP_ABI inSize(const clap_input_events_t* l) {
        return static_cast<uint32_t>(static_cast<const InList*>(l->ctx)->events.size());
    }
    static const clap_event_header_t* SONIVEX_CLAP_ABI inGet(const clap_input_events_t* l, uint32_t i) {
        const auto& e = static_cast<const InList*>(l->ctx)->events;
        // An index past the end gives null rather than a read outside the vector.
        return i < e.size() ? &e[i].header : nullptr;
    }
    static bool SONIVEX_CLAP_ABI outPush(const clap_output_events_t* l, const clap_event_header_t* h) {
        Host& s = *static_cast<Host*>(l->ctx);
        // The header is the first member of every CLAP event, so once its type is known the
        // pointer can be cast to the full event. Gestures carry no value and are recorded with
        // 0.0; other types are accepted but leave no record.
        if (h->type == CLAP_EVENT_PARAM_VALUE) {
            const auto* v = reinterpret_cast<const clap_event_param_value_t*>(h);
            s.received.push_back({h->type, v->param_id, v->value});
        } else if (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END) {
            const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(h);
            s.received.push_back({h->type, g->param_id, 0.0});
        }
        return true;
    }
    static void fill(InList& in, const std::vector<Event>& events) {
        for (const Event& e : events) {
            clap_event_param_value_t v{};
            // The time is the frame within the block. CLAP expects a list sorted by time and
            // nothing here sorts it, so the caller's order has to be right already.
            v.header = {sizeof v, e.frame, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            v.param_id = e.id;
            // In CLAP -1 is a wildcard, so the value applies to the parameter as a whole and not
            // to one note, port, channel or key.
            v.note_id = -1;
            v.port_index = v.channel = v.key = -1;
            v.value = e.value;
            in.events.push_back(v);
        }
        // The list points back at the struct that holds it, so an InList must not be moved or
        // copied between this call and the plug-in's use of it. Callers keep it in a local
        // variable across the call.
        in.list = {&in, inSize, inGet};
    }
};

Host::Host(const char* pluginId) {
    host_.clap_version = {1, 2, 0};
    host_.host_data = this;
    host_.name = "sonivex-clap-tests";
    host_.vendor = "Kestrow Systems";
    host_.url = "";
    host_.version = "1";
    host_.get_extension = HostCallbacks::extension;
    host_.request_restart = HostCallbacks::requestRestart;
    host_.request_process = HostCallbacks::requestProcess;
    host_.request_callback = HostCallbacks::requestCallback;
    const clap_plugin_entry_t* e = entry();
    // Each early return leaves no plug-in behind, which the destructor checks for.
    if (e == nullptr) return;
    const auto* factory = static_cast<const clap_plugin_factory_t*>(e->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr) return;
    plugin_ = factory->create_plugin(factory, &host_, pluginId);
    if (plugin_ == nullptr) return;
    if (!plugin_->init(plugin_)) {
        // A plug-in whose init failed still has to be destroyed. Clearing the pointer keeps the
        // destructor from doing it a second time.
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
        return;
    }
    const auto* ports = extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    clap_audio_port_info_t info{};
    // Input port 0 decides the channel count, which run() uses to split interleaved audio. Without
    // the extension or the port, channels_ keeps its initial value.
    if (ports != nullptr && ports->get(plugin_, 0, true, &info)) channels_ = static_cast<int>(info.channel_count);
}

Host::~Host() {
    if (plugin_ == nullptr) return;
    // CLAP allows destroy only on a plug-in that is not active.
    deactivate();
    plugin_->destroy(plugin_);
}

bool Host::activate(double rate, uint32_t maxFrames) {
    // Both values are kept so that restart() can activate again with the same settings.
    rate_ = rate;
    maxFrames_ = maxFrames;
    active_ = plugin_->activate(plugin_, rate, 1, maxFrames) && plugin_->start_processing(plugin_);
    return active_;
}

void Host::deactivate() {
    // Makes a second call harmless, as when a test deactivates and the destructor then does so
    // too. The calls below mirror activate() in reverse: processing stops before the plug-in is
    // deactivated.
    if (!active_) return;
    plugin_->stop_processing(plugin_);
    plugin_->deactivate(plugin_);
    active_ = false;
}

bool Host::restart() {
    deactivate();
    return activate(rate_, maxFrames_);
}

// Runs one block through one input and one output port, with a pointer per channel in each vector.
// Event frames count from this block's start, and frames must not exceed the maximum given to
// activate().
clap_process_status Host::process(const std::vector<float*>& in, const std::vector<float*>& out, uint32_t frames,
                                  const std::vector<Event>& events) {
    HostCallbacks::InList list;
    HostCallbacks::fill(list, events);
    const clap_output_events_t outList = {this, HostCallbacks::outPush};
    clap_audio_buffer_t inBuffer{const_cast<float**>(in.data()), nullptr, static_cast<uint32_t>(in.size()), 0, 0};
    clap_audio_buffer_t outBuffer{const_cast<float**>(out.data()), nullptr, static_cast<uint32_t>(out.size()), 0, 0};
    // Zeroing leaves the transport null, which in CLAP means a free-running host; the -1 below
    // says that no steady time is available.
    clap_process_t p{};
    p.steady_time = -1;
    p.frames_count = frames;
    p.audio_inputs = &inBuffer;
    p.audio_outputs = &outBuffer;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = &list.list;
    p.out_events = &outList;
    const clap_process_status status = plugin_->process(plugin_, &p);
    // The plug-in writes the mask into a local buffer struct, so it is copied out before that goes
    // away.
    lastConstantMask = outBuffer.constant_mask;
    return status;
}

// Splits the interleaved input into blocks, passes each through process() and interleaves the
// output again. The block must not exceed activate()'s maximum; the last may be shorter, so 100
// frames in blocks of 64 go as 64 and 36.
std::vector<float> Host::run(const std::vector<float>& interleaved, int block, const std::vector<Event>& events) {
    const int n = channels_;
    const int frames = static_cast<int>(interleaved.size()) / n;
    std::vector<std::vector<float>> in(n, std::vector<float>(block)), out(n, std::vector<float>(block));
    std::vector<float*> ip(n), op(n);
    for (int c = 0; c < n; ++c) {
        ip[c] = in[c].data();
        op[c] = out[c].data();
    }
    std::vector<float> result(interleaved.size());
    size_t next = 0;
    for (int start = 0; start < frames; start += block) {
        const int count = std::min(block, frames - start);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < n; ++c) in[c][i] = interleaved[(start + i) * n + c];
        std::vector<Event> here;
        // next carries on from block to block, so events must come sorted by frame: one out of
        // order holds back those behind it. Events at or past the end of the audio are not sent.
        while (next < events.size() && events[next].frame < static_cast<uint32_t>(start + count)) {
            Event e = events[next++];
            // From stream time to block time: with blocks of 64, an event at frame 100 falls in
            // the block starting at 64 and is sent at 36.
            e.frame -= static_cast<uint32_t>(start);
            here.push_back(e);
        }
        process(ip, op, static_cast<uint32_t>(count), here);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < n; ++c) result[(start + i) * n + c] = out[c][i];
    }
    return result;
}

// Hands over parameter events without any audio; what the plug-in sends back lands in received, as
// it does from process(). The plug-in must offer the params extension.
void Host::flush(const std::vector<Event>& events) {
    HostCallbacks::InList list;
    HostCallbacks::fill(list, events);
    const clap_output_events_t outList = {this, HostCallbacks::outPush};
    extension<clap_plugin_params_t>(CLAP_EXT_PARAMS)->flush(plugin_, &list.list, &outList);
}

double Host::value(uint32_t id) const {
    // Stays -1.0 if the plug-in writes nothing, as it may for an id it does not know.
    double v = -1.0;
    extension<clap_plugin_params_t>(CLAP_EXT_PARAMS)->get_value(plugin_, id, &v);
    return v;
}

namespace {
// A stream that takes or gives at most 7 bytes a call, as a host's may.
struct Bytes {
    std::vector<uint8_t> data;
    size_t at = 0;
};
int64_t SONIVEX_CLAP_ABI writeSome(const clap_ostream_t* s, const void* buffer, uint64_t size) {
    auto& b = *static_cast<Bytes*>(s->ctx);
    // Short writes make the plug-in loop until all is taken: 20 bytes need three calls, of 7, 7
    // and 6.
    const size_t n = size < 7 ? static_cast<size_t>(size) : 7;
    b.data.insert(b.data.end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + n);
    return static_cast<int64_t>(n);
}
int64_t SONIVEX_CLAP_ABI readSome(const clap_istream_t* s, void* buffer, uint64_t size) {
    auto& b = *static_cast<Bytes*>(s->ctx);
    // The least of what is left, 7 and the size asked for. At the end of the data this comes to 0,
    // which CLAP reads as end of file.
    size_t n = b.data.size() - b.at;
    if (n > 7) n = 7;
    if (n > size) n = static_cast<size_t>(size);
    if (n > 0) std::memcpy(buffer, b.data.data() + b.at, n);
    b.at += n;
    return static_cast<int64_t>(n);
}
}  // namespace

std::vector<uint8_t> Host::save() const {
    Bytes b;
    const clap_ostream_t stream = {&b, writeSome};
    // A refused save gives an empty vector, dropping whatever was written before the refusal.
    if (!extension<clap_plugin_state_t>(CLAP_EXT_STATE)->save(plugin_, &stream)) return {};
    return b.data;
}

bool Host::load(const std::vector<uint8_t>& blob) const {
    // The stream reads from its own copy, starting at byte 0, so one blob can be loaded
    // repeatedly.
    Bytes b{blob, 0};
    const clap_istream_t stream = {&b, readSome};
    return extension<clap_plugin_state_t>(CLAP_EXT_STATE)->load(plugin_, &stream);
}

void Host::pumpPanel() {
    const auto* timer = extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
    const auto* fd = extension<clap_plugin_posix_fd_support_t>(CLAP_EXT_POSIX_FD_SUPPORT);
    // Copies, because a callback may register or unregister timers and descriptors, which would
    // change the maps while they are being walked. Each timer fires once per call whatever its
    // period, and each descriptor is reported readable whatever its flags.
    const std::map<clap_id, uint32_t> t = timers;
    const std::map<int, uint32_t> f = fds;
    for (const auto& [id, period] : t)
        if (timer != nullptr) timer->on_timer(plugin_, id);
    for (const auto& [d, flags] : f)
        if (fd != nullptr) fd->on_fd(plugin_, d, CLAP_POSIX_FD_READ);
}

std::vector<float> music(int channels, int frames, uint32_t seed) {
    // Tones and noise at a moderate level, different in each channel.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    std::vector<float> v(static_cast<size_t>(channels) * frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double t = i / 44100.0;
            // The peaks add up to at most 0.3 + 0.2 + 0.05 = 0.55, well under full scale. The low
            // tone is 55 Hz in channel 0 and 75 Hz in channel 1; the high one differs only in
            // phase.
            v[static_cast<size_t>(i) * channels + c] = static_cast<float>(
                0.3 * std::sin(2 * 3.141592653589793 * (55.0 + 20 * c) * t) +
                0.2 * std::sin(2 * 3.141592653589793 * 3100.0 * t + c) + noise(gen));
        }
    return v;
}

// Gives each float's bit pattern, for exact comparison: 0.0 and -0.0 compare equal as floats but
// differ here, while a NaN matches an identical NaN.
std::vector<uint32_t> bits(const std::vector<float>& v) {
    std::vector<uint32_t> b(v.size());
    std::memcpy(b.data(), v.data(), v.size() * 4);
    return b;
}

}  // namespace sonivex::claptest
