#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The preset browser's look-and-feel: dark table, chips, menus, scroll bars and text fields, and
// the table header drawing. The browser sets it on itself, so all its children draw with it.
class QelBrowserLookAndFeel : public juce::LookAndFeel_V4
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

    // Texts drawn by name get the embedded face, as under the editor's look-and-feel.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    juce::Colour getActualTextColour (juce::Component&) { return juce::Colour (0xffaaaaaa); }
    juce::Colour getActualBackgroundColour (juce::Component&) { return juce::Colour (0xff424141); }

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
