#include "ui/lookandfeel/QelLookAndFeel.h"

const juce::String QelLookAndFeelBase::QelDefaultFontName ("default");

//==============================================================================
QelLookAndFeelBase::QelLookAndFeelBase() { setDefaultColours(); }

QelLookAndFeelBase::~QelLookAndFeelBase() = default;

juce::Font QelLookAndFeelBase::getFont (float size, juce::Font::FontStyleFlags styleFlags, juce::String typefaceName)
{
    juce::SharedResourcePointer<EmbeddedFonts> embedded;
    auto font = embedded->faceForName (typefaceName).fontOfPointSize (size);
    if ((styleFlags & juce::Font::underlined) != 0)
        font.setUnderline (true);
    return font;
}

void QelLookAndFeelBase::setDefaultColours()
{
    static constexpr struct
    {
        int id;
        juce::uint32 argb;
    } settings[] = {
        {juce::TableHeaderComponent::highlightColourId, 0xff262323},
        {juce::TableHeaderComponent::textColourId, 0xffaaaaaa},
        {juce::TableHeaderComponent::outlineColourId, 0x00aaaaaa},
        {juce::ListBox::outlineColourId, 0x00aaaaaa},
        {juce::ListBox::backgroundColourId, 0x00ff1212},
        {juce::ListBox::textColourId, 0xffaaaaaa},
        {juce::ListBox::outlineColourId, 0x00aaaaaa},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xff465e6d},
        {juce::PopupMenu::textColourId, 0xffd5dada},
        {juce::PopupMenu::backgroundColourId, 0xff454545},
        {juce::ScrollBar::backgroundColourId, 0xff434343},
        {juce::ScrollBar::thumbColourId, 0xff242424},
        {juce::ScrollBar::trackColourId, 0xff121212},
    };

    for (const auto& c : settings)
        setColour (c.id, juce::Colour (c.argb));
}

void QelLookAndFeelBase::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void QelLookAndFeelBase::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

juce::CaretComponent* QelLookAndFeelBase::createCaretComponent (juce::Component* keyFocusOwner)
{
    auto* caret = new juce::CaretComponent (keyFocusOwner);
    caret->setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffaaaaaa));
    return caret;
}

void QelLookAndFeelBase::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

juce::Font QelLookAndFeelBase::getPopupMenuFont()
{
    // A nameless font resolves to Roboto Medium under the editor's look-and-feel; built from the
    // embedded face directly, it needs no lookup at all.
    return getFont (15.0f, juce::Font::plain, {});
}

juce::Component* QelLookAndFeelBase::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    return options.getParentComponent();
}

juce::PopupMenu::Options QelLookAndFeelBase::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (label.getHeight());
}

juce::Colour QelLookAndFeelBase::getActualTextColour (juce::Component&) { return juce::Colour (0xffaaaaaa); }

juce::Colour QelLookAndFeelBase::getActualBackgroundColour (juce::Component&) { return juce::Colour (0xff424141); }

void QelLookAndFeelBase::detachFrom (juce::Component& root)
{
    for (auto* child : root.getChildren())
        detachFrom (*child);

    if (&root.getLookAndFeel() == this)
        root.setLookAndFeel (nullptr);
}

//==============================================================================
namespace
{
    // Every live editor look-and-feel, oldest first. Message thread only.
    juce::Array<QelLookAndFeel*>& liveEditorLookAndFeels()
    {
        static juce::Array<QelLookAndFeel*> live;
        return live;
    }
} // namespace

QelLookAndFeel::QelLookAndFeel()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    liveEditorLookAndFeels().add (this);
}

QelLookAndFeel::~QelLookAndFeel()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto& live = liveEditorLookAndFeels();
    live.removeFirstMatchingValue (this);

    // The framework holds its default only weakly and would fall back to its own scheme.
    if (&juce::Desktop::getInstance().getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (live.isEmpty() ? nullptr : live.getLast());
}

juce::Typeface::Ptr QelLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return fonts->faceForName (font.getTypefaceName()).typeface;
}

void QelLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

juce::CaretComponent* QelLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    auto* caret = new juce::CaretComponent (keyFocusOwner);
    caret->setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffffffff));
    return caret;
}

void QelLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    QelLookAndFeelBase::drawPopupMenuBackground (g, width, height);
}

juce::Font QelLookAndFeel::getPopupMenuFont() { return getFont (15.0f, juce::Font::plain, QelDefaultFontName); }

juce::Colour QelLookAndFeel::getActualTextColour (juce::Component&) { return juce::Colour (0xffbbbbbb); }

juce::Colour QelLookAndFeel::getActualBackgroundColour (juce::Component&) { return juce::Colour (0xff424141); }

