#include "editor/SubComponent.h"

#include "editor/ParameterEdit.h"
#include "engine/plugin/PluginProcessor.h"
#include "engine/plugin/SwitchRules.h"
#include "ui/StackShadow.h"
#include "ui/lookandfeel/OverlayTexture.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

#include <algorithm>
#include <cmath>

//==============================================================================
namespace
{
    std::unique_ptr<QelComboBoxComponent> makeComboBox (std::initializer_list<const char*> items)
    {
        auto box = std::make_unique<QelComboBoxComponent>();
        int id = 1;
        for (const auto* item : items)
            box->addItem (item, id++);
        return box;
    }
}

SubComponent::SubComponent (QelAudioProcessor& processorToUse, IQelLookAndFeel& lookAndFeelToUse,
                            juce::Component* parent)
    : parentComponent (parent)
    , processor (processorToUse)
    , qelLookAndFeel (lookAndFeelToUse)
{
    setOpaque (true);
    auto& params = *processor.params;
    auto& tree = *params.treeState;
    auto* undo = &params.undoManager; // every gesture on a control is one step of the undo history
    const auto parameter = [&params] (const juce::String& id) -> juce::RangedAudioParameter& { return *params.getParameter (id); };

    const auto knob = [this] (const char* minText, const char* maxText)
    {
        auto k = std::make_unique<QelKnob> (minText, maxText);
        addControl (*k);
        return k;
    };

    timeLKnob = knob ("0", "2s");
    timeLKnob->setBounds (160, 56, 88, 88);
    lfoRateKnob = knob ("", "");
    lfoPhaseKnob = knob ("0", "1");
    delayDepthKnob = knob ("0", "MAX");
    lfoWidthKnob = knob ("", "");
    timeRKnob = knob ("0", "2s");
    timeRKnob->setBounds (400, 56, 88, 88);
    cutoffKnob = knob ("0Hz", "20kHz");
    cutoffKnob->setBounds (280, 224, 88, 88);
    lowCutKnob = knob ("0Hz", "20kHz");
    lowCutKnob->setBounds (160, 224, 88, 88);
    filterDepthKnob = knob ("0", "MAX");
    resonanceKnob = knob ("0", "1");
    resonanceKnob->setBounds (400, 224, 88, 88);
    feedbackLKnob = knob ("0", "2");
    feedbackRKnob = knob ("0", "2");
    driveKnob = knob ("MIN", "MAX");
    driveKnob->setBounds (18, 48, 112, 112);

    versionLabel = std::make_unique<juce::Label> ("version", juce::String ("VERSION ") + JucePlugin_VersionString);
    versionLabel->setFont (QelLookAndFeelBase::getFont (12.0f, juce::Font::plain, QelLookAndFeelBase::QelDefaultFontName));
    versionLabel->setJustificationType (juce::Justification::centred);
    versionLabel->setEditable (false, false, false);
    versionLabel->setColour (juce::Label::textColourId, juce::Colour (0xaac3cece));
    versionLabel->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    versionLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    versionLabel->setBounds (762, 527, 128, 40);
    addControl (*versionLabel);

    const auto toggle = [this] (const char* text)
    {
        auto b = std::make_unique<QelTextButton> (text, false);
        addControl (*b);
        return b;
    };

    timeLinkButton = toggle ("LINK");
    timeLinkButton->setBounds (291, 72, 64, 42);
    timeSyncButton = toggle ("SYNC");
    timeSyncButton->setBounds (291, 136, 64, 42);
    feedbackLinkButton = toggle ("LINK");
    feedbackLinkButton->setBounds (291, 368, 64, 42);
    timeRLabel = std::make_unique<QelDigitalLabel>();
    addControl (*timeRLabel);
    timeRLabel->setBounds (400, 140, 88, 32);
    timeLLabel = std::make_unique<QelDigitalLabel>();
    addControl (*timeLLabel);
    timeLLabel->setBounds (160, 140, 88, 32);
    lfoRateLabel = std::make_unique<QelDigitalLabel>();
    addControl (*lfoRateLabel);
    lfoSyncButton = toggle ("SYNC");
    lfoValueDisplay = std::make_unique<QelLfoValueDisplayComponent>();
    addControl (*lfoValueDisplay);
    waveformComboBox = makeComboBox ({ "TRI", "SINE", "SQUARE", "SAW", "S & H", "NOISE" });
    addControl (*waveformComboBox);

    bitsKnob = knob ("4", "24");
    bitsAttachment = std::make_unique<SliderAttachment> (parameter (params.loFiBitDepth), *bitsKnob, undo);
    sampleRateKnob = knob ("100", "OFF");
    sampleRateAttachment = std::make_unique<SliderAttachment> (parameter (params.loFiSampleRate), *sampleRateKnob, undo);

    duckingKnob = knob ("OFF", "MAX");
    sidechainButton = toggle ("SIDECHAIN");
    gainReductionMeter = std::make_unique<QelMeterComponent>();
    gainReductionMeter->setOpaque (true);
    addControl (*gainReductionMeter);

    updateLabelAttachment (lfoRateLabelAttachment, *lfoRateLabel, params.timeRate);

    pingPongButton = toggle ("PING PONG");
    pingPongButton->setBounds (264, 408, 120, 42);
    timeOffsetKnob = knob ("", "");
    timeOffsetKnob->setBounds (307, 112, 32, 32);
    outputMeter = std::make_unique<QelMeter> (&processor);
    addControl (*outputMeter);
    routing = std::make_unique<QelRouting> (processor);
    addControl (*routing);
    defaultScaleButton = std::make_unique<juce::TextButton> ("defaultScaleButton");
    defaultScaleButton->setWantsKeyboardFocus (false);
    defaultScaleButton->setMouseClickGrabsKeyboardFocus (false);
    addControl (*defaultScaleButton);
    defaultScaleButton->addListener (this);
    tapButton = toggle ("TAP");
    dryFader = std::make_unique<ImageSlider> (300);
    addControl (*dryFader);
    wetFader = std::make_unique<ImageSlider> (300);
    addControl (*wetFader);
    panicButton = toggle ("PANIC");
    bypassButton = toggle ("BYP");
    modeComboBox = makeComboBox ({ "X", "VESK 1", "VESK 2", "VESK 24", "VESK 1 RAW" });
    addControl (*modeComboBox);

    // The colour dialog applies the stored theme through updateColours while it is built.
    presetPopupMenu = std::make_unique<QelPresetPopupMenu> (&processor, this);
    presetPopupMenu->colourDialog = std::make_unique<QelColourDialog> (processor.properties.get(), this, this);

    toolbar = std::make_unique<ToolbarComponent> (&processor, processor.properties.get(), &qelLookAndFeel,
                                                  presetPopupMenu.get());
    setSize (1190, 260); // lays out the toolbar and its buttons

    midiLearnButton = std::make_unique<QelSimpleTextButtonComponent> (qelLookAndFeel, "MIDI LEARN", false);
    // Learning may still be on from before the editor was closed.
    midiLearnButton->setToggleState (processor.midiLearnActive.load(), juce::dontSendNotification);
    midiLearnButton->addListener (this);
    addControl (*midiLearnButton);
    midiLearnButton->setBounds (toolbar->redoButton->getRight() + 12, 6, 80, 26);
    midiClearButton = std::make_unique<QelSimpleTextButtonComponent> (qelLookAndFeel, "CLEAR", true);
    midiClearButton->setToggleState (false, juce::dontSendNotification);
    midiClearButton->addListener (this);
    addControl (*midiClearButton);
    midiClearButton->setBounds (midiLearnButton->getRight() + 6, 6, 80, 26);

    // Topmost: it covers the whole panel, and clicks outside its own children reach the
    // controls below.
    addAndMakeVisible (*toolbar);

    panicButton->addListener (this);
    for (const auto& id : { params.timeSync, params.lfosync, params.timeLink, params.feedbackLink, params.timeL,
                            params.timeR, params.timeRate })
        tree.addParameterListener (id, this);
    defaultScaleButton->setAlpha (0.0f);

    waveformAttachment = std::make_unique<ComboBoxAttachment> (parameter (params.lfowaveform), *waveformComboBox, undo);
    timeRAttachment = std::make_unique<SliderAttachment> (parameter (params.timeR), *timeRKnob, undo);
    timeLAttachment = std::make_unique<SliderAttachment> (parameter (params.timeL), *timeLKnob, undo);
    feedbackRAttachment = std::make_unique<SliderAttachment> (parameter (params.feedbackR), *feedbackRKnob, undo);
    feedbackLAttachment = std::make_unique<SliderAttachment> (parameter (params.feedbackL), *feedbackLKnob, undo);
    lfoRateAttachment = std::make_unique<SliderAttachment> (parameter (params.timeRate), *lfoRateKnob, undo);
    lfoPhaseAttachment = std::make_unique<SliderAttachment> (parameter (params.lfophase), *lfoPhaseKnob, undo);
    delayDepthAttachment = std::make_unique<SliderAttachment> (parameter (params.timeDepth), *delayDepthKnob, undo);
    lfoWidthAttachment = std::make_unique<SliderAttachment> (parameter (params.timeWidth), *lfoWidthKnob, undo);
    cutoffAttachment = std::make_unique<SliderAttachment> (parameter (params.filterCutoff), *cutoffKnob, undo);
    timeOffsetAttachment = std::make_unique<SliderAttachment> (parameter (params.timeOffset), *timeOffsetKnob, undo);
    lowCutAttachment = std::make_unique<SliderAttachment> (parameter (params.filterHighPass), *lowCutKnob, undo);
    filterDepthAttachment = std::make_unique<SliderAttachment> (parameter (params.filterDepth), *filterDepthKnob, undo);
    resonanceAttachment = std::make_unique<SliderAttachment> (parameter (params.filterResonance), *resonanceKnob, undo);
    driveAttachment = std::make_unique<SliderAttachment> (parameter (params.drive), *driveKnob, undo);
    dryAttachment = std::make_unique<SliderAttachment> (parameter (params.dryWet), *dryFader, undo);
    duckingAttachment = std::make_unique<SliderAttachment> (parameter (params.duckingamount), *duckingKnob, undo);
    sidechainAttachment = std::make_unique<ButtonAttachment> (parameter (params.sidechainenabled), *sidechainButton, undo);
    timeLinkAttachment = std::make_unique<ButtonAttachment> (parameter (params.timeLink), *timeLinkButton, undo);
    timeSyncAttachment = std::make_unique<ButtonAttachment> (parameter (params.timeSync), *timeSyncButton, undo);
    feedbackLinkAttachment = std::make_unique<ButtonAttachment> (parameter (params.feedbackLink), *feedbackLinkButton, undo);
    pingPongAttachment = std::make_unique<ButtonAttachment> (parameter (params.optionPingPong), *pingPongButton, undo);
    lfoSyncAttachment = std::make_unique<ButtonAttachment> (parameter (params.lfosync), *lfoSyncButton, undo);
    bypassAttachment = std::make_unique<ButtonAttachment> (parameter (params.bypass), *bypassButton, undo);
    wetAttachment = std::make_unique<SliderAttachment> (parameter (params.volume), *wetFader, undo);
    modeAttachment = std::make_unique<ComboBoxAttachment> (parameter (params.veskMode), *modeComboBox, undo);

    // TAP is bound before the panel listens to it, and the panel ignores the clicks its binding
    // makes: the parameter "tab" stays at 1 after a tap, and the binding's first update would
    // otherwise count as a tap and let the user's first tap set the delay times. The panel writes
    // "tab" itself, in the same undo step as the delay times that the tap sets.
    tapAttachment = std::make_unique<ButtonAttachment> (parameter (params.tab), *tapButton, undo,
                                                        ButtonAttachment::Clicks::leaveToOwner);
    tapButton->addListener (this);
    // A footswitch taps through a learned controller, a host through automation: "tab" switched
    // on from outside is a tap, heard from the parameter itself so that it is timed when it
    // arrives. The value the editor opens with is none.
    tabWasOn = SwitchRules::isSwitchOn (params.tab, params.getValue (params.tab));
    tree.addParameterListener (params.tab, this);

    params.undoManager.clearUndoHistory();

    updateLinkedKnobAttachments();

    overlayTexture = loadOverlayTexture();

    startTimer (timerPeriodMs);
    needsRefresh = true;
}

