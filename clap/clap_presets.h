// The five built-in presets as a CLAP host finds them: a preset-discovery
// factory whose one provider lists them (factory content, kept inside the
// plug-in) for both plug-ins, and the preset-load extension that applies
// one by its load key, the LV2 preset's name.
#pragma once

#include <cstdint>

#include "clap/clap_abi.h"

extern "C" {

// Each service has two ids, and the text has to match as a whole, number included, so a host that
// knows one spelling finds the service only if that one is answered too.
#define CLAP_EXT_PRESET_LOAD "clap.preset-load/2"
#define CLAP_EXT_PRESET_LOAD_COMPAT "clap.preset-load.draft/2"
#define CLAP_PRESET_DISCOVERY_FACTORY_ID "clap.preset-discovery-factory/2"
#define CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT "clap.preset-discovery-factory/draft-2"

// One value per location, not bits: FILE comes with a path, PLUGIN with a null location, where the
// load key alone picks the preset.
enum {
    CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
    CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1,
};
// Bits to combine with OR: a factory preset marked as a favourite has 1 + 8 = 9.
enum {
    CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
    CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
    CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
    CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
};

typedef struct clap_plugin_preset_load {
    // Loads what discovery reported: the host passes back the kind and location of the preset and
    // the load_key given to begin_preset, so a key has to keep its meaning after discovery ends.
    bool(SONIVEX_CLAP_ABI* from_location)(const clap_plugin_t* plugin, uint32_t location_kind, const char* location,
                                          const char* load_key);
} clap_plugin_preset_load_t;

// The abi text says which plug-in format the id belongs to, so one preset can name plug-ins of
// different formats.
typedef struct clap_universal_plugin_id {
    const char* abi;
    const char* id;
} clap_universal_plugin_id_t;

typedef uint64_t clap_timestamp;

// A receiver works like a cursor: begin_preset opens a preset, and the add and set calls after it
// describe that one until the next begin_preset. Made before the first one, they have no preset to
// go to.
typedef struct clap_preset_discovery_metadata_receiver {
    void* receiver_data;
    void(SONIVEX_CLAP_ABI* on_error)(const struct clap_preset_discovery_metadata_receiver* r, int32_t os_error,
                                     const char* error_message);
    // False asks the provider to stop, so no further calls may follow for that preset.
    bool(SONIVEX_CLAP_ABI* begin_preset)(const struct clap_preset_discovery_metadata_receiver* r, const char* name,
                                         const char* load_key);
    void(SONIVEX_CLAP_ABI* add_plugin_id)(const struct clap_preset_discovery_metadata_receiver* r,
                                          const clap_universal_plugin_id_t* plugin_id);
    void(SONIVEX_CLAP_ABI* set_soundpack_id)(const struct clap_preset_discovery_metadata_receiver* r,
                                             const char* soundpack_id);
    // A preset with no flags of its own takes those of its location.
    void(SONIVEX_CLAP_ABI* set_flags)(const struct clap_preset_discovery_metadata_receiver* r, uint32_t flags);
    void(SONIVEX_CLAP_ABI* add_creator)(const struct clap_preset_discovery_metadata_receiver* r, const char* creator);
    void(SONIVEX_CLAP_ABI* set_description)(const struct clap_preset_discovery_metadata_receiver* r,
                                            const char* description);
    void(SONIVEX_CLAP_ABI* set_timestamps)(const struct clap_preset_discovery_metadata_receiver* r,
                                           clap_timestamp creation_time, clap_timestamp modification_time);
    void(SONIVEX_CLAP_ABI* add_feature)(const struct clap_preset_discovery_metadata_receiver* r, const char* feature);
    void(SONIVEX_CLAP_ABI* add_extra_info)(const struct clap_preset_discovery_metadata_receiver* r, const char* key,
                                           const char* value);
} clap_preset_discovery_metadata_receiver_t;

typedef struct clap_preset_discovery_filetype {
    const char* name;
    const char* description;
    const char* file_extension;
} clap_preset_discovery_filetype_t;

typedef struct clap_preset_discovery_location {
    uint32_t flags;
    const char* name;
    // Each 32-bit field here is followed by a pointer, so with 64-bit pointers both get four bytes
    // of padding and the record takes 4 * 8 = 32 bytes; with 32-bit ones it takes 16.
    uint32_t kind;
    const char* location;  // nullptr for presets inside the plug-in
} clap_preset_discovery_location_t;

// With 32-bit pointers, flags and six pointers end at 28 and the 64-bit timestamp moves up to 32,
// for 40 bytes in all. With 64-bit ones it sits at 56 and the record ends at 64.
typedef struct clap_preset_discovery_soundpack {
    uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    clap_timestamp release_timestamp;
} clap_preset_discovery_soundpack_t;

typedef struct clap_preset_discovery_provider_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
} clap_preset_discovery_provider_descriptor_t;

