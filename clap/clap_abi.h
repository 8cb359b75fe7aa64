// The part of the CLAP plug-in ABI (version 1.2) that Sonivex uses, declared
// here from the format's public documentation: the entry point, the plug-in
// factory, the plug-in and host records, processing and events, and the
// extensions the plug-ins implement or call. Plain C layout, the same on
// every platform the format runs on; the sizes and offsets at the end pin
// it (checked against the format's reference headers on Linux x86-64,
// Windows x86-64 and Windows i686).
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
// On 32-bit Windows the calling convention decides who clears the stack, so the function pointers
// below all name it; a compiler switch that changes the default convention then can't break the
// calls between host and plug-in.
#define SONIVEX_CLAP_ABI __cdecl
#define SONIVEX_CLAP_EXPORT __declspec(dllexport)
#else
#define SONIVEX_CLAP_ABI
#define SONIVEX_CLAP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

typedef uint32_t clap_id;
// All bits set, 4294967295. No parameter, port or timer may take it as its id, and a port with no
// in-place partner puts it in in_place_pair.
static const clap_id CLAP_INVALID_ID = UINT32_MAX;

enum { CLAP_NAME_SIZE = 256, CLAP_PATH_SIZE = 1024 };

typedef struct clap_version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

// The version these declarations follow; a host takes any 1.x plug-in.
#define SONIVEX_CLAP_VERSION {1, 2, 0}

// ---- streams (state) ------------------------------------------------------