SubComponent::~SubComponent()
{
    stopTimer();
    auto& params = *processor.params;
    for (juce::HashMap<juce::String, juce::RangedAudioParameter*>::Iterator it (params.parameterMap); it.next();)
        params.treeState->removeParameterListener (it.getKey(), this);
}

void SubComponent::addControl (juce::Component& control) { addAndMakeVisible (control); }

std::vector<PolledAttachment*> SubComponent::allAttachments() const
{
    std::vector<PolledAttachment*> all;
    for (auto* a : std::initializer_list<PolledAttachment*> {
             bitsAttachment.get(), sampleRateAttachment.get(), lfoRateLabelAttachment.get(), waveformAttachment.get(),
             timeLAttachment.get(), lfoRateAttachment.get(), delayDepthAttachment.get(), lfoWidthAttachment.get(),
             timeRAttachment.get(), cutoffAttachment.get(), lowCutAttachment.get(), filterDepthAttachment.get(),
             resonanceAttachment.get(), feedbackLAttachment.get(), feedbackRAttachment.get(), driveAttachment.get(),
             dryAttachment.get(), timeOffsetAttachment.get(), wetAttachment.get(), lfoPhaseAttachment.get(),
             duckingAttachment.get(), timeLinkAttachment.get(), timeSyncAttachment.get(), feedbackLinkAttachment.get(),
             pingPongAttachment.get(), bypassAttachment.get(), lfoSyncAttachment.get(), sidechainAttachment.get(),
             tapAttachment.get(), modeAttachment.get() })
        if (a != nullptr)
            all.push_back (a);
    return all;
}



