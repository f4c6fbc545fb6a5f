/*
 * Declares, with C layout, the structures, function-pointer tables, flag constants and extension
 * id strings through which a CLAP host and a plug-in call each other, then checks every size and
 * most field offsets at compile time. The types chain together: clap_plugin_entry_t::get_factory
 * takes an id such as CLAP_PLUGIN_FACTORY_ID and returns a pointer to be read as
 * clap_plugin_factory_t, whose create_plugin yields a clap_plugin_t. That plug-in's get_extension,
 * given an id such as CLAP_EXT_PARAMS, returns the matching clap_plugin_*_t table, while the
 * host's get_extension returns the clap_host_*_t tables. Audio and events reach the plug-in in one
 * clap_process_t per block, and every event begins with the same clap_event_header_t.
 */
#pragma once

// Our own declarations of the CLAP 1.2 C ABI: the part that this plug-in uses or answers.
//
// A host reads these structures blindly through pointers, so every field order, type, constant
// and string id below is part of a binary contract. The static_asserts at the end pin the sizes
// and offsets for Linux x86-64 (LP64, 8-byte pointers); change nothing here without reading
// the public CLAP documentation for that structure first.
//
// Conventions of the ABI that matter to callers:
//  - every function is a plain C function (default calling convention on Linux x86-64);
//  - strings are UTF-8, zero-terminated; fixed-size name buffers hold CLAP_NAME_SIZE bytes;
//  - a host or plug-in answers nullptr for an extension id it does not know.

#include <cstddef>
#include <cstdint>

