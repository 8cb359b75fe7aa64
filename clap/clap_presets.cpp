/*
 * Hands the host a static factory with a single provider. factoryCreate puts a Provider on the
 * heap together with the host's indexer; providerInit then declares one location inside the
 * plug-in, and providerMetadata, asked about that location, reports the built-in presets to the
 * host's receiver. The name from shell::presetName serves as the load key, and presetForLoadKey
 * turns it back into an index, so a renamed preset is no longer found under a key that a host has
 * kept.
 */
#include "clap/clap_presets.h"

#include <cstring>

#include "clap/variants.h"
#include "engine/presets.h"
#include "shell/presets.h"

namespace sonivex::clap {
namespace {

const clap_preset_discovery_provider_descriptor_t kProviderDescriptor = {
    SONIVEX_CLAP_VERSION, "example.kestrow-systems.sonivex.presets", "Sonivex presets", SONIVEX_CLAP_VENDOR};

struct Provider {
    clap_preset_discovery_provider_t provider;
    const clap_preset_discovery_indexer_t* indexer;
};

bool SONIVEX_CLAP_ABI providerInit(const clap_preset_discovery_provider_t* p) {
    const auto* indexer = static_cast<const Provider*>(p->provider_data)->indexer;
    // A PLUGIN location goes with a null path. providerMetadata accepts just this pair, so the two
    // have to change together.
    const clap_preset_discovery_location_t location = {CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Sonivex",
                                                       CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr};
    return indexer->declare_location(indexer, &location);
}

void SONIVEX_CLAP_ABI providerDestroy(const clap_preset_discovery_provider_t* p) {
    // p points at a member of the Provider, so the whole object is found through provider_data and
    // deleted as the type it was made with.
    delete static_cast<Provider*>(p->provider_data);
}

bool SONIVEX_CLAP_ABI providerMetadata(const clap_preset_discovery_provider_t*, uint32_t kind, const char* location,
                                       const clap_preset_discovery_metadata_receiver_t* r) {
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location != nullptr || r == nullptr) return false;
    for (int i = 0; i < shell::kDawPresetCount; ++i) {
        // The name is passed as both title and load key. A false return ends the list early, and
        // the result is still true.
        if (!r->begin_preset(r, shell::presetName(i), shell::presetName(i))) break;
        for (const Variant& v : kVariants) {
            const clap_universal_plugin_id_t id = {"clap", v.descriptor.id};
            r->add_plugin_id(r, &id);
        }
        r->set_flags(r, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        r->add_creator(r, SONIVEX_CLAP_VENDOR);
    }
    return true;
}

const void* SONIVEX_CLAP_ABI providerExtension(const clap_preset_discovery_provider_t*, const char*) { return nullptr; }

uint32_t SONIVEX_CLAP_ABI factoryCount(const clap_preset_discovery_factory_t*) { return 1; }

const clap_preset_discovery_provider_descriptor_t* SONIVEX_CLAP_ABI factoryDescriptor(
    const clap_preset_discovery_factory_t*, uint32_t index) {
    return index == 0 ? &kProviderDescriptor : nullptr;
}

const clap_preset_discovery_provider_t* SONIVEX_CLAP_ABI factoryCreate(const clap_preset_discovery_factory_t*,
                                                                      const clap_preset_discovery_indexer_t* indexer,
                                                                      const char* id) {
    if (indexer == nullptr || id == nullptr || std::strcmp(id, kProviderDescriptor.id) != 0) return nullptr;
    auto* p = new Provider{{&kProviderDescriptor, nullptr, providerInit, providerDestroy, providerMetadata,
                            providerExtension},
                           indexer};
    // Can only be set once the object has an address; providerInit and providerDestroy find the
    // Provider through it.
    p->provider.provider_data = p;
    return &p->provider;
}

const clap_preset_discovery_factory_t kFactory = {factoryCount, factoryDescriptor, factoryCreate};

}  // namespace

// The match is exact, case included, and the result is an index into the same list that
// providerMetadata walks.
int presetForLoadKey(uint32_t kind, const char* key) {
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || key == nullptr) return -1;
    for (int i = 0; i < shell::kDawPresetCount; ++i)
        if (std::strcmp(key, shell::presetName(i)) == 0) return i;
    return -1;
}

const void* presetDiscoveryFactory(const char* id) {
    if (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
        std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return &kFactory;
    return nullptr;
}

}  // namespace sonivex::clap