//==============================================================================
void SubComponent::resized()
{
    const auto W = getWidth(), H = getHeight();

    if (auto* dialog = getColourDialog())
        dialog->setBounds ((W - 500) / 2, (H - 400) / 2, 500, 400);
    toolbar->setBounds (0, 0, W, H);

    modeComboBox->setBounds (24, 234, 100, 32);
    routing->setBounds (14, 280, 120, 166);
    feedbackLKnob->setBounds (160, 360, 88, 88);
    feedbackRKnob->setBounds (400, 360, 88, 88);

    duckingKnob->setBounds (664, feedbackLKnob->getY(), 88, 88);
    sidechainButton->setBounds (duckingKnob->getX() - 6, duckingKnob->getY() - 42, duckingKnob->getWidth() + 12, 42);
    gainReductionMeter->setBounds (duckingKnob->getX(), sidechainButton->getY() - 24, duckingKnob->getWidth(), 20);

    delayDepthKnob->setBounds (536, 142, 88, 88);
    filterDepthKnob->setBounds (790, delayDepthKnob->getY(), 88, 88);

    lfoRateKnob->setBounds (591, 70, 40, 40);
    lfoPhaseKnob->setBounds (686, 70, 40, 40);
    lfoWidthKnob->setBounds (781, 70, 40, 40);

    lfoRateLabel->setBounds (lfoPhaseKnob->getX() + 18, lfoPhaseKnob->getBottom() + 24, 88, 32);
    waveformComboBox->setBounds (lfoRateLabel->getX() - 80, lfoRateLabel->getY(), 80, 32);
    lfoSyncButton->setBounds (lfoPhaseKnob->getX() - 12, lfoRateLabel->getBottom(), 64, 42);
    lfoValueDisplay->setBounds (lfoRateKnob->getX() - 20, lfoRateKnob->getY(), 10, lfoRateKnob->getHeight());

    bitsKnob->setBounds (555, feedbackLKnob->getY() - 58, 40, 40);
    sampleRateKnob->setBounds (bitsKnob->getX(), feedbackLKnob->getY() + 24, 40, 40);

    dryFader->setBounds (780, 280, 70, 170);
    wetFader->setBounds (dryFader->getRight() - 20, dryFader->getY(), dryFader->getWidth(), dryFader->getHeight());

    panicButton->setBounds (10, 465, 64, 38);
    bypassButton->setBounds (panicButton->getX(), 494, panicButton->getWidth(), panicButton->getHeight());
    tapButton->setBounds (bypassButton->getRight() + 2, panicButton->getY(), 64, 67);
    outputMeter->setBounds (tapButton->getRight() + 2, 462, 474, 71);
    defaultScaleButton->setBounds (outputMeter->getX(), tapButton->getY(), W - outputMeter->getX(), tapButton->getHeight());
}