// Gives the function-pointer types and the inline function below C language linkage, so their
// types match what C code on the other side declares.
extern "C"
{

//==============================================================================
// Version

struct clap_version_t
{
    // Three 32-bit fields with no padding, so the struct is 12 bytes; where it comes first in a
    // struct, a following pointer lands at offset 16.
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

inline constexpr uint32_t CLAP_VERSION_MAJOR = 1;
inline constexpr uint32_t CLAP_VERSION_MINOR = 2;
inline constexpr uint32_t CLAP_VERSION_REVISION = 0;
// Braced from the three constants above, so it reads {1, 2, 0}.
inline constexpr clap_version_t CLAP_VERSION { CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION };

// Versions 0.x were experimental; every 1.x is compatible with every other 1.x.
inline constexpr bool clap_version_is_compatible (clap_version_t v) { return v.major >= 1; }

//==============================================================================
// Basic types and sizes

typedef uint32_t clap_id;
// UINT32_MAX is 4294967295, so a valid id is any value below that.
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

// A zero-terminated name in a buffer of this size carries at most 255 bytes of text.
inline constexpr uint32_t CLAP_NAME_SIZE = 256;
// The module path of a parameter uses this size, so it carries at most 1023 bytes of text.
inline constexpr uint32_t CLAP_PATH_SIZE = 1024;

// Fixed-point song positions: value = real value * 2^31.
typedef int64_t clap_beattime;
// Both positions are signed, so times before zero stay representable.
typedef int64_t clap_sectime;
// Worked example: 1.5 beats is stored as 1.5 * 2147483648 = 3221225472.
inline constexpr int64_t CLAP_BEATTIME_FACTOR = 1LL << 31;
// Same scale as beats: 2.25 seconds is stored as 4831838208.
inline constexpr int64_t CLAP_SECTIME_FACTOR = 1LL << 31;

// Declared ahead so that the function-pointer fields inside clap_plugin and clap_host can name
// their own struct before its definition ends.
struct clap_plugin;
struct clap_host;
typedef struct clap_plugin clap_plugin_t;
typedef struct clap_host clap_host_t;

//==============================================================================
// Streams (state)

// read: returns the number of bytes read, 0 at the end of the stream, -1 on error.
struct clap_istream_t
{
    // Opaque to the reader of the stream; the callee reaches it through the stream pointer passed
    // back into read.
    void* ctx;
    // Signed 64-bit result so the -1 error sits apart from every real byte count.
    int64_t (*read) (const clap_istream_t* stream, void* buffer, uint64_t size);
};

// write: returns the number of bytes written (possibly fewer than asked), -1 on error.
struct clap_ostream_t
{
    void* ctx;
    // Since a write may take fewer bytes, a caller advances buffer by the returned count and calls
    // again until everything is written or -1 comes back.
    int64_t (*write) (const clap_ostream_t* stream, const void* buffer, uint64_t size);
};

//==============================================================================
// Events

struct clap_event_header_t
{
    uint32_t size;      // size of the whole event, header included
    uint32_t time;      // sample offset within the block
    uint16_t space_id;  // event space; core events use CLAP_CORE_EVENT_SPACE_ID
    // The type is read within the space named by space_id, so type 5 means a parameter value only
    // when space_id is 0.
    uint16_t type;
    uint32_t flags;     // clap_event_flags
};

// The event type numbers listed below are defined only within this space.
inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

enum clap_event_flags : uint32_t
{
    // Separate bits, so both may be set: IS_LIVE | DONT_RECORD is 3.
    CLAP_EVENT_IS_LIVE = 1u << 0,
    CLAP_EVENT_DONT_RECORD = 1u << 1,
};

// Because every event struct has its header at offset 0, a reader checks space_id and type on the
// header and then casts the header pointer to the struct listed for that type.
enum : uint16_t
{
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

// A parameter's new plain value. -1 in note_id, port_index, channel and key means "all".
struct clap_event_param_value_t
{
    // The header sits first, so the struct starts where the header pointer from the input list
    // points.
    clap_event_header_t header;
    // Holds a parameter's id from clap_param_info_t::id, not its index in the get_info order.
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // Aligned to 8, so 6 bytes of padding follow key (which ends at 42) and value sits at 48,
    // making the event 56 bytes.
    double value;
};

struct clap_event_param_gesture_t
{
    clap_event_header_t header;
    // Nothing here is wider than 4 bytes, so the struct ends at 20 with no trailing padding.
    clap_id param_id;
};

enum clap_transport_flags : uint32_t
{
    // Distinct bits that combine by OR, for example HAS_TEMPO | IS_PLAYING gives 0x11.
    CLAP_TRANSPORT_HAS_TEMPO = 1u << 0,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1u << 1,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1u << 2,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1u << 3,
    CLAP_TRANSPORT_IS_PLAYING = 1u << 4,
    CLAP_TRANSPORT_IS_RECORDING = 1u << 5,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1u << 6,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1u << 7,
};

// Beats are quarter notes.
struct clap_event_transport_t
{
    clap_event_header_t header;
    uint32_t flags;                 // clap_transport_flags
    // Fixed point as described above: 4 beats reads as 8589934592.
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;                   // beats per minute
    // Worked example: starting at 120 with 0.001 per sample, the tempo after 512 samples is
    // 120.512.
    double tempo_inc;               // tempo change per sample
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;        // start of the current bar
    int32_t bar_number;             // bar at song position 0 is 0
    // A 6/8 bar reads as tsig_num 6 and tsig_denom 8.
    uint16_t tsig_num;
    uint16_t tsig_denom;
};

// One short MIDI 1.0 message (up to three bytes).
struct clap_event_midi_t
{
    clap_event_header_t header;
    uint16_t port_index;
    // Holds a raw MIDI 1.0 message, e.g. a note-on for middle C at velocity 100 on the first
    // channel is {0x90, 60, 100}; the bytes end at 21 and padding rounds the struct to 24.
    uint8_t data[3];
};

// Sorted by time. get: the host owns the event; it stays valid during the call that gave the list.
struct clap_input_events_t
{
    void* ctx;
    // With size n, valid indices for get run from 0 to n - 1, in time order.
    uint32_t (*size) (const clap_input_events_t* list);
    const clap_event_header_t* (*get) (const clap_input_events_t* list, uint32_t index);
};

// try_push copies the event; returns false when the host's queue is full.
struct clap_output_events_t
{
    void* ctx;
    // Because the host copies, the pushed event may live on the caller's stack and be reused right
    // after the call.
    bool (*try_push) (const clap_output_events_t* list, const clap_event_header_t* event);
};

//==============================================================================
// Audio buffers and the process call

struct clap_audio_buffer_t
{
    // Each is an array of per-channel sample pointers, indexed 0 to channel_count - 1.
    float** data32;         // either data32 or data64 is set, never both
    double** data64;
    uint32_t channel_count;
    uint32_t latency;       // latency from or to the audio interface
    // Being 64 bits wide, the mask describes channels 0 to 63; 0x3 marks both channels of a stereo
    // buffer as constant.
    uint64_t constant_mask; // bit n set: channel n holds one value for the whole block
};

enum : int32_t
{
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};
// Plain int32_t rather than the enum, so the process function returns one of the values above as a
// fixed-width integer.
typedef int32_t clap_process_status;

struct clap_process_t
{
    int64_t steady_time;   // sample counter, -1 when not available
    uint32_t frames_count;
    // Each of these points to an array with as many elements as the matching count field below.
    const clap_event_transport_t* transport; // nullptr for a free-running host without transport
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
};

//==============================================================================
// Host

struct clap_host
{
    // Placed first so a plug-in can read the host's version before touching any other field; the
    // 12-byte version pushes host_data to offset 16.
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // The returned pointer is read as the clap_host_*_t table belonging to that id, e.g.
    // CLAP_EXT_PARAMS pairs with clap_host_params_t.
    const void* (*get_extension) (const clap_host_t* host, const char* extension_id);
    void (*request_restart) (const clap_host_t* host);
    void (*request_process) (const clap_host_t* host);
    void (*request_callback) (const clap_host_t* host);
};

//==============================================================================
// Plug-in

struct clap_plugin_descriptor_t
{
    // Its 12 bytes leave 4 bytes of padding, so id sits at 16 and the nine pointers make the
    // struct 88 bytes.
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // A list such as { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DELAY, nullptr } ends
    // at the first nullptr.
    const char* const* features; // nullptr-terminated
};

struct clap_plugin
{
    const clap_plugin_descriptor_t* desc;
    // Every function below receives the clap_plugin_t back, so an implementation finds its own
    // object through this pointer.
    void* plugin_data;
    bool (*init) (const clap_plugin_t* plugin);
    void (*destroy) (const clap_plugin_t* plugin);
    // The sample rate and the frame-count range are handed over here, before processing starts.
    bool (*activate) (const clap_plugin_t* plugin, double sample_rate, uint32_t min_frames_count, uint32_t max_frames_count);
    void (*deactivate) (const clap_plugin_t* plugin);
    bool (*start_processing) (const clap_plugin_t* plugin);
    void (*stop_processing) (const clap_plugin_t* plugin);
    void (*reset) (const clap_plugin_t* plugin);
    clap_process_status (*process) (const clap_plugin_t* plugin, const clap_process_t* process);
    // The result is read as the clap_plugin_*_t table belonging to that id, e.g. CLAP_EXT_STATE
    // pairs with clap_plugin_state_t.
    const void* (*get_extension) (const clap_plugin_t* plugin, const char* id);
    void (*on_main_thread) (const clap_plugin_t* plugin);
};

// Feature strings are the entries of a descriptor's features list.
inline constexpr char CLAP_PLUGIN_FEATURE_AUDIO_EFFECT[] = "audio-effect";
inline constexpr char CLAP_PLUGIN_FEATURE_DELAY[] = "delay";

//==============================================================================
// Factory and entry

inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

struct clap_plugin_factory_t
{
    uint32_t (*get_plugin_count) (const clap_plugin_factory_t* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor) (const clap_plugin_factory_t* factory, uint32_t index);
    // plugin_id selects which descriptor to instantiate by matching its id string.
    const clap_plugin_t* (*create_plugin) (const clap_plugin_factory_t* factory, const clap_host_t* host, const char* plugin_id);
};

struct clap_plugin_entry_t
{
    // First field, so the version can be read before any function is called; the three pointers
    // then start at 16.
    clap_version_t clap_version;
    bool (*init) (const char* plugin_path);
    void (*deinit) (void);
    // For CLAP_PLUGIN_FACTORY_ID the result is read as clap_plugin_factory_t.
    const void* (*get_factory) (const char* factory_id);
};

//==============================================================================
// Extension: audio ports

inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
// Values for clap_audio_port_info_t::port_type.
inline constexpr char CLAP_PORT_MONO[] = "mono";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";

enum : uint32_t
{
    // Port flags combine by OR: IS_MAIN | SUPPORTS_64BITS is 3.
    CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

struct clap_audio_port_info_t
{
    // The 4-byte id places name at 4; name runs to 260, so flags sits at 260.
    clap_id id;                  // unique among the ports of one direction
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    // After channel_count ends at 268, 4 bytes of padding align this pointer to 272.
    const char* port_type;       // CLAP_PORT_STEREO, CLAP_PORT_MONO, or nullptr
    // Ends at 284, and the struct rounds up to 288 for the pointer's alignment.
    clap_id in_place_pair;       // the port of the other direction it can share buffers with
};

struct clap_plugin_audio_ports_t
{
    uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    // index ranges from 0 to count(plugin, is_input) - 1; the callee fills the caller's info
    // struct.
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
};

enum : uint32_t
{
    // Rescan flags combine by OR, e.g. NAMES | CHANNEL_COUNT is 5.
    CLAP_AUDIO_PORTS_RESCAN_NAMES = 1u << 0,
    CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1u << 1,
    CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1u << 2,
    CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1u << 3,
    CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1u << 4,
    CLAP_AUDIO_PORTS_RESCAN_LIST = 1u << 5,
};

struct clap_host_audio_ports_t
{
    bool (*is_rescan_flag_supported) (const clap_host_t* host, uint32_t flag);
    void (*rescan) (const clap_host_t* host, uint32_t flags);
};

//==============================================================================
// Extension: note ports

inline constexpr char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";

// A port supporting both CLAP and plain MIDI events sets supported_dialects to 3.
enum clap_note_dialect : uint32_t
{
    CLAP_NOTE_DIALECT_CLAP = 1u << 0,
    CLAP_NOTE_DIALECT_MIDI = 1u << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1u << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1u << 3,
};

struct clap_note_port_info_t
{
    clap_id id;
    uint32_t supported_dialects; // bit set of clap_note_dialect
    uint32_t preferred_dialect;  // one clap_note_dialect
    // Only 4-byte fields precede and the name is bytes, so the struct is 12 + 256 = 268 bytes with
    // no padding.
    char name[CLAP_NAME_SIZE];
};

struct clap_plugin_note_ports_t
{
    uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_note_port_info_t* info);
};

enum : uint32_t
{
    CLAP_NOTE_PORTS_RESCAN_ALL = 1u << 0,
    CLAP_NOTE_PORTS_RESCAN_NAMES = 1u << 1,
};

struct clap_host_note_ports_t
{
    uint32_t (*supported_dialects) (const clap_host_t* host);
    void (*rescan) (const clap_host_t* host, uint32_t flags);
};

//==============================================================================
// Extension: parameters

inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";

// Each flag is one bit; STEPPED | AUTOMATABLE is 1 + 32 = 33, and IS_ENUM alone is 65536.
enum : uint32_t
{
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9,
    CLAP_PARAM_IS_MODULATABLE = 1u << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1u << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1u << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1u << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1u << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
    CLAP_PARAM_IS_ENUM = 1u << 16,
};
typedef uint32_t clap_param_info_flags;

// Values are plain values within [min_value, max_value].
struct clap_param_info_t
{
    // The stable id that events and get_value use, as opposed to the index that get_info takes.
    clap_id id;
    clap_param_info_flags flags;
    // After flags ends at 8 this pointer needs no padding; name then starts at 16 and module at
    // 272.
    void* cookie;               // handed back by the host in param events (or nullptr)
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE]; // "/"-separated group path; empty for the root
    // With module ending at 1296, the three doubles sit at 1296, 1304 and 1312, giving 1320 bytes.
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params_t
{
    uint32_t (*count) (const clap_plugin_t* plugin);
    // param_index runs from 0 to count(plugin) - 1.
    bool (*get_info) (const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    // Looks the parameter up by id and writes its current plain value through out_value; the bool
    // reports success.
    bool (*get_value) (const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    // The text written into out_buffer must fit out_buffer_capacity bytes, including its
    // terminating zero.
    bool (*value_to_text) (const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer, uint32_t out_buffer_capacity);
    bool (*text_to_value) (const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text, double* out_value);
    // Takes the same event list types as the process call, so parameter changes can be passed in
    // and out outside a process call.
    void (*flush) (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
};

enum : uint32_t
{
    // Bits combine by OR, e.g. VALUES | TEXT is 3.
    CLAP_PARAM_RESCAN_VALUES = 1u << 0,
    CLAP_PARAM_RESCAN_TEXT = 1u << 1,
    CLAP_PARAM_RESCAN_INFO = 1u << 2,
    CLAP_PARAM_RESCAN_ALL = 1u << 3,
};
typedef uint32_t clap_param_rescan_flags;

enum : uint32_t
{
    // Bits combine by OR, e.g. AUTOMATIONS | MODULATIONS is 6.
    CLAP_PARAM_CLEAR_ALL = 1u << 0,
    CLAP_PARAM_CLEAR_AUTOMATIONS = 1u << 1,
    CLAP_PARAM_CLEAR_MODULATIONS = 1u << 2,
};
typedef uint32_t clap_param_clear_flags;

struct clap_host_params_t
{
    void (*rescan) (const clap_host_t* host, clap_param_rescan_flags flags);
    void (*clear) (const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    void (*request_flush) (const clap_host_t* host);
};

//==============================================================================
// Extension: state

inline constexpr char CLAP_EXT_STATE[] = "clap.state";

struct clap_plugin_state_t
{
    // State goes out through the stream types above, so save writes with clap_ostream_t and load
    // reads with clap_istream_t.
    bool (*save) (const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load) (const clap_plugin_t* plugin, const clap_istream_t* stream);
};

struct clap_host_state_t
{
    void (*mark_dirty) (const clap_host_t* host);
};

//==============================================================================
// Extensions: latency and tail

inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";

struct clap_plugin_latency_t
{
    uint32_t (*get) (const clap_plugin_t* plugin);
};

struct clap_host_latency_t
{
    void (*changed) (const clap_host_t* host);
};

inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";

// INT32_MAX or more means an infinite tail.
struct clap_plugin_tail_t
{
    // Worked boundary: any result of 2147483647 or above counts as infinite, anything below is a
    // finite tail.
    uint32_t (*get) (const clap_plugin_t* plugin);
};

struct clap_host_tail_t
{
    void (*changed) (const clap_host_t* host);
};

//==============================================================================
// Extension: GUI

inline constexpr char CLAP_EXT_GUI[] = "clap.gui";
// Values for clap_window_t::api and for the api arguments of the GUI functions.
inline constexpr char CLAP_WINDOW_API_WIN32[] = "win32";
inline constexpr char CLAP_WINDOW_API_COCOA[] = "cocoa";
inline constexpr char CLAP_WINDOW_API_X11[] = "x11";
inline constexpr char CLAP_WINDOW_API_WAYLAND[] = "wayland";

typedef void* clap_hwnd;
typedef void* clap_nsview;
// An X11 window is an integer id; unsigned long is 8 bytes on LP64, so it fills the same 8 bytes
// as the pointer members.
typedef unsigned long clap_xwnd;

struct clap_window_t
{
    // The string decides which union member is meaningful, e.g. CLAP_WINDOW_API_X11 selects x11.
    const char* api;
    // Anonymous union after the 8-byte api pointer, so every member sits at offset 8 and the
    // struct is 16 bytes.
    union
    {
        clap_nsview cocoa;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
};

struct clap_gui_resize_hints_t
{
    // Three one-byte bools at 0, 1 and 2, then 1 byte of padding before the 4-byte ratio fields at
    // 4 and 8.
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;    // only meaningful when both directions can resize
    // A 16:9 ratio reads as width 16 and height 9.
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};

// Sizes are in physical pixels on X11.
struct clap_plugin_gui_t
{
    bool (*is_api_supported) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api) (const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (*create) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy) (const clap_plugin_t* plugin);
    bool (*set_scale) (const clap_plugin_t* plugin, double scale);
    // Writes the size through the two out-pointers.
    bool (*get_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize) (const clap_plugin_t* plugin);
    bool (*get_resize_hints) (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    // width and height are read and written: the caller passes a wanted size and gets back the
    // size the callee can take.
    bool (*adjust_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size) (const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool (*set_parent) (const clap_plugin_t* plugin, const clap_window_t* window);
    bool (*set_transient) (const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title) (const clap_plugin_t* plugin, const char* title);
    bool (*show) (const clap_plugin_t* plugin);
    bool (*hide) (const clap_plugin_t* plugin);
};

struct clap_host_gui_t
{
    void (*resize_hints_changed) (const clap_host_t* host);
    bool (*request_resize) (const clap_host_t* host, uint32_t width, uint32_t height);
    bool (*request_show) (const clap_host_t* host);
    bool (*request_hide) (const clap_host_t* host);
    void (*closed) (const clap_host_t* host, bool was_destroyed);
};

//==============================================================================
// Extensions: timer and file-descriptor support (the host drives the main thread)

inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

struct clap_plugin_timer_support_t
{
    // timer_id is the id that register_timer wrote for that timer.
    void (*on_timer) (const clap_plugin_t* plugin, clap_id timer_id);
};

struct clap_host_timer_support_t
{
    // On success the new timer's id is written through timer_id, for later on_timer and
    // unregister_timer calls.
    bool (*register_timer) (const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer) (const clap_host_t* host, clap_id timer_id);
};

inline constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

enum : uint32_t
{
    // Bits combine by OR: READ | WRITE is 3.
    CLAP_POSIX_FD_READ = 1u << 0,
    CLAP_POSIX_FD_WRITE = 1u << 1,
    CLAP_POSIX_FD_ERROR = 1u << 2,
};
typedef uint32_t clap_posix_fd_flags_t;

struct clap_plugin_posix_fd_support_t
{
    void (*on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
};

struct clap_host_posix_fd_support_t
{
    // fd and flags name the descriptor and the conditions it should be watched for; modify_fd
    // changes the flags and unregister_fd drops it.
    bool (*register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*unregister_fd) (const clap_host_t* host, int fd);
};

//==============================================================================
// Extension: thread check (host side)

inline constexpr char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

struct clap_host_thread_check_t
{
    bool (*is_main_thread) (const clap_host_t* host);
    bool (*is_audio_thread) (const clap_host_t* host);
};

//==============================================================================
// Extension: render mode

inline constexpr char CLAP_EXT_RENDER[] = "clap.render";

enum : int32_t
{
    // The two values a set call can pass in mode.
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};
typedef int32_t clap_plugin_render_mode;

struct clap_plugin_render_t
{
    bool (*has_hard_realtime_requirement) (const clap_plugin_t* plugin);
    bool (*set) (const clap_plugin_t* plugin, clap_plugin_render_mode mode);
};

} // extern "C"

//==============================================================================
// The binary layout a host expects on Linux x86-64.

static_assert (sizeof (void*) == 8, "these declarations are for 64-bit targets");
// The layouts below rely on one-byte bools, e.g. the resize hints at offsets 0, 1 and 2.
static_assert (sizeof (bool) == 1);

// Expands to a full static_assert with its semicolon, so each use below stands on a line without
// one; the message names the type.
#define QEL_CLAP_LAYOUT(type, size) static_assert (sizeof (type) == (size), #type " size");
// offsetof is well defined here because every struct above is a standard-layout C struct.
#define QEL_CLAP_OFFSET(type, field, offset) static_assert (offsetof (type, field) == (offset), #type "::" #field " offset");

// Three packed 32-bit fields; each struct that opens with this version gets 4 bytes of padding
// before its first pointer.
QEL_CLAP_LAYOUT (clap_version_t, 12)

QEL_CLAP_LAYOUT (clap_istream_t, 16)
QEL_CLAP_OFFSET (clap_istream_t, read, 8)
QEL_CLAP_LAYOUT (clap_ostream_t, 16)
QEL_CLAP_OFFSET (clap_ostream_t, write, 8)

QEL_CLAP_LAYOUT (clap_event_header_t, 16)
QEL_CLAP_OFFSET (clap_event_header_t, time, 4)
QEL_CLAP_OFFSET (clap_event_header_t, space_id, 8)
QEL_CLAP_OFFSET (clap_event_header_t, type, 10)
QEL_CLAP_OFFSET (clap_event_header_t, flags, 12)

QEL_CLAP_LAYOUT (clap_event_param_value_t, 56)
QEL_CLAP_OFFSET (clap_event_param_value_t, param_id, 16)
QEL_CLAP_OFFSET (clap_event_param_value_t, cookie, 24)
QEL_CLAP_OFFSET (clap_event_param_value_t, note_id, 32)
QEL_CLAP_OFFSET (clap_event_param_value_t, port_index, 36)
QEL_CLAP_OFFSET (clap_event_param_value_t, channel, 38)
QEL_CLAP_OFFSET (clap_event_param_value_t, key, 40)
QEL_CLAP_OFFSET (clap_event_param_value_t, value, 48)

QEL_CLAP_LAYOUT (clap_event_param_gesture_t, 20)
QEL_CLAP_OFFSET (clap_event_param_gesture_t, param_id, 16)

QEL_CLAP_LAYOUT (clap_event_transport_t, 104)
QEL_CLAP_OFFSET (clap_event_transport_t, flags, 16)
QEL_CLAP_OFFSET (clap_event_transport_t, song_pos_beats, 24)
QEL_CLAP_OFFSET (clap_event_transport_t, song_pos_seconds, 32)
QEL_CLAP_OFFSET (clap_event_transport_t, tempo, 40)
QEL_CLAP_OFFSET (clap_event_transport_t, tempo_inc, 48)
QEL_CLAP_OFFSET (clap_event_transport_t, loop_start_beats, 56)
QEL_CLAP_OFFSET (clap_event_transport_t, loop_end_beats, 64)
QEL_CLAP_OFFSET (clap_event_transport_t, loop_start_seconds, 72)
QEL_CLAP_OFFSET (clap_event_transport_t, loop_end_seconds, 80)
QEL_CLAP_OFFSET (clap_event_transport_t, bar_start, 88)
QEL_CLAP_OFFSET (clap_event_transport_t, bar_number, 96)
QEL_CLAP_OFFSET (clap_event_transport_t, tsig_num, 100)
QEL_CLAP_OFFSET (clap_event_transport_t, tsig_denom, 102)

QEL_CLAP_LAYOUT (clap_event_midi_t, 24)
QEL_CLAP_OFFSET (clap_event_midi_t, port_index, 16)
QEL_CLAP_OFFSET (clap_event_midi_t, data, 18)

QEL_CLAP_LAYOUT (clap_input_events_t, 24)
QEL_CLAP_OFFSET (clap_input_events_t, size, 8)
QEL_CLAP_OFFSET (clap_input_events_t, get, 16)
QEL_CLAP_LAYOUT (clap_output_events_t, 16)
QEL_CLAP_OFFSET (clap_output_events_t, try_push, 8)

QEL_CLAP_LAYOUT (clap_audio_buffer_t, 32)
QEL_CLAP_OFFSET (clap_audio_buffer_t, data64, 8)
QEL_CLAP_OFFSET (clap_audio_buffer_t, channel_count, 16)
QEL_CLAP_OFFSET (clap_audio_buffer_t, latency, 20)
QEL_CLAP_OFFSET (clap_audio_buffer_t, constant_mask, 24)

QEL_CLAP_LAYOUT (clap_process_t, 64)
QEL_CLAP_OFFSET (clap_process_t, frames_count, 8)
QEL_CLAP_OFFSET (clap_process_t, transport, 16)
QEL_CLAP_OFFSET (clap_process_t, audio_inputs, 24)
QEL_CLAP_OFFSET (clap_process_t, audio_outputs, 32)
QEL_CLAP_OFFSET (clap_process_t, audio_inputs_count, 40)
QEL_CLAP_OFFSET (clap_process_t, audio_outputs_count, 44)
QEL_CLAP_OFFSET (clap_process_t, in_events, 48)
QEL_CLAP_OFFSET (clap_process_t, out_events, 56)

QEL_CLAP_LAYOUT (clap_host_t, 88)
QEL_CLAP_OFFSET (clap_host_t, host_data, 16)
QEL_CLAP_OFFSET (clap_host_t, name, 24)
QEL_CLAP_OFFSET (clap_host_t, vendor, 32)
QEL_CLAP_OFFSET (clap_host_t, url, 40)
QEL_CLAP_OFFSET (clap_host_t, version, 48)
QEL_CLAP_OFFSET (clap_host_t, get_extension, 56)
QEL_CLAP_OFFSET (clap_host_t, request_restart, 64)
QEL_CLAP_OFFSET (clap_host_t, request_process, 72)
QEL_CLAP_OFFSET (clap_host_t, request_callback, 80)

QEL_CLAP_LAYOUT (clap_plugin_descriptor_t, 88)
QEL_CLAP_OFFSET (clap_plugin_descriptor_t, id, 16)
QEL_CLAP_OFFSET (clap_plugin_descriptor_t, name, 24)
QEL_CLAP_OFFSET (clap_plugin_descriptor_t, vendor, 32)
QEL_CLAP_OFFSET (clap_plugin_descriptor_t, url, 40)
QEL_CLAP_OFFSET (clap_plugin_descriptor_t, manual_url, 48)
QEL_CLAP_OFFSET (clap_plugin_descriptor_t, support_url, 56)
QEL_CLAP_OFFSET (clap_plugin_descriptor_t, version, 64)
QEL_CLAP_OFFSET (clap_plugin_descriptor_t, description, 72)
QEL_CLAP_OFFSET (clap_plugin_descriptor_t, features, 80)

QEL_CLAP_LAYOUT (clap_plugin_t, 96)
QEL_CLAP_OFFSET (clap_plugin_t, plugin_data, 8)
QEL_CLAP_OFFSET (clap_plugin_t, init, 16)
QEL_CLAP_OFFSET (clap_plugin_t, destroy, 24)
QEL_CLAP_OFFSET (clap_plugin_t, activate, 32)
QEL_CLAP_OFFSET (clap_plugin_t, deactivate, 40)
QEL_CLAP_OFFSET (clap_plugin_t, start_processing, 48)
QEL_CLAP_OFFSET (clap_plugin_t, stop_processing, 56)
QEL_CLAP_OFFSET (clap_plugin_t, reset, 64)
QEL_CLAP_OFFSET (clap_plugin_t, process, 72)
QEL_CLAP_OFFSET (clap_plugin_t, get_extension, 80)
QEL_CLAP_OFFSET (clap_plugin_t, on_main_thread, 88)

QEL_CLAP_LAYOUT (clap_plugin_factory_t, 24)
QEL_CLAP_OFFSET (clap_plugin_factory_t, get_plugin_descriptor, 8)
QEL_CLAP_OFFSET (clap_plugin_factory_t, create_plugin, 16)

QEL_CLAP_LAYOUT (clap_plugin_entry_t, 40)
QEL_CLAP_OFFSET (clap_plugin_entry_t, init, 16)
QEL_CLAP_OFFSET (clap_plugin_entry_t, deinit, 24)
QEL_CLAP_OFFSET (clap_plugin_entry_t, get_factory, 32)

QEL_CLAP_LAYOUT (clap_audio_port_info_t, 288)
QEL_CLAP_OFFSET (clap_audio_port_info_t, name, 4)
QEL_CLAP_OFFSET (clap_audio_port_info_t, flags, 260)
QEL_CLAP_OFFSET (clap_audio_port_info_t, channel_count, 264)
QEL_CLAP_OFFSET (clap_audio_port_info_t, port_type, 272)
QEL_CLAP_OFFSET (clap_audio_port_info_t, in_place_pair, 280)
QEL_CLAP_LAYOUT (clap_plugin_audio_ports_t, 16)
QEL_CLAP_LAYOUT (clap_host_audio_ports_t, 16)

QEL_CLAP_LAYOUT (clap_note_port_info_t, 268)
QEL_CLAP_OFFSET (clap_note_port_info_t, supported_dialects, 4)
QEL_CLAP_OFFSET (clap_note_port_info_t, preferred_dialect, 8)
QEL_CLAP_OFFSET (clap_note_port_info_t, name, 12)
QEL_CLAP_LAYOUT (clap_plugin_note_ports_t, 16)
QEL_CLAP_LAYOUT (clap_host_note_ports_t, 16)

QEL_CLAP_LAYOUT (clap_param_info_t, 1320)
QEL_CLAP_OFFSET (clap_param_info_t, flags, 4)
QEL_CLAP_OFFSET (clap_param_info_t, cookie, 8)
QEL_CLAP_OFFSET (clap_param_info_t, name, 16)
QEL_CLAP_OFFSET (clap_param_info_t, module, 272)
QEL_CLAP_OFFSET (clap_param_info_t, min_value, 1296)
QEL_CLAP_OFFSET (clap_param_info_t, max_value, 1304)
QEL_CLAP_OFFSET (clap_param_info_t, default_value, 1312)
QEL_CLAP_LAYOUT (clap_plugin_params_t, 48)
QEL_CLAP_OFFSET (clap_plugin_params_t, get_info, 8)
QEL_CLAP_OFFSET (clap_plugin_params_t, get_value, 16)
QEL_CLAP_OFFSET (clap_plugin_params_t, value_to_text, 24)
QEL_CLAP_OFFSET (clap_plugin_params_t, text_to_value, 32)
QEL_CLAP_OFFSET (clap_plugin_params_t, flush, 40)
QEL_CLAP_LAYOUT (clap_host_params_t, 24)
QEL_CLAP_OFFSET (clap_host_params_t, clear, 8)
QEL_CLAP_OFFSET (clap_host_params_t, request_flush, 16)

QEL_CLAP_LAYOUT (clap_plugin_state_t, 16)
QEL_CLAP_OFFSET (clap_plugin_state_t, load, 8)
QEL_CLAP_LAYOUT (clap_host_state_t, 8)
QEL_CLAP_LAYOUT (clap_plugin_latency_t, 8)
QEL_CLAP_LAYOUT (clap_host_latency_t, 8)
QEL_CLAP_LAYOUT (clap_plugin_tail_t, 8)
QEL_CLAP_LAYOUT (clap_host_tail_t, 8)

QEL_CLAP_LAYOUT (clap_window_t, 16)
QEL_CLAP_OFFSET (clap_window_t, x11, 8)
QEL_CLAP_LAYOUT (clap_gui_resize_hints_t, 12)
QEL_CLAP_OFFSET (clap_gui_resize_hints_t, can_resize_vertically, 1)
QEL_CLAP_OFFSET (clap_gui_resize_hints_t, preserve_aspect_ratio, 2)
QEL_CLAP_OFFSET (clap_gui_resize_hints_t, aspect_ratio_width, 4)
QEL_CLAP_OFFSET (clap_gui_resize_hints_t, aspect_ratio_height, 8)
QEL_CLAP_LAYOUT (clap_plugin_gui_t, 120)
QEL_CLAP_OFFSET (clap_plugin_gui_t, get_preferred_api, 8)
QEL_CLAP_OFFSET (clap_plugin_gui_t, create, 16)
QEL_CLAP_OFFSET (clap_plugin_gui_t, destroy, 24)
QEL_CLAP_OFFSET (clap_plugin_gui_t, set_scale, 32)
QEL_CLAP_OFFSET (clap_plugin_gui_t, get_size, 40)
QEL_CLAP_OFFSET (clap_plugin_gui_t, can_resize, 48)
QEL_CLAP_OFFSET (clap_plugin_gui_t, get_resize_hints, 56)
QEL_CLAP_OFFSET (clap_plugin_gui_t, adjust_size, 64)
QEL_CLAP_OFFSET (clap_plugin_gui_t, set_size, 72)
QEL_CLAP_OFFSET (clap_plugin_gui_t, set_parent, 80)
QEL_CLAP_OFFSET (clap_plugin_gui_t, set_transient, 88)
QEL_CLAP_OFFSET (clap_plugin_gui_t, suggest_title, 96)
QEL_CLAP_OFFSET (clap_plugin_gui_t, show, 104)
QEL_CLAP_OFFSET (clap_plugin_gui_t, hide, 112)
QEL_CLAP_LAYOUT (clap_host_gui_t, 40)
QEL_CLAP_OFFSET (clap_host_gui_t, request_resize, 8)
QEL_CLAP_OFFSET (clap_host_gui_t, request_show, 16)
QEL_CLAP_OFFSET (clap_host_gui_t, request_hide, 24)
QEL_CLAP_OFFSET (clap_host_gui_t, closed, 32)

QEL_CLAP_LAYOUT (clap_plugin_timer_support_t, 8)
QEL_CLAP_LAYOUT (clap_host_timer_support_t, 16)
QEL_CLAP_OFFSET (clap_host_timer_support_t, unregister_timer, 8)
QEL_CLAP_LAYOUT (clap_plugin_posix_fd_support_t, 8)
QEL_CLAP_LAYOUT (clap_host_posix_fd_support_t, 24)
QEL_CLAP_OFFSET (clap_host_posix_fd_support_t, modify_fd, 8)
QEL_CLAP_OFFSET (clap_host_posix_fd_support_t, unregister_fd, 16)
QEL_CLAP_LAYOUT (clap_host_thread_check_t, 16)
QEL_CLAP_OFFSET (clap_host_thread_check_t, is_audio_thread, 8)
QEL_CLAP_LAYOUT (clap_plugin_render_t, 16)
QEL_CLAP_OFFSET (clap_plugin_render_t, set, 8)

#undef QEL_CLAP_LAYOUT
#undef QEL_CLAP_OFFSET
