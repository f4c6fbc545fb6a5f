#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class QelAudioProcessor;

// The small LCD diagram of where the feedback loop taps the chain: after the filter ("optionFx"
// off, filter inside the loop) or between drive and filter ("optionFx" on, filter on the output
// only). It switches "optionFx" like a button: on a left click released over what it draws, as one
// step of the undo history and inside the host's change gesture.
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

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;
    void parameterChanged (const juce::String& parameterId, float newValue) override;

    // What the display shows: true while the feedback is taken between drive and filter.
    bool isFeedbackBeforeFilter() const noexcept { return state.load (std::memory_order_relaxed); }

    // The engine's test, so the display never contradicts the sound.
    bool isOn (float value) const noexcept;

    // What the display draws, in its own coordinates: the LCD with its frame and shadow.
    juce::Rectangle<int> drawnArea() const { return { 8, 28, getWidth() - 16, getHeight() - 36 }; }

private:
    juce::Typeface::Ptr lcdTypeface;
    std::atomic<bool> state { false };
    std::atomic<bool> repaintPending { false };
    bool leftButtonPressed = false;
    QelAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelRouting)
};
