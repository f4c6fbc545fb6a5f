#pragma once

#include <juce_core/juce_core.h>

// Names shared by the code that reads and writes preset files and settings. File-level
// constants: every source file that includes this header holds its own copy.
static const juce::String presetFileNameExtension { "qelvesk" }; // without the dot

// Descriptive root attributes that only preset files carry; the browser writes them, the
// processor neither writes nor reads them.
static const juce::String AuthorXmlName { "author" };
static const juce::String SoundbankXmlName { "soundbank" };
static const juce::String TagsXmlName { "tags" };
static const juce::String DescriptionXmlName { "description" };

// Settings key of the preset browser's zoom.
static const juce::String browserScaleProperty { "BrowserScale" };
