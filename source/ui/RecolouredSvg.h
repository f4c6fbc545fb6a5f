#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A drawable from an embedded SVG icon drawn in black, with its black replaced by colour;
// nothing for text that is not SVG.
std::unique_ptr<juce::Drawable> recolouredSvg (const char* data, int size, juce::Colour colour);