//==============================================================================
bool SubComponent::setLabelText (QelDigitalLabel& label, const juce::String& text)
{
    if (label.text == text)
        return false;

    label.text = text;
    label.repaint();
    return true;
}

void SubComponent::refreshTexts()
{
    auto& params = *processor.params;
    // "lfosync" changes the text of the rate without changing its value.
    if (lfoRateLabelAttachment != nullptr)
        lfoRateLabelAttachment->refresh();

    setLabelText (*timeLLabel, params.timeLText.get());
    setLabelText (*timeRLabel, timeLinkButton->getToggleState() ? params.timeLText.get() : params.timeRText.get());
}

void SubComponent::timerCallback()
{
    if (linkChanged.exchange (false))
        updateLinkedKnobAttachments();

    if (const auto waiting = outsideTap.exchange (0); (waiting & outsideTapWaiting) != 0)
    {
        ParameterEdit fromOutside;
        tap (static_cast<juce::uint32> (waiting & 0xffffffffu), fromOutside);
    }

    for (auto* attachment : allAttachments())
        attachment->update();

    auto& engine = *processor.delayEngine;

    // Only what changed is repainted: an open editor with nothing moving costs next to nothing.
    const auto reduction = juce::jmax (0.0f, engine.gainReductionLevel.load());
    if (reduction != gainReductionMeter->level)
    {
        gainReductionMeter->level = reduction;
        gainReductionMeter->repaint();
    }

    float left = engine.lfoValueL.load(), right = engine.lfoValueR.load();
    if (engine.lfoRateHz.load() > 10.0f || engine.lfoWaveform.load() == 5)
    {
        left = 1.0f;
        right = -1.0f;
    }
    if (left != lfoValueDisplay->leftValue || right != lfoValueDisplay->rightValue)
    {
        lfoValueDisplay->leftValue = left;
        lfoValueDisplay->rightValue = right;
        lfoValueDisplay->repaint();
    }

    const auto tick = timerTicks++;
    if (tick % ticksPerSlowTick != 0)
        return;

    if (needsRefresh.exchange (false))
        refreshTexts();

    // A click lights TAP and PANIC until the next slow tick; "tab" keeps its value.
    if (tapButton->getToggleState())
        tapButton->setToggleState (false, juce::dontSendNotification);
    if (panicButton->getToggleState())
        panicButton->setToggleState (false, juce::dontSendNotification);
}

