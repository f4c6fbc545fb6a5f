#pragma once

#include <juce_core/juce_core.h>

// File names the program makes beside a given file (temporaries, copies, deleted presets).
namespace FileNames
{
    // The longest name of one folder entry, in bytes, on Linux file systems (NAME_MAX). A preset
    // made elsewhere may carry a name of that length, so names built from it must be shortened.
    constexpr int maximumNameBytes = 255;

    // The longest start of the text that takes at most maximumBytes bytes of UTF-8; never cuts a
    // character in two.
    juce::String cutToUtf8Bytes (const juce::String& text, int maximumBytes);
} // namespace FileNames
