#pragma once

#include <juce_core/juce_core.h>

// The factory preset bank carried inside the plug-in: a "programs" document with one preset
// element per factory preset, each with its path relative to the preset folder. Its source is
// resources/presets/factory_QEL-Vesk-X.qelveskAll, written by scripts/make_factory_bank.py.
struct FactoryBank
{
    const void* data = nullptr; // static storage, valid for the life of the program
    int size = 0;
};

// The embedded bank, or no data when this build carries none.
FactoryBank getFactoryBank();

// The embedded bank as text (empty when this build carries none).
juce::String getFactoryBankXml();