void SubComponent::parameterChanged (const juce::String& parameterId, float newValue)
{
    auto& params = *processor.params;
    if (parameterId == params.tab)
    {
        tabChanged (newValue);
        return;
    }

    if (parameterId == params.timeLink || parameterId == params.feedbackLink)
    {
        // Attachments belong to the message thread; host automation may arrive on any other.
        if (juce::MessageManager::existsAndIsCurrentThread())
            updateLinkedKnobAttachments();
        else
            linkChanged = true;
    }

    needsRefresh = true;
}

// May run on the audio thread: no lock, no allocation.
void SubComponent::tabChanged (float newValue)
{
    const auto on = SwitchRules::isSwitchOn (processor.params->tab, newValue);
    if (tabWasOn.exchange (on) || ! on)
        return;

    // A preset or a state only restores the switch: stepping through presets must not turn the
    // preset just loaded into a tapped tempo. Nor do the panel's own writes or undo and redo tap.
    if (processor.isApplyingDocument())
        return;
    if (juce::MessageManager::existsAndIsCurrentThread()
        && (writingTab.load() || processor.params->undoManager.isPerformingUndoRedo()))
        return;

    // A learned controller's change reaches the parameter on the message thread's next tick;
    // it counts from when it reached the plug-in.
    const auto& midi = *processor.midiProcessor;
    const auto arrived = midi.isApplyingControllerChange() ? midi.controllerChangeArrival() : tapClock();
    outsideTap.store (outsideTapWaiting | arrived);
}

void SubComponent::updateLinkedKnobAttachments()
{
    auto& params = *processor.params;
    const auto parameter = [&params] (const juce::String& id) -> juce::RangedAudioParameter& { return *params.getParameter (id); };
    // Linked by the engine's rule: at 0.5 exactly the engine keeps the right channel's own value.
    const auto isOn = [&] (const juce::String& id) { return SwitchRules::isSwitchOn (id, params.getValue (id)); };

    // A knob held by the user keeps its parameter until the drag ends: the host has heard the
    // gesture begin on that parameter and must hear it end there, and the drag is one undo step
    // of that parameter. The timer binds the knob once it is let go.
    const auto bind = [&] (std::unique_ptr<SliderAttachment>& attachment, QelKnob& knob, const juce::String& id)
    {
        auto& wanted = parameter (id);
        if (attachment != nullptr && &attachment->getParameter() == &wanted)
            return true;
        if (attachment != nullptr && attachment->isInGesture())
            return false;

        attachment.reset();
        attachment = std::make_unique<SliderAttachment> (wanted, knob, &params.undoManager);
        return true;
    };

    const auto timeBound = bind (timeRAttachment, *timeRKnob, isOn (params.timeLink) ? params.timeL : params.timeR);
    const auto feedbackBound = bind (feedbackRAttachment, *feedbackRKnob,
                                     isOn (params.feedbackLink) ? params.feedbackL : params.feedbackR);
    if (! (timeBound && feedbackBound))
        linkChanged = true;
}

