#pragma once

#include "ui/lookandfeel/QelLookAndFeel.h"

// The preset browser's look-and-feel: dark table, chips, menus, scroll bars and text fields, and
// the table header drawing. The browser sets it on itself, so all its children draw with it.
class QelBrowserLookAndFeel : public QelLookAndFeelBase
{
public:
    QelBrowserLookAndFeel();
    ~QelBrowserLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;
    juce::Colour getActualTextColour (juce::Component&) override;
    juce::Colour getActualBackgroundColour (juce::Component&) override;

    // The browser's text at a zoom (list, search field, chips, info panel, dialog): 19 points
    // times the zoom, plain.
    static juce::Font textFont (float zoom);

private:
    JUCE_DECLARE_NON_COPYABLE (QelBrowserLookAndFeel)
};

// The flat text buttons under the preset list ("-", "+", "RELOAD", "OPEN FOLDER...", "CLOSE"): a
// click switches the button on for 200 ms, which is how listeners tell a click from the release.
class QelFileBrowserTextButtonComponent : public juce::Button,
                                          private juce::Timer
{
public:
    QelFileBrowserTextButtonComponent();

    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void timerCallback() override;

    bool flashOnClick = false;
    juce::String text;
    float scale = 1.0f;
};