void QelLookAndFeel::setEditorColours()
{
    static constexpr struct
    {
        int id;
        juce::uint32 argb;
    } settings[] = {
        {juce::DirectoryContentsDisplayComponent::highlightColourId, 0xffaa3232},
        {juce::DirectoryContentsDisplayComponent::textColourId, 0xffcccccc},
        {juce::TextEditor::textColourId, 0xffcccccc},
        {juce::TextEditor::backgroundColourId, 0xff454545},
        {juce::TextEditor::highlightColourId, 0xffaa3232},
        {juce::TextEditor::outlineColourId, 0xff454545},
        {juce::ListBox::textColourId, 0xffcccccc},
        {juce::ListBox::backgroundColourId, 0xff454545},
        {juce::ListBox::outlineColourId, 0xff454545},
        {juce::ComboBox::outlineColourId, 0xff454545},
        {juce::ComboBox::textColourId, 0xffcccccc},
        {juce::ComboBox::backgroundColourId, 0xff454545},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xffaa3232},
        {juce::PopupMenu::textColourId, 0xffcccccc},
        {juce::PopupMenu::backgroundColourId, 0xff454545},
        {juce::TableHeaderComponent::highlightColourId, 0xff262323},
        {juce::TableHeaderComponent::textColourId, 0xffaaaaaa},
        {juce::ListBox::backgroundColourId, 0x00ff1212},
        {juce::ListBox::textColourId, 0xffaaaaaa},
    };

    for (const auto& c : settings)
        setColour (c.id, juce::Colour (c.argb));
}

void QelLookAndFeel::fillButtonBackground (juce::Graphics& g, juce::Rectangle<float> r, bool flag)
{
    const auto w = r.getWidth(), h = r.getHeight();

    g.setColour (juce::Colour (0xff454444));
    g.fillRoundedRectangle (r, 1.0f);
    g.fillRoundedRectangle (r.reduced (1.0f), 2.4f);

    // The gradients run across the graphics context from its origin, not across the area.
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff202121), 0.0f, 0.0f, juce::Colour (0xff141414), w, h, false));
    g.fillRoundedRectangle (r.reduced (2.0f), 2.4f - 2.0f);

    juce::Path outline;
    outline.addRoundedRectangle (r.getX(), r.getY(), w, h, 1.0f, 1.0f, true, true, true, true);
    juce::DropShadow (juce::Colour (0x55000000), 5, {1, 1}).drawForPath (g, outline);

    const auto amount = flag ? 0.0f : 0.01f;
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff373433).interpolatedWith (juce::Colours::white, amount), 0.0f, 0.0f,
                              juce::Colour (0xff2a2828).interpolatedWith (juce::Colours::white, amount), w, h, false));
    g.fillRoundedRectangle (r.reduced (3.0f), 0.0f);
}

void QelLookAndFeel::drawBorder (juce::LookAndFeel& laf, juce::Graphics& g, float x, float y, float width, float height,
                                 juce::String title, bool titleOnTop)
{
    g.setColour (laf.findColour (QelColourId::title));
    g.drawRoundedRectangle (x, y, width, height, 5.0f, 5.0f);

    if (title.isEmpty())
        return;

    const auto tabWidth = juce::jmin (width, 180.0f);
    const juce::Rectangle<float> tab (x + width / 2.0f - tabWidth / 2.0f, titleOnTop ? y : y + height - 18.0f, tabWidth,
                                      18.0f);
    g.fillRoundedRectangle (tab, 2.5f);
    g.drawRoundedRectangle (tab, 2.5f, 5.0f);

    g.setColour (laf.findColour (QelColourId::background));
    g.setFont (getFont (20.0f, juce::Font::bold, "Arial Black"));
    g.drawText (title, tab, juce::Justification::centred, true);
}

void QelLookAndFeel::drawTitleBottom (juce::LookAndFeel& laf, juce::Graphics& g, juce::Component& component,
                                      juce::String title, int offset)
{
    g.setColour (laf.findColour (QelColourId::text));
    g.setFont (titleBottomFont());
    g.drawText (title, titleBottomBox (component, offset), juce::Justification::centred, true);
}

juce::Font QelLookAndFeel::titleBottomFont() { return getFont (16.0f, juce::Font::bold, "Arial Black"); }

juce::Rectangle<int> QelLookAndFeel::titleBottomBox (const juce::Component& component, int offset)
{
    const auto b = component.getBounds();
    return { b.getX() + b.getWidth() / 2 - b.getWidth(), b.getBottom() + offset, 2 * b.getWidth(), 30 };
}