void SubComponent::updateLabelAttachment (std::unique_ptr<PolledTextAttachment>& attachment, QelDigitalLabel& label,
                                          juce::String parameterId)
{
    attachment.reset();

    auto* parameter = processor.params->getParameter (parameterId);
    if (parameter == nullptr)
        return;

    attachment = std::make_unique<PolledTextAttachment> (*parameter, [&label] (const juce::String& text) { setLabelText (label, text); });
}

//==============================================================================
void SubComponent::tap (juce::uint32 nowMs)
{
    ParameterEdit edit (processor.params->undoManager);
    tap (nowMs, edit);
}

void SubComponent::tap (juce::uint32 nowMs, ParameterEdit& edit)
{
    if (nowMs != lastTapTime)
    {
        const auto interval = nowMs - lastTapTime;
        const auto e = std::sqrt ((float) interval / (float) longestTapInterval);
        if (e <= 1.0f)
        {
            auto& params = *processor.params;
            // A tap from outside may come while the user drags a time knob: the host has heard
            // that drag's gesture begin and hears it end when the knob is let go.
            const auto set = [&] (const juce::String& id, float value)
            {
                auto& parameter = *params.getParameter (id);
                if (isHeldByUser (parameter))
                    edit.setInsideOpenGesture (parameter, value);
                else
                    edit.set (parameter, value);
            };
            set (params.timeSync, 0.0f);
            set (params.timeL, e);
            set (params.timeR, e);
        }
    }

    lastTapTime = nowMs;
}

bool SubComponent::isHeldByUser (const juce::RangedAudioParameter& parameter) const
{
    const auto all = allAttachments();
    return std::any_of (all.begin(), all.end(), [&] (const PolledAttachment* a)
                        { return &a->getParameter() == &parameter && a->isInGesture(); });
}

void SubComponent::buttonClicked (juce::Button* button)
{
    if (button == defaultScaleButton.get())
    {
        processor.properties->setScale (1.0f);
        if (parentComponent != nullptr)
            parentComponent->setSize (designWidth, designHeight);
    }

    if (button == tapButton.get() && ! tapAttachment->isUpdatingButton())
    {
        // One click, one undo step: "tab" follows the button, and the delay times the tap sets.
        ParameterEdit edit (processor.params->undoManager);
        writingTab = true;
        tapAttachment->writeState (edit);
        writingTab = false;
        tap (tapClock(), edit);

        // Learning binds the next controller to the parameter that changed last, but a click
        // on TAP may leave "tab" as it was (it stays on after a tap), and a tap sets the delay
        // times after it: a footswitch learned now must still tap.
        if (processor.midiLearnActive.load())
            processor.delayEngine->lastChangedParamId.set (processor.params->tab);
    }

    if (button == panicButton.get())
        processor.clearDelayRequested = true;

    if (button == midiLearnButton.get())
        processor.midiLearnActive = midiLearnButton->getToggleState();

    // CLEAR is momentary: it reports the press and the release; act on the press. Through the
    // processor, so that the audio thread's copy of the map is emptied too.
    if (button == midiClearButton.get() && midiClearButton->getToggleState())
        processor.clearMidiMap();
}

void SubComponent::updateColours (juce::Array<juce::Colour> colours)
{
    auto& laf = getLookAndFeel();
    for (int i = 0; i < 5; ++i)
        laf.setColour (QelColourId::background + i, i < colours.size() ? colours[i] : juce::Colour (0x00000000));

    for (auto* child : getChildren())
        child->repaint();
    repaint();
}

//==============================================================================
const char* const SubComponent::productTitle = "QEL VESK X";

