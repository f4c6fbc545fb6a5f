#include "editor/PluginEditor.h"

#include "editor/StaleMouseButtons.h"
#include "engine/plugin/PluginProcessor.h"

QelVeskAudioProcessorEditor::QelVeskAudioProcessorEditor (QelAudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse)
    , processorRef (processorToUse)
{
    lookAndFeel = std::make_unique<QelLookAndFeel>();
    setLookAndFeel (lookAndFeel.get());
    // The panel sets and reads colours while it is built, before it has a look-and-feel of its
    // own, and its menus and dialogs use the default one.
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    subComponent = std::make_unique<SubComponent> (processorToUse, *lookAndFeel, this);
    subComponent->setLookAndFeel (lookAndFeel.get());
    subComponent->setSize (SubComponent::designWidth, SubComponent::designHeight);

    // Read afresh: another instance or deliverable may have stored a scale since this instance
    // read the file, and the first layout below writes the scale back. The guarded getter: a
    // stored text that is not a number never reaches the window size.
    processorRef.properties->reloadFromFile();
    const auto scale = processorRef.properties->getScale();
    const auto size = windowSizeForScale (scale);
    setSize (size.getWidth(), size.getHeight());

    subComponent->setVisible (true);
    addAndMakeVisible (*subComponent);

    lookAndFeel->setEditorColours();

    setResizable (true, true);
    // Straight on the constrainer: the limits bound the window from the next resize on, so a
    // stored scale above them still opens at that scale.
    if (auto* limits = getConstrainer())
    {
        limits->setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
        limits->setFixedAspectRatio ((double) ((float) SubComponent::designWidth / (float) SubComponent::designHeight));
    }
}

QelVeskAudioProcessorEditor::~QelVeskAudioProcessorEditor()
{
    subComponent.reset();
    lookAndFeel->detachFrom (*this);
    lookAndFeel.reset();
}

juce::Rectangle<int> QelVeskAudioProcessorEditor::windowSizeForScale (float scale)
{
    return { juce::roundToInt ((double) SubComponent::designWidth * (double) scale),
             juce::roundToInt ((double) SubComponent::designHeight * (double) scale) };
}

void QelVeskAudioProcessorEditor::paint (juce::Graphics&) {}

// The host puts the window on the screen after building it. A window the host closed while a
// mouse button was held on it (this instance's or another's) must not leave this one deaf to its
// first clicks.
void QelVeskAudioProcessorEditor::parentHierarchyChanged()
{
    if (auto* peer = getPeer())
        StaleMouseButtons::release (*peer);
}

void QelVeskAudioProcessorEditor::resized()
{
    // A zero width would give a singular transform and store the smallest scale.
    if (getWidth() < 1 || subComponent == nullptr)
        return;

    const auto scale = (float) getWidth() / (float) SubComponent::designWidth;
    processorRef.properties->setScale (scale);
    subComponent->setTransform (juce::AffineTransform::scale (scale, scale));
}
