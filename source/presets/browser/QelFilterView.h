#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One filter chip: a toggle label for a soundbank or a tag; every toggle is broadcast.
class FilterComponent : public juce::Component,
                        public juce::ChangeBroadcaster
{
public:
    // The font is that of the browser's text at the zoom (QelBrowserLookAndFeel::textFont).
    FilterComponent (const juce::String& valueToUse, const juce::String& textToShow, const juce::Font& fontOfZoom,
                     float zoom);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The chip's size for its text at the zoom.
    void setScaling (float zoom);

    juce::String value;
    juce::String text;
    bool isSelected = false;
    bool isShown = false;
    juce::Font font;

private:
    void fitToText (float zoom);
};

// The chips in rows that wrap at the available width.
class QelFilterViewList : public juce::Component
{
public:
    QelFilterViewList (juce::ChangeListener* listenerToUse, float zoom);
    ~QelFilterViewList() override;

    void resized() override;

    // Replaces all chips, one per value; a chip whose value was there before keeps its selection.
    void initializeAllComponents (const juce::StringArray& values, const juce::StringArray& texts);

    // The values of the selected chips, in chip order; lays the chips out again.
    juce::StringArray getFilterStrings();

    void showComponents();

    juce::ChangeListener* listener;
    juce::OwnedArray<FilterComponent> chips;
    float scale;
    int availableWidth = 100;

private:
    void detachChips();
};

// A vertically scrolling view of one chip list.
class QelFilterView : public juce::Component
{
public:
    QelFilterView (juce::ChangeListener* listener, float zoom);
    ~QelFilterView() override;

    void setScaling (float zoom);
    void resized() override;

    juce::Viewport viewport;
    std::unique_ptr<QelFilterViewList> filterList;
};
