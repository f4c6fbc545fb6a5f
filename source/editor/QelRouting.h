#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class QelAudioProcessor;

// The small LCD diagram of where the feedback loop taps the chain: after the filter ("optionFx"
// off, filter inside the loop) or between drive and filter ("optionFx" on, filter on the output
// only). A click anywhere on it toggles "optionFx".
//
// The parameter listener may run on any thread; it only sets the two flags, which the 200 ms
// timer turns into a repaint on the message thread.
class QelRouting : public juce::Component,
                   public juce::AudioProcessorValueTreeState::Listener,
                   public juce::Timer
{
public:
    explicit QelRouting (QelAudioProcessor& processor);
    ~QelRouting() override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;
    void parameterChanged (const juce::String& parameterId, float newValue) override;

    // What the display shows: true while the feedback is taken between drive and filter.
    bool isFeedbackBeforeFilter() const noexcept { return state.load (std::memory_order_relaxed); }

    // The same test as the engine's, so the display never contradicts the sound.
    static bool isOn (float value) noexcept { return value > 0.5f; }

private:
    juce::Typeface::Ptr lcdTypeface;
    std::atomic<bool> state { false };
    std::atomic<bool> repaintPending { false };
    QelAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelRouting)
};
