#pragma once

#include "presets/FileDialogs.h"

// The question asked before a save replaces an existing file, shown over a component.
namespace ReplaceDialog
{
    // The question's text for a file.
    juce::String questionFor (const juce::File& existing);

    // Shows the question over `parent`; the answer is false when `parent` is gone by then.
    FileDialogs::ReplaceQuestion askOver (juce::Component& parent);
}
