#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Small interfaces shared by the editor, its panel, the colour dialog, the preset bar and the
// preset menu. They live here, apart from the classes that implement them, so that none of those
// classes has to include another's header.

// What a widget that holds only a reference to the look-and-feel needs of it. Never deleted
// through this interface (the editor owns its look-and-feel as the concrete class).
class IQelLookAndFeel
{
public:
    virtual juce::Colour getActualTextColour (juce::Component& component) = 0;
    virtual juce::Colour getActualBackgroundColour (juce::Component& component) = 0;

protected:
    ~IQelLookAndFeel() = default;
};

// Receives a colour theme: normally five colours in the order Background, Text, Title,
// LCD Background, LCD Text. Never deleted through this interface.
class IColourChanged
{
public:
    virtual void updateColours (juce::Array<juce::Colour> colours) = 0;

protected:
    ~IColourChanged() = default;
};

// The preset menu as the preset bar sees it: builds the menu and acts on the chosen item.
class IQelPresetPopupMenu
{
public:
    virtual juce::PopupMenu getPopupMenu() = 0;
    virtual void optionsMenuCallback (int itemId) = 0;
    virtual ~IQelPresetPopupMenu() = default;
};
