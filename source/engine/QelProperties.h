#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Placeholder settings object; the settings and preset-folder code replaces it.
class QelPropertiesBase
{
public:
    virtual ~QelPropertiesBase() = default;
    virtual juce::String getDefaultPresetDirectory()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
            .getChildFile (".wenzorra").getChildFile ("QEL-Vesk-X").getFullPathName();
    }
    juce::String presetFileExtension { "qelvesk" };
};

class QelProperties : public QelPropertiesBase
{
};
