#include "presets/browser/QelFilterView.h"

#include "presets/browser/QelBrowserLookAndFeel.h"

#include <map>

namespace
{
    const juce::Colour selectedText { 0xff121212 };
    const juce::Colour unselectedBackground { 0x33aaaaaa };
    constexpr int longestText = 28;
}

FilterComponent::FilterComponent (const juce::String& valueToUse, const juce::String& textToShow,
                                  const juce::Font& fontOfZoom, float zoom)
    : value (valueToUse), text (textToShow), font (fontOfZoom)
{
    // A chip draws only inside its bounds, so it needs no clip of its own. With one, the list
    // would look at every later chip for each chip it paints, to clip out opaque ones: with the
    // hundreds of thousands of tags a preset may bring, a paint would take that many times more.
    setPaintingIsUnclipped (true);
    if (text.length() > longestText)
        text = "..." + text.substring (text.length() - longestText).trim();
    fitToText (zoom);
}

void FilterComponent::setScaling (float zoom)
{
    font = QelBrowserLookAndFeel::textFont (zoom);
    fitToText (zoom);
}

void FilterComponent::fitToText (float zoom)
{
    setBounds (getX(), getY(), (int) ((float) font.getStringWidth (text) + 40.0f * zoom), (int) (32.0f * zoom));
    repaint();
}

void FilterComponent::mouseUp (const juce::MouseEvent&)
{
    isSelected = ! isSelected;
    repaint();
    sendChangeMessage();
}

void FilterComponent::paint (juce::Graphics& g)
{
    const auto labelText = findColour (juce::Label::textColourId);
    g.setColour (isSelected ? labelText : unselectedBackground);
    g.fillRect (getLocalBounds()); // not fillAll: the painting is not clipped to the chip
    g.setColour (isSelected ? selectedText : labelText);
    g.setFont (font);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
QelFilterViewList::QelFilterViewList (juce::ChangeListener* listenerToUse, float zoom) : listener (listenerToUse), scale (zoom) {}

QelFilterViewList::~QelFilterViewList()
{
    detachChips();
}

void QelFilterViewList::detachChips()
{
    for (auto* chip : chips)
        chip->removeChangeListener (listener);

    // The chips are the only children. Taken from the back, each leaves the end of the child
    // list; taken from the front (or by pointer, which is looked up from the front), each would
    // shift or search all the others, and a preset may bring hundreds of thousands of tags.
    removeAllChildren();
}

void QelFilterViewList::resized()
{
    showComponents();
}

void QelFilterViewList::initializeAllComponents (const juce::StringArray& values, const juce::StringArray& texts)
{
    std::map<juce::String, bool> selected;
    for (auto* chip : chips)
        selected[chip->value] = chip->isSelected;

    detachChips();
    chips.clear (true);
    chips.ensureStorageAllocated (values.size());

    // One font for all chips: a preset may bring hundreds of thousands of tags.
    const auto font = QelBrowserLookAndFeel::textFont (scale);
    for (int i = 0; i < values.size(); ++i)
    {
        auto* chip = chips.add (new FilterComponent (values[i], texts[i], font, scale));
        chip->isShown = true;
        const auto found = selected.find (values[i]);
        chip->isSelected = found != selected.end() && found->second;
    }

    getFilterStrings();
}

juce::StringArray QelFilterViewList::getFilterStrings()
{
    juce::StringArray result;
    for (auto* chip : chips)
    {
        if (chip->isSelected)
            result.add (chip->value);
        chip->isShown = true;
    }

    // Every chip is shown again, in the same order, so each stays the child it is: taking them
    // all off the list and adding them back would cost a child change per chip on every click
    // of a chip, and a preset may bring hundreds of thousands of tags. showComponents registers
    // the listener anew and adds any chip that is not a child yet.
    showComponents();
    return result;
}

void QelFilterViewList::showComponents()
{
    const auto gap = juce::jmax (1, (int) (2.0f * scale));
    const auto rowStep = (int) ((float) gap + 32.0f * scale);
    int x = 0;
    int y = 0;

    for (auto* chip : chips)
    {
        if (! chip->isShown)
            continue;

        if ((float) (x + chip->getWidth()) + 20.0f * scale > (float) availableWidth)
        {
            x = 0;
            y += rowStep;
        }
        chip->setTopLeftPosition (x, y);
        chip->removeChangeListener (listener);
        chip->addChangeListener (listener);
        addAndMakeVisible (chip);
        x += gap + chip->getWidth();
    }

    setBounds (getX(), getY(), availableWidth, y + rowStep);
}

//==============================================================================
QelFilterView::QelFilterView (juce::ChangeListener* listener, float zoom)
    : filterList (std::make_unique<QelFilterViewList> (listener, zoom))
{
    addAndMakeVisible (*filterList);
    addAndMakeVisible (viewport);
    viewport.setViewedComponent (filterList.get(), false);
    viewport.setScrollBarsShown (true, false);
    setScaling (zoom);
}

QelFilterView::~QelFilterView()
{
    viewport.setViewedComponent (nullptr, false);
}

void QelFilterView::setScaling (float zoom)
{
    viewport.setScrollBarThickness ((int) (20.0f * zoom));
    filterList->scale = zoom;
    for (auto* chip : filterList->chips)
        chip->setScaling (zoom);
    filterList->resized();
}

void QelFilterView::resized()
{
    viewport.setBounds (getLocalBounds());
    if (viewport.getViewedComponent() != nullptr)
        viewport.setViewPosition (0, 0);
    filterList->setTopLeftPosition (0, 0);
    filterList->availableWidth = getWidth();
}