typedef struct clap_istream {
    // Belongs to the host, which gets the stream back as the first argument of read. A read may
    // return fewer bytes than asked before the end, so a loader has to loop.
    void* ctx;
    // Bytes read, 0 at the end, -1 on an error.
    int64_t(SONIVEX_CLAP_ABI* read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

// A writer has to loop as well: if 1000 bytes are asked and 400 are returned, the next call starts
// 400 bytes further on and asks for 600.
typedef struct clap_ostream {
    void* ctx;
    // Bytes written (possibly fewer than asked), -1 on an error.
    int64_t(SONIVEX_CLAP_ABI* write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

// ---- events ---------------------------------------------------------------

typedef struct clap_event_header {
    // The header comes first in an event record, so a pointer to it can be cast to the full type
    // once space_id and type have been checked. The size lets a reader copy or skip an event whose
    // type it doesn't know.
    uint32_t size;  // of the whole event, header included
    uint32_t time;  // frame within the block
    // Type numbers have a meaning only within their space, so this has to be compared before type;
    // a 5 in another space is no parameter value.
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
} clap_event_header_t;

static const uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

enum {
    CLAP_EVENT_IS_LIVE = 1 << 0,
    CLAP_EVENT_DONT_RECORD = 1 << 1,
};

enum {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// After the 16-byte header and the id, a 64-bit target pads four bytes before the cookie. After
// key, both kinds of target pad to the next multiple of 8 for value: from 42 to 48, or from 34 to
// 40.
typedef struct clap_event_param_value {
    clap_event_header_t header;
    clap_id param_id;
    // The pointer the plug-in gave in clap_param_info, handed back by the host to spare a lookup.
    // It may be null, so param_id has to be enough to find the parameter.
    void* cookie;
    // -1 for "any": a value for the whole parameter, not one note's.
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
} clap_event_param_value_t;

// Begin and end share this record and differ only in header.type; a begin needs its end with the
// same param_id.
typedef struct clap_event_param_gesture {
    clap_event_header_t header;
    clap_id param_id;
} clap_event_param_gesture_t;

// The host owns the list and its events, sorted by time. A pointer from get is good only during
// the process or flush call that brought the list, and index runs from 0 to size minus 1.
typedef struct clap_input_events {
    void* ctx;
    uint32_t(SONIVEX_CLAP_ABI* size)(const struct clap_input_events* list);
    const clap_event_header_t*(SONIVEX_CLAP_ABI* get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

typedef struct clap_output_events {
    void* ctx;
    bool(SONIVEX_CLAP_ABI* try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

// ---- processing -----------------------------------------------------------

typedef struct clap_audio_buffer {
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // Two constant channels set both low bits, so the mask is 3. It is only a hint: a writer that
    // sets a bit still has to fill the channel.
    uint64_t constant_mask;  // bit c: channel c holds data32[c][0] throughout
} clap_audio_buffer_t;

struct clap_event_transport;

typedef struct clap_process {
    int64_t steady_time;
    uint32_t frames_count;
    const struct clap_event_transport* transport;
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

typedef int32_t clap_process_status;
enum {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

// ---- host, plug-in, descriptor, factory, entry ----------------------------

typedef struct clap_host {
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void*(SONIVEX_CLAP_ABI* get_extension)(const struct clap_host* host, const char* extension_id);
    void(SONIVEX_CLAP_ABI* request_restart)(const struct clap_host* host);
    void(SONIVEX_CLAP_ABI* request_process)(const struct clap_host* host);
    void(SONIVEX_CLAP_ABI* request_callback)(const struct clap_host* host);
} clap_host_t;

typedef struct clap_plugin_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;  // ends with a null pointer
} clap_plugin_descriptor_t;

typedef struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    // The host's order is init, activate, start_processing, any number of process calls,
    // stop_processing, deactivate, destroy. The steps from activate to deactivate may repeat, and
    // destroy still has to follow a failed init.
    bool(SONIVEX_CLAP_ABI* init)(const struct clap_plugin* plugin);
    void(SONIVEX_CLAP_ABI* destroy)(const struct clap_plugin* plugin);
    // The place to allocate for max_frames_count: process gets no more frames than that, and a
    // change of sample rate or limits comes only through deactivate and a new activate.
    bool(SONIVEX_CLAP_ABI* activate)(const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                                     uint32_t max_frames_count);
    void(SONIVEX_CLAP_ABI* deactivate)(const struct clap_plugin* plugin);
    bool(SONIVEX_CLAP_ABI* start_processing)(const struct clap_plugin* plugin);
    void(SONIVEX_CLAP_ABI* stop_processing)(const struct clap_plugin* plugin);
    void(SONIVEX_CLAP_ABI* reset)(const struct clap_plugin* plugin);
    clap_process_status(SONIVEX_CLAP_ABI* process)(const struct clap_plugin* plugin, const clap_process_t* process);
    const void*(SONIVEX_CLAP_ABI* get_extension)(const struct clap_plugin* plugin, const char* id);
    void(SONIVEX_CLAP_ABI* on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"

// Descriptors are found by index, from 0 to the count minus 1, but plug-ins are created by the id
// in the descriptor. A new plug-in isn't initialised yet; the host calls its init next.
typedef struct clap_plugin_factory {
    uint32_t(SONIVEX_CLAP_ABI* get_plugin_count)(const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t*(SONIVEX_CLAP_ABI* get_plugin_descriptor)(const struct clap_plugin_factory* factory,
                                                                            uint32_t index);
    const clap_plugin_t*(SONIVEX_CLAP_ABI* create_plugin)(const struct clap_plugin_factory* factory,
                                                         const clap_host_t* host, const char* plugin_id);
} clap_plugin_factory_t;

// The record a host looks up in the loaded module under the name clap_entry. init has to succeed
// before get_factory is called, and get_factory answers an unknown id with null.
typedef struct clap_plugin_entry {
    clap_version_t clap_version;
    bool(SONIVEX_CLAP_ABI* init)(const char* plugin_path);
    void(SONIVEX_CLAP_ABI* deinit)(void);
    const void*(SONIVEX_CLAP_ABI* get_factory)(const char* factory_id);
} clap_plugin_entry_t;

// ---- extension: params ----------------------------------------------------

#define CLAP_EXT_PARAMS "clap.params"

enum {
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
    CLAP_PARAM_IS_ENUM = 1 << 16,
};
typedef uint32_t clap_param_info_flags;

typedef struct clap_param_info {
    // Hosts store automation under this id, so it must stay the same for a parameter from one
    // release to the next; the index given to get_info may change.
    clap_id id;
    clap_param_info_flags flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
} clap_param_info_t;

typedef struct clap_plugin_params {
    uint32_t(SONIVEX_CLAP_ABI* count)(const clap_plugin_t* plugin);
    // Takes an index, while the value and text calls below take the id. The compiler doesn't
    // notice a mix-up, since both are 32-bit unsigned numbers.
    bool(SONIVEX_CLAP_ABI* get_info)(const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool(SONIVEX_CLAP_ABI* get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    bool(SONIVEX_CLAP_ABI* value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value,
                                          char* out_buffer, uint32_t out_buffer_capacity);
    bool(SONIVEX_CLAP_ABI* text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                                          double* out_value);
    // Carries parameter events while no process call does, so it must apply them the same way. The
    // host never runs it at the same time as process.
    void(SONIVEX_CLAP_ABI* flush)(const clap_plugin_t* plugin, const clap_input_events_t* in,
                                  const clap_output_events_t* out);
} clap_plugin_params_t;

enum {
    CLAP_PARAM_RESCAN_VALUES = 1 << 0,
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    CLAP_PARAM_RESCAN_ALL = 1 << 3,
};
typedef uint32_t clap_param_rescan_flags;

typedef struct clap_host_params {
    void(SONIVEX_CLAP_ABI* rescan)(const clap_host_t* host, clap_param_rescan_flags flags);
    void(SONIVEX_CLAP_ABI* clear)(const clap_host_t* host, clap_id param_id, uint32_t flags);
    void(SONIVEX_CLAP_ABI* request_flush)(const clap_host_t* host);
} clap_host_params_t;

// ---- extension: audio-ports -----------------------------------------------

#define CLAP_EXT_AUDIO_PORTS "clap.audio-ports"
#define CLAP_PORT_MONO "mono"
#define CLAP_PORT_STEREO "stereo"

enum {
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

typedef struct clap_audio_port_info {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // The id of the port on the other side that may share this one's buffers, or CLAP_INVALID_ID.
    // With a pair set, process has to work when input and output pointers are equal.
    clap_id in_place_pair;
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports {
    // Inputs and outputs are numbered apart, each from 0, so index 0 can name two ports and
    // is_input picks one.
    uint32_t(SONIVEX_CLAP_ABI* count)(const clap_plugin_t* plugin, bool is_input);
    bool(SONIVEX_CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                                clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

// ---- extensions: latency, tail, state, render -----------------------------

#define CLAP_EXT_LATENCY "clap.latency"
typedef struct clap_plugin_latency {
    uint32_t(SONIVEX_CLAP_ABI* get)(const clap_plugin_t* plugin);
} clap_plugin_latency_t;
typedef struct clap_host_latency {
    void(SONIVEX_CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_latency_t;

#define CLAP_EXT_TAIL "clap.tail"
typedef struct clap_plugin_tail {
    uint32_t(SONIVEX_CLAP_ABI* get)(const clap_plugin_t* plugin);
} clap_plugin_tail_t;
typedef struct clap_host_tail {
    void(SONIVEX_CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_tail_t;

#define CLAP_EXT_STATE "clap.state"
typedef struct clap_plugin_state {
    // No length is passed either way: load learns the end from read returning 0. False from either
    // call tells the host that the state was not saved or restored.
    bool(SONIVEX_CLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool(SONIVEX_CLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;
typedef struct clap_host_state {
    void(SONIVEX_CLAP_ABI* mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

#define CLAP_EXT_RENDER "clap.render"
enum {
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};
typedef int32_t clap_plugin_render_mode;
typedef struct clap_plugin_render {
    bool(SONIVEX_CLAP_ABI* has_hard_realtime_requirement)(const clap_plugin_t* plugin);
    bool(SONIVEX_CLAP_ABI* set)(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
} clap_plugin_render_t;

// ---- extension: gui, and the host's timers and file descriptors ------------

#define CLAP_EXT_GUI "clap.gui"
#define CLAP_WINDOW_API_WIN32 "win32"
#define CLAP_WINDOW_API_X11 "x11"

typedef struct clap_window {
    // Says which union member is valid, so its text has to be compared before one is read. The
    // union is pointer-sized even where unsigned long has 4 bytes, as on 64-bit Windows, because
    // its other members are pointers.
    const char* api;
    union {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
} clap_window_t;

typedef struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

typedef struct clap_plugin_gui {
    bool(SONIVEX_CLAP_ABI* is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool(SONIVEX_CLAP_ABI* get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
    // Comes before the calls on sizes, parents and showing. An embedded panel (is_floating false)
    // then gets set_parent, a floating one set_transient, and destroy ends what create began.
    bool(SONIVEX_CLAP_ABI* create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    void(SONIVEX_CLAP_ABI* destroy)(const clap_plugin_t* plugin);
    bool(SONIVEX_CLAP_ABI* set_scale)(const clap_plugin_t* plugin, double scale);
    bool(SONIVEX_CLAP_ABI* get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool(SONIVEX_CLAP_ABI* can_resize)(const clap_plugin_t* plugin);
    bool(SONIVEX_CLAP_ABI* get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    bool(SONIVEX_CLAP_ABI* adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool(SONIVEX_CLAP_ABI* set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool(SONIVEX_CLAP_ABI* set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    bool(SONIVEX_CLAP_ABI* set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    void(SONIVEX_CLAP_ABI* suggest_title)(const clap_plugin_t* plugin, const char* title);
    bool(SONIVEX_CLAP_ABI* show)(const clap_plugin_t* plugin);
    bool(SONIVEX_CLAP_ABI* hide)(const clap_plugin_t* plugin);
} clap_plugin_gui_t;

typedef struct clap_host_gui {
    void(SONIVEX_CLAP_ABI* resize_hints_changed)(const clap_host_t* host);
    bool(SONIVEX_CLAP_ABI* request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
    bool(SONIVEX_CLAP_ABI* request_show)(const clap_host_t* host);
    bool(SONIVEX_CLAP_ABI* request_hide)(const clap_host_t* host);
    void(SONIVEX_CLAP_ABI* closed)(const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

#define CLAP_EXT_TIMER_SUPPORT "clap.timer-support"
typedef struct clap_plugin_timer_support {
    void(SONIVEX_CLAP_ABI* on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;
typedef struct clap_host_timer_support {
    // The host picks the id and writes it to timer_id. on_timer then gets the same id, which tells
    // several timers apart, and unregister_timer needs it.
    bool(SONIVEX_CLAP_ABI* register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool(SONIVEX_CLAP_ABI* unregister_timer)(const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

#define CLAP_EXT_POSIX_FD_SUPPORT "clap.posix-fd-support"
enum {
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;
typedef struct clap_plugin_posix_fd_support {
    void(SONIVEX_CLAP_ABI* on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;
typedef struct clap_host_posix_fd_support {
    bool(SONIVEX_CLAP_ABI* register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool(SONIVEX_CLAP_ABI* modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    // Has to come before the descriptor is closed, since the system may give the same number to
    // another file.
    bool(SONIVEX_CLAP_ABI* unregister_fd)(const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

}  // extern "C"

// ---- the layout, pinned --------------------------------------------------
// Pointer-size dependent records take their size from the pointer size; the
// numbers were measured with the format's reference headers for both.
namespace sonivex::clap_layout {
constexpr size_t P = sizeof(void*);
static_assert(sizeof(clap_version_t) == 12);
static_assert(sizeof(clap_event_header_t) == 16);
static_assert(offsetof(clap_event_param_value_t, param_id) == 16);
static_assert(offsetof(clap_event_param_value_t, cookie) == (P == 8 ? 24 : 20));
static_assert(offsetof(clap_event_param_value_t, note_id) == (P == 8 ? 32 : 24));
static_assert(offsetof(clap_event_param_value_t, key) == (P == 8 ? 40 : 32));
static_assert(offsetof(clap_event_param_value_t, value) == (P == 8 ? 48 : 40));
static_assert(sizeof(clap_event_param_value_t) == (P == 8 ? 56 : 48));
static_assert(sizeof(clap_event_param_gesture_t) == 20);
static_assert(offsetof(clap_audio_buffer_t, channel_count) == 2 * P);
// Two pointers and two 32-bit numbers: 16 + 8 = 24, or 8 + 8 = 16, both multiples of 8 as the
// 64-bit mask needs.
static_assert(offsetof(clap_audio_buffer_t, constant_mask) == (P == 8 ? 24 : 16));
static_assert(sizeof(clap_audio_buffer_t) == (P == 8 ? 32 : 24));
static_assert(offsetof(clap_process_t, frames_count) == 8);
static_assert(offsetof(clap_process_t, audio_inputs_count) == (P == 8 ? 40 : 24));
static_assert(offsetof(clap_process_t, in_events) == (P == 8 ? 48 : 32));
static_assert(sizeof(clap_process_t) == (P == 8 ? 64 : 40));
static_assert(offsetof(clap_host_t, host_data) == (P == 8 ? 16 : 12));
static_assert(sizeof(clap_host_t) == (P == 8 ? 88 : 48));
static_assert(offsetof(clap_plugin_descriptor_t, id) == (P == 8 ? 16 : 12));
// Nine pointers follow the version: 16 + 72 = 88 bytes with 64-bit pointers, 12 + 36 = 48 with
// 32-bit ones.
static_assert(sizeof(clap_plugin_descriptor_t) == (P == 8 ? 88 : 48));
static_assert(sizeof(clap_plugin_t) == 12 * P);
static_assert(sizeof(clap_plugin_entry_t) == (P == 8 ? 40 : 24));
static_assert(offsetof(clap_param_info_t, name) == (P == 8 ? 16 : 12));
// The doubles sit on 8 bytes on every target, Windows i686 included.
static_assert(offsetof(clap_param_info_t, min_value) == 1296);
// The name starts at 16 or 12 and 256 + 1024 = 1280 bytes of text follow, so 32-bit targets pad
// from 1292 to 1296. Both then end at 1296 + 3 * 8 = 1320.
static_assert(sizeof(clap_param_info_t) == 1320);
static_assert(offsetof(clap_audio_port_info_t, channel_count) == 264);
static_assert(offsetof(clap_audio_port_info_t, port_type) == (P == 8 ? 272 : 268));
// With 64-bit pointers in_place_pair ends at 284 and the record is padded to 288, so that
// port_type stays aligned in an array; with 32-bit ones 272 + 4 = 276 needs no padding.
static_assert(sizeof(clap_audio_port_info_t) == (P == 8 ? 288 : 276));
static_assert(sizeof(clap_window_t) == 2 * P);
static_assert(sizeof(clap_gui_resize_hints_t) == 12);
// Records made of function pointers alone are checked by their count. A call added or dropped
// changes the size, but two swapped calls go unnoticed, so the order has to be kept by hand.
static_assert(sizeof(clap_plugin_gui_t) == 15 * P);
static_assert(sizeof(clap_host_gui_t) == 5 * P);
static_assert(sizeof(clap_plugin_params_t) == 6 * P);
static_assert(sizeof(clap_host_params_t) == 3 * P);
static_assert(sizeof(clap_input_events_t) == 3 * P);
static_assert(sizeof(clap_host_posix_fd_support_t) == 3 * P);
}  // namespace sonivex::clap_layout
