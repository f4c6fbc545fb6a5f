#pragma once

#include "editor/SubComponent.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class QelAudioProcessor;

// The plug-in's editor window. It draws nothing itself: the panel, always laid out in its
// 912 x 560 design frame, is scaled as a whole by one factor that follows the window's width.
// The factor is remembered in the user settings and the window opens at it next time.
class QelVeskAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int minimumWidth = 182, minimumHeight = 112;
    static constexpr int maximumWidth = 2000, maximumHeight = 2000;

    explicit QelVeskAudioProcessorEditor (QelAudioProcessor& processor);
    ~QelVeskAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    // The window size for a scale. Rounded, not truncated: the stored single-precision factor
    // times the design width lands a hair below the width it came from for most widths, and
    // truncating would shrink the window by a pixel on every reopen.
    static juce::Rectangle<int> windowSizeForScale (float scale);

    std::unique_ptr<QelLookAndFeel> lookAndFeel;
    std::unique_ptr<SubComponent> subComponent;
    QelAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelVeskAudioProcessorEditor)
};