typedef struct clap_preset_discovery_provider {
    const clap_preset_discovery_provider_descriptor_t* desc;
    void* provider_data;
    // The host calls it before get_metadata, and the provider declares its locations to the
    // indexer from here. destroy is the last call and ends the life of the record.
    bool(SONIVEX_CLAP_ABI* init)(const struct clap_preset_discovery_provider* provider);
    void(SONIVEX_CLAP_ABI* destroy)(const struct clap_preset_discovery_provider* provider);
    bool(SONIVEX_CLAP_ABI* get_metadata)(const struct clap_preset_discovery_provider* provider, uint32_t location_kind,
                                         const char* location,
                                         const clap_preset_discovery_metadata_receiver_t* metadata_receiver);
    const void*(SONIVEX_CLAP_ABI* get_extension)(const struct clap_preset_discovery_provider* provider,
                                                 const char* extension_id);
} clap_preset_discovery_provider_t;

typedef struct clap_preset_discovery_indexer {
    clap_version_t clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    bool(SONIVEX_CLAP_ABI* declare_filetype)(const struct clap_preset_discovery_indexer* indexer,
                                             const clap_preset_discovery_filetype_t* filetype);
    bool(SONIVEX_CLAP_ABI* declare_location)(const struct clap_preset_discovery_indexer* indexer,
                                             const clap_preset_discovery_location_t* location);
    bool(SONIVEX_CLAP_ABI* declare_soundpack)(const struct clap_preset_discovery_indexer* indexer,
                                              const clap_preset_discovery_soundpack_t* soundpack);
    const void*(SONIVEX_CLAP_ABI* get_extension)(const struct clap_preset_discovery_indexer* indexer,
                                                 const char* extension_id);
} clap_preset_discovery_indexer_t;

typedef struct clap_preset_discovery_factory {
    uint32_t(SONIVEX_CLAP_ABI* count)(const struct clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor_t*(SONIVEX_CLAP_ABI* get_descriptor)(
        const struct clap_preset_discovery_factory* factory, uint32_t index);
    // Returns a provider that is not initialised yet, or null for an unknown id. The caller ends
    // it with the provider's own destroy, never with delete, since the record can lie inside a
    // larger object.
    const clap_preset_discovery_provider_t*(SONIVEX_CLAP_ABI* create)(
        const struct clap_preset_discovery_factory* factory, const clap_preset_discovery_indexer_t* indexer,
        const char* provider_id);
} clap_preset_discovery_factory_t;

}  // extern "C"

namespace sonivex::clap_layout {
static_assert(sizeof(clap_preset_discovery_metadata_receiver_t) == 11 * sizeof(void*));
static_assert(sizeof(clap_preset_discovery_location_t) == 4 * sizeof(void*));
static_assert(sizeof(clap_preset_discovery_soundpack_t) == (sizeof(void*) == 8 ? 64 : 40));
static_assert(sizeof(clap_preset_discovery_provider_descriptor_t) == (sizeof(void*) == 8 ? 40 : 24));
static_assert(sizeof(clap_preset_discovery_provider_t) == 6 * sizeof(void*));
// The version with its padding takes 16 bytes and the four text pointers 32, which makes 48; with
// 32-bit pointers it is 12 + 16 = 28.
static_assert(offsetof(clap_preset_discovery_indexer_t, indexer_data) == (sizeof(void*) == 8 ? 48 : 28));
static_assert(sizeof(clap_preset_discovery_indexer_t) == (sizeof(void*) == 8 ? 88 : 48));
static_assert(sizeof(clap_preset_discovery_factory_t) == 3 * sizeof(void*));
}  // namespace sonivex::clap_layout

namespace sonivex::clap {

// The preset a load key names (the plug-in's own location only), or -1.
int presetForLoadKey(uint32_t locationKind, const char* loadKey);
// The preset-discovery factory for that id, or nullptr.
const void* presetDiscoveryFactory(const char* factoryId);

}  // namespace sonivex::clap
