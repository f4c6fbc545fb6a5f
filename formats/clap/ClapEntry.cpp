// The module's one exported symbol, clap_entry, and the factory behind it.

#include "ClapPluginInstance.h"

#include <cstring>

namespace
{
    const char* const pluginFeatures[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DELAY, nullptr };

    const clap_plugin_factory_t pluginFactory {
        [] (const clap_plugin_factory_t*) { return 1u; },
        [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t*
        {
            return index == 0 ? &ClapPluginInstance::descriptor : nullptr;
        },
        [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId) -> const clap_plugin_t*
        {
            if (host == nullptr || pluginId == nullptr || ! clap_version_is_compatible (host->clap_version)
                || std::strcmp (pluginId, ClapPluginInstance::descriptor.id) != 0)
                return nullptr;

            return (new ClapPluginInstance (host))->getClapPlugin();
        }
    };

    // Nothing to do per load: JUCE is brought up by the first instance and shut down with the
    // last, on the host's main thread.
    bool entryInit (const char*) { return true; }
    void entryDeinit() {}

    const void* entryGetFactory (const char* factoryId)
    {
        return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &pluginFactory : nullptr;
    }
}

const clap_plugin_descriptor_t ClapPluginInstance::descriptor {
    CLAP_VERSION,
    "com.qel-wenzorra.vesk-x",
    "QEL Vesk X",
    "QEL-Wenzorra",
    "",
    "",
    "",
    QEL_VERSION_STRING,
    "Stereo echo and delay",
    pluginFeatures
};

extern "C" __attribute__ ((visibility ("default"))) const clap_plugin_entry_t clap_entry {
    CLAP_VERSION,
    entryInit,
    entryDeinit,
    entryGetFactory
};