// The embedded face at 56 points is a pixel wider than the title's box, which would end the
// title in an ellipsis; narrowing the glyphs a little keeps it whole.
juce::Font SubComponent::titleFont (int boxWidth)
{
    auto font = QelLookAndFeelBase::getFont (56.0f, juce::Font::bold, "Arial Black").withHorizontalScale (0.98f);
    const auto width = font.getStringWidthFloat (productTitle);
    if (width > (float) boxWidth && boxWidth > 0)
        font.setHorizontalScale (0.98f * (float) boxWidth / width * 0.999f);
    return font;
}

void SubComponent::paint (juce::Graphics& g)
{
    const auto W = getWidth(), H = getHeight();
    auto& laf = getLookAndFeel();
    const auto textColour = findColour (QelColourId::text);
    const auto background = findColour (QelColourId::background);

    g.fillAll (juce::Colour (0xff121212));

    juce::ColourGradient gradient (background, 50.0f, 50.0f, background, 420.0f, 656.0f, false);
    gradient.addColour (0.5, background.brighter (0.1f));
    g.setGradientFill (gradient);
    g.fillRect (0, 0, W, H);

    g.setColour (juce::Colour (0xff141010));
    g.fillRect (0, 0, W, 36);
    g.fillRect (0, 536, W, 32);

    g.setColour (textColour.withAlpha ((juce::uint8) 0xcc));
    g.drawRect (248, 92, 152, 4, 5);
    g.drawRect (248, 388, 152, 4, 5);

    g.setColour (juce::Colour (0xff181818));
    g.fillRect (0, H - 100, W, 76);
    g.setColour (juce::Colour (0xff535353));
    g.fillRect (0, H - 100, W, 1);
    g.fillRect (0, H - 24, W, 1);

    g.setColour (juce::Colour (0xff858585));
    const auto titleX = outputMeter->getRight();
    g.setFont (titleFont (W - titleX));
    g.drawText (productTitle, juce::Rectangle<int> (titleX, tapButton->getY(), W - titleX, 200),
                juce::Justification::topLeft, true);

    static constexpr struct
    {
        const char* title;
        float x, y, w, h;
        bool onTop;
    } frames[] = {
        { "DRIVE", 15, 43, 118, 138, false },
        { "L       DELAY       R", 148, 43, 354, 138, true },
        { "FILTER", 148, 194, 354, 138, true },
        { "L    FEEDBACK    R", 148, 346, 354, 105, true },
        { "MODE", 15, 194, 118, 257, true },
        { "MODULATION", 516, 43, 382, 209, true },
        { "LO-FI", 516, 265, 118, 186, true },
        { "DUCKING", 648, 265, 118, 186, true },
        { "VOLUME", 780, 265, 118, 186, true },
    };
    // Most repaints cover a meter or a display of a few pixels: what lies outside them is not
    // drawn (text layout is the costly part of this layer).
    const auto touches = [&g] (juce::Rectangle<int> area) { return g.clipRegionIntersects (area); };

    // A frame draws only its 5-pixel outline and its title tab: a repaint that lies wholly inside
    // it, clear of the tab (the LFO bars inside MODULATION), leaves it out.
    const auto clip = g.getClipBounds();
    const auto frameTouched = [&] (const auto& f)
    {
        const juce::Rectangle<float> frame (f.x, f.y, f.w, f.h);
        if (! touches (frame.getSmallestIntegerContainer().expanded (4, 20)))
            return false;

        const auto tabWidth = juce::jmin (f.w, 180.0f);
        const juce::Rectangle<float> tab (f.x + f.w / 2.0f - tabWidth / 2.0f, f.onTop ? f.y : f.y + f.h - 18.0f,
                                          tabWidth, 18.0f);
        return ! frame.reduced (4.0f).contains (clip.toFloat())
               || tab.getSmallestIntegerContainer().expanded (4, 20).intersects (clip);
    };
    for (const auto& f : frames)
        if (frameTouched (f))
            QelLookAndFeel::drawBorder (laf, g, f.x, f.y, f.w, f.h, f.title, f.onTop);

    const std::pair<juce::Component*, const char*> titles[] = {
        { lowCutKnob.get(), "LOW CUT" },   { cutoffKnob.get(), "CUTOFF" },       { resonanceKnob.get(), "RESONANCE" },
        { lfoRateKnob.get(), "RATE" },     { lfoPhaseKnob.get(), "PHASE" },      { lfoWidthKnob.get(), "WIDTH" },
        { delayDepthKnob.get(), "DELAY" }, { filterDepthKnob.get(), "FILTER" }, { bitsKnob.get(), "BITS" },
        { sampleRateKnob.get(), "SR" },
    };
    // A title is centred under its control: only the width of its text counts (the LFO bars sit
    // beside RATE's box, not under its letters).
    const auto bottomTitleFont = QelLookAndFeel::titleBottomFont();
    const auto titleArea = [&bottomTitleFont] (juce::Component& c, const char* title, int offset)
    {
        const auto box = QelLookAndFeel::titleBottomBox (c, offset);
        const auto textWidth = (int) std::ceil (bottomTitleFont.getStringWidthFloat (title)) + 8;
        return box.withSizeKeepingCentre (juce::jmin (box.getWidth(), textWidth), box.getHeight()).expanded (2, 8);
    };
    for (const auto& [component, title] : titles)
        if (touches (titleArea (*component, title, -10)))
            QelLookAndFeel::drawTitleBottom (laf, g, *component, title, -10);
    if (touches (titleArea (*wetFader, "WET", -29)))
        QelLookAndFeel::drawTitleBottom (laf, g, *wetFader, "WET", -29);
    if (touches (titleArea (*dryFader, "DRY", -29)))
        QelLookAndFeel::drawTitleBottom (laf, g, *dryFader, "DRY", -29);

    g.setColour (laf.findColour (QelColourId::text));
    g.setFont (QelLookAndFeelBase::getFont (10.0f, juce::Font::bold, "Arial Black"));
    g.drawText ("OFFSET",
                juce::Rectangle<int> (timeOffsetKnob->getRight() + 4, timeOffsetKnob->getY() - 3,
                                      6 * timeOffsetKnob->getWidth(), timeOffsetKnob->getHeight()),
                juce::Justification::centredLeft, true);

    {
        const auto d = dryFader->getBounds(), w = wetFader->getBounds();
        const int left = d.getX() + 8, top = d.getY() + 21, scaleHeight = d.getHeight() - 52;
        const int lineWidth = w.getX() - d.getX() + w.getWidth() - 18;
        const int rightTextX = d.getX() + lineWidth - 8;

        for (int i = 0; i <= 6; ++i)
        {
            const int y = top + (int) std::floor ((float) i / 6.0f * (float) scaleHeight);
            if (i % 3 != 0)
            {
                g.setColour (textColour.withAlpha ((juce::uint8) 0x4c));
                g.fillRect (left, y, lineWidth, 1);
                continue;
            }

            g.setColour (textColour.withAlpha ((juce::uint8) 0xcc));
            if (i == 3)
            {
                g.setFont (QelLookAndFeelBase::getFont (8.0f, juce::Font::bold, "arial"));
                g.drawText ("0", juce::Rectangle<int> (left, y - 12, 16, 12), juce::Justification::centredLeft, true);
                g.drawText ("0", juce::Rectangle<int> (rightTextX, y - 12, 16, 12), juce::Justification::centredRight,
                            true);
                g.setColour (textColour.withAlpha ((juce::uint8) 0x99));
            }
            g.fillRect (left, y, lineWidth, 1);
            g.fillRect (left, y + 1, lineWidth, 1);
        }
    }

    // The shadow is blurred afresh on every paint; a repaint of a small area elsewhere (the LFO
    // bars, an LCD text) leaves it out.
    {
        juce::Path switches;
        for (auto* c : std::initializer_list<juce::Component*> { timeSyncButton.get(), feedbackLinkButton.get(),
                                                                 lfoSyncButton.get(), sidechainButton.get(),
                                                                 modeComboBox.get() })
            switches.addRectangle (c->getBounds().toFloat());

        constexpr int radius = 40;
        bool touched = false;
        for (auto* c : std::initializer_list<juce::Component*> { timeSyncButton.get(), feedbackLinkButton.get(),
                                                                 lfoSyncButton.get(), sidechainButton.get(),
                                                                 modeComboBox.get() })
            touched = touched || g.getClipBounds().intersects (c->getBounds().expanded (radius + 2));

        if (touched)
            StackShadow (juce::Colour (0x44000000), {}, radius, 0).drawOuterShadowForPath (g, switches);
    }

    fillWithOverlay (g, overlayTexture, getLocalBounds().toFloat(), 0.25f);
}
