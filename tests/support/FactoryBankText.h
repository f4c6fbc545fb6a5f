#pragma once

#include "engine/documents/FactoryBank.h"

#include <juce_core/juce_core.h>

// The factory bank as the tests see it: the one embedded in the build, or, while the build embeds
// none, the committed bank file that the generator script writes.
inline juce::File committedFactoryBankFile()
{
    return juce::File (__FILE__).getParentDirectory().getParentDirectory().getParentDirectory()
        .getChildFile ("resources/presets/factory_QEL-Vesk-X.qelveskAll");
}

inline juce::String factoryBankTextForTests()
{
    const auto embedded = getFactoryBankXml();
    return embedded.isNotEmpty() ? embedded : committedFactoryBankFile().loadFileAsString();
}
