// libFuzzer target: preset files, read from disk as the browser, the preset bar and the menu do.
#include "FuzzInstance.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzInstance instance;
    auto& processor = instance.processor();

    const auto file = instance.folder().getChildFile ("Fuzzed.qelvesk");
    file.deleteFile();
    if (size > 0 && ! file.replaceWithData (data, size))
        return 0;

    processor.loadPreset (file);
    if (processor.getProgramFullPath() != file.getFullPathName() || processor.getProgramNameInternal() != "Fuzzed")
        __builtin_trap();

    instance.checkInvariants();

    // Whatever was loaded, saving it and loading the saved file gives the same state.
    const auto saved = instance.folder().getChildFile ("Saved.qelvesk");
    processor.savePreset (saved);
    juce::MemoryBlock beforeLoad;
    processor.getStateInformation (beforeLoad);
    processor.loadPreset (saved);
    juce::MemoryBlock afterLoad;
    processor.getStateInformation (afterLoad);
    if (beforeLoad != afterLoad)
        __builtin_trap();

    return 0;
}
