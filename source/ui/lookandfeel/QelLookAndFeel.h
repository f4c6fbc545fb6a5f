#pragma once

#include "ui/QelUiInterfaces.h"
#include "ui/lookandfeel/EmbeddedFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Theme colours held in the look-and-feel's colour table. The look-and-feel never sets them: the
// panel writes them when a colour theme is applied. Unset, they read as opaque black.
namespace QelColourId
{
    enum : int
    {
        background = 94001,    // title text in a section tab; the panel
        text = 94002,          // texts under controls; the knob's scale
        title = 94003,         // section frames and title tabs
        lcdBackground = 94004, // LCD labels; the routing display
        lcdText = 94005        // text of LCD labels; the routing display
    };
}

// Common base of the editor's and the preset browser's look-and-feel: the font factory, the
// framework colours both share, and flat popup menus, carets and text-editor outlines.
class QelLookAndFeelBase : public juce::LookAndFeel_V4, public IQelLookAndFeel
{
public:
    // The font name most callers pass to getFont.
    static const juce::String QelDefaultFontName;

    QelLookAndFeelBase();
    ~QelLookAndFeelBase() override;

    // The font of every widget: the size is a point size (em size), not a pixel height. "Arial
    // Black" gives Roboto Black, every other name Roboto Medium; the font holds its embedded
    // typeface, so it does not depend on which look-and-feel is the framework default. The
    // underline flag is kept; bold and italic select no other face (the framework would drop the
    // held typeface to look for one).
    static juce::Font getFont (float size, juce::Font::FontStyleFlags styleFlags, juce::String typefaceName);

    void setDefaultColours();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;

    juce::Colour getActualTextColour (juce::Component& component) override;
    juce::Colour getActualBackgroundColour (juce::Component& component) override;

    // Takes this look-and-feel off the root and every component below it that uses it, so that
    // none of them holds it when it is deleted. Call before deleting a look-and-feel that
    // components were given.
    void detachFrom (juce::Component& root);

protected:
    // Keeps the embedded faces parsed while this look-and-feel lives.
    juce::SharedResourcePointer<EmbeddedFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelLookAndFeelBase)
};

// The editor's look-and-feel. Each open editor makes its own one the framework default.
//
// With several plug-in instances in one process, the editor closed last is not always the one
// opened last: when the look-and-feel that is the framework default is deleted, the default moves
// to another live editor look-and-feel (the newest), so the other editors' popup menus and fonts
// keep this look. Only when none is left does the framework fall back to its own scheme.
// Construction and destruction on the message thread only.
class QelLookAndFeel : public QelLookAndFeelBase
{
public:
    QelLookAndFeel();
    ~QelLookAndFeel() override;

    // Every typeface the framework looks up by name while this is the default look-and-feel:
    // Roboto Black for exactly "Arial Black", Roboto Medium for every other name and style.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    juce::Colour getActualTextColour (juce::Component& component) override;
    juce::Colour getActualBackgroundColour (juce::Component& component) override;

    // The framework colours the editor window sets once its panel exists (file lists, text
    // editors, list boxes, combo boxes, popup menus, table headers).
    void setEditorColours();

    // The layered dark plate of text buttons, combo boxes and LCD labels. The flag lightens the
    // top layer by 1 % when false (a text button that is off).
    static void fillButtonBackground (juce::Graphics& g, juce::Rectangle<float> area, bool flag);

    // A section frame in the theme's title colour with an optional centred title tab (at most
    // 180 wide, 18 high) on the frame's top or bottom edge.
    static void drawBorder (juce::LookAndFeel& laf, juce::Graphics& g, float x, float y, float width, float height,
                            juce::String title, bool titleOnTop);

    // A title centred under a component, in a box twice as wide as the component.
    static void drawTitleBottom (juce::LookAndFeel& laf, juce::Graphics& g, juce::Component& component,
                                 juce::String title, int offset);
    // The font of those titles and the box drawTitleBottom centres one in.
    static juce::Font titleBottomFont();
    static juce::Rectangle<int> titleBottomBox (const juce::Component& component, int offset);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelLookAndFeel)
};
