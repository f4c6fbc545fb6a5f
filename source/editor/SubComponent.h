#pragma once

#include "editor/PolledAttachments.h"
#include "editor/QelRouting.h"
#include "presets/bar/ToolbarComponent.h"
#include "presets/menu/QelPresetPopupMenu.h"
#include "ui/QelUiInterfaces.h"
#include "ui/meters/QelDigitalLabel.h"
#include "ui/meters/QelLfoValueDisplayComponent.h"
#include "ui/meters/QelMeter.h"
#include "ui/meters/QelMeterComponent.h"
#include "ui/widgets/ImageSlider.h"
#include "ui/widgets/QelComboBoxComponent.h"
#include "ui/widgets/QelKnob.h"
#include "ui/widgets/QelSimpleTextButtonComponent.h"
#include "ui/widgets/QelTextButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class QelAudioProcessor;
class ParameterEdit;

// The editor's main panel: every control at its fixed place of the 912 x 560 design frame, bound
// to its parameter; the meters, LCD texts, LFO bars and routing display; tap tempo, PANIC, MIDI
// LEARN and CLEAR; colour themes. The editor window scales it as a whole.
//
// The controls are public so that the editor's tests can reach them as a user would.
class SubComponent : public juce::Component,
                     public juce::Timer,
                     public juce::AudioProcessorValueTreeState::Listener,
                     public juce::Button::Listener,
                     public IColourChanged
{
public:
    using SliderAttachment = PolledSliderAttachment;
    using ButtonAttachment = PolledButtonAttachment;
    using ComboBoxAttachment = PolledComboBoxAttachment;

    static constexpr int designWidth = 912, designHeight = 560;
    static constexpr int timerPeriodMs = 44;
    // The slower work (LCD texts, switching TAP and PANIC back off) runs on every this-many-th tick.
    static constexpr juce::uint32 ticksPerSlowTick = 4;
    // Longest tap interval that sets the delay times, in milliseconds.
    static constexpr juce::uint32 longestTapInterval = 2000;

    SubComponent (QelAudioProcessor& processor, IQelLookAndFeel& lookAndFeel, juce::Component* parentComponent);
    ~SubComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void buttonClicked (juce::Button* button) override;
    void updateColours (juce::Array<juce::Colour> colours) override;

    // Binds the right-hand delay-time and feedback knobs to the left parameters while their LINK
    // switch is on. Message thread only.
    void updateLinkedKnobAttachments();

    // Keeps an LCD label on the display text of a parameter.
    void updateLabelAttachment (std::unique_ptr<PolledTextAttachment>& attachment, QelDigitalLabel& label,
                                juce::String parameterId);

    // One TAP at the given millisecond counter value, as one undo step of its own, or as part of
    // the given edit.
    void tap (juce::uint32 nowMs);
    void tap (juce::uint32 nowMs, ParameterEdit& edit);

    // The millisecond counter that taps are timed by (the framework's, unless a test sets its own).
    // Called on whatever thread switches "tab" on.
    using TapClock = juce::uint32 (*)();
    TapClock tapClock = &juce::Time::getMillisecondCounter;

    // The product title in the bottom strip and its font for a box of the given width.
    static const char* const productTitle;
    static juce::Font titleFont (int boxWidth);

    // The colour dialog of the preset menu (never null once the panel is built).
    QelColourDialog* getColourDialog() const { return presetPopupMenu->colourDialog.get(); }

    //==============================================================================
    juce::Component* parentComponent = nullptr;
    std::atomic<bool> needsRefresh { true };
    // Set by the parameter listener when a LINK switch changes on a thread other than the
    // message thread, and while a right-hand knob held by the user waits to be re-bound; the
    // timer then re-binds the knobs.
    std::atomic<bool> linkChanged { false };
    juce::uint32 timerTicks = 0;
    juce::uint32 lastTapTime = 0;
    // "tab" switched on by the host or a controller: a tap at the time it arrived, handed from the
    // thread that switched it on to the timer. Bit 32 marks a waiting tap, the low 32 bits hold
    // its time.
    std::atomic<juce::uint64> outsideTap { 0 };
    static constexpr juce::uint64 outsideTapWaiting = juce::uint64 (1) << 32;
    juce::Image overlayTexture;
    QelAudioProcessor& processor;

    std::unique_ptr<ToolbarComponent> toolbar;
    std::unique_ptr<QelMeterComponent> gainReductionMeter;
    std::unique_ptr<QelLfoValueDisplayComponent> lfoValueDisplay;
    std::unique_ptr<QelPresetPopupMenu> presetPopupMenu;
    std::unique_ptr<QelSimpleTextButtonComponent> midiLearnButton, midiClearButton;

    std::unique_ptr<QelKnob> timeLKnob, lfoRateKnob, delayDepthKnob, lfoWidthKnob, timeRKnob, cutoffKnob, lowCutKnob,
        filterDepthKnob, resonanceKnob, feedbackLKnob, feedbackRKnob, driveKnob;
    std::unique_ptr<QelKnob> bitsKnob;
    std::unique_ptr<SliderAttachment> bitsAttachment;
    std::unique_ptr<QelKnob> sampleRateKnob;
    std::unique_ptr<SliderAttachment> sampleRateAttachment;
    std::unique_ptr<ImageSlider> dryFader;
    std::unique_ptr<QelTextButton> timeLinkButton, timeSyncButton, feedbackLinkButton;
    std::unique_ptr<QelDigitalLabel> timeRLabel, timeLLabel;
    std::unique_ptr<QelTextButton> pingPongButton;
    std::unique_ptr<QelKnob> timeOffsetKnob;
    std::unique_ptr<QelMeter> outputMeter;
    std::unique_ptr<QelRouting> routing;
    std::unique_ptr<juce::TextButton> defaultScaleButton;
    std::unique_ptr<QelTextButton> tapButton;
    std::unique_ptr<ImageSlider> wetFader;
    std::unique_ptr<QelTextButton> panicButton, bypassButton;
    std::unique_ptr<QelComboBoxComponent> modeComboBox;
    std::unique_ptr<QelTextButton> sidechainButton;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<QelTextButton> lfoSyncButton;
    std::unique_ptr<QelKnob> lfoPhaseKnob, duckingKnob;
    std::unique_ptr<QelDigitalLabel> lfoRateLabel;
    std::unique_ptr<QelComboBoxComponent> waveformComboBox;
    std::unique_ptr<PolledTextAttachment> lfoRateLabelAttachment;

    std::unique_ptr<ComboBoxAttachment> waveformAttachment;
    std::unique_ptr<SliderAttachment> timeLAttachment, lfoRateAttachment, delayDepthAttachment, lfoWidthAttachment,
        timeRAttachment, cutoffAttachment, lowCutAttachment, filterDepthAttachment, resonanceAttachment,
        feedbackLAttachment, feedbackRAttachment, driveAttachment, dryAttachment, timeOffsetAttachment, wetAttachment,
        lfoPhaseAttachment, duckingAttachment;
    std::unique_ptr<ButtonAttachment> timeLinkAttachment, timeSyncAttachment, feedbackLinkAttachment,
        pingPongAttachment, bypassAttachment, lfoSyncAttachment, sidechainAttachment;
    std::unique_ptr<ButtonAttachment> tapAttachment;
    std::unique_ptr<ComboBoxAttachment> modeAttachment;

private:
    void addControl (juce::Component& control);
    // Every binding, in declaration order; the controls follow their parameters on each tick.
    std::vector<PolledAttachment*> allAttachments() const;
    void refreshTexts();
    // Whether the user holds a control bound to the parameter (a drag under way).
    bool isHeldByUser (const juce::RangedAudioParameter& parameter) const;
    // Any thread: a change of "tab" that switches it on from outside the panel is a tap.
    void tabChanged (float newValue);
    static bool setLabelText (QelDigitalLabel& label, const juce::String& text);

    IQelLookAndFeel& qelLookAndFeel;

    // Whether "tab" was on at its last change; the panel's own writes of "tab" are no taps.
    std::atomic<bool> tabWasOn { false };
    std::atomic<bool> writingTab { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubComponent)
};
