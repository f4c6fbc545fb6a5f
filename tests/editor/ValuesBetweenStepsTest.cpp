#include "editor/EditorFixture.h"

#include <functional>
#include <map>

// Automation, presets and learned controllers (value / 127) give the switches and choices values
// between their steps. Every control shows what the engine plays at such a value.
class ValuesBetweenSteps : public EditorFixture
{
protected:
    void SetUp() override
    {
        // Free delay times and different values left and right, so that a link shows.
        setFromHost ("timeSync", 0.0f);
        setFromHost ("timeL", 0.2f);
        setFromHost ("timeR", 0.7f);
        setFromHost ("feedbackL", 0.2f);
        setFromHost ("feedbackR", 0.7f);
        openEditor();
    }

    // Runs the panel's timer through one slow tick: every control and LCD text follows.
    void showOnPanel()
    {
        for (juce::uint32 i = 0; i < SubComponent::ticksPerSlowTick; ++i)
            panel().timerCallback();
    }
};

TEST_F (ValuesBetweenSteps, EveryControlShowsWhatTheEnginePlays)
{
    auto& p = panel();
    auto& engine = *processor->delayEngine;
    const auto real = [this] (const char* id) { return (double) params.getValue (id); };

    struct Reading
    {
        std::function<int()> shown, played;
    };
    const std::map<juce::String, Reading> readings {
        { "timeSync", { [&p] { return (int) p.timeSyncButton->getToggleState(); },
                        [this] { return (int) params.timeLText.get().contains ("/"); } } },
        { "lfosync", { [&p] { return (int) p.lfoSyncButton->getToggleState(); },
                       [this] { return (int) ! params.lfoRateText.get().endsWith ("Hz"); } } },
        { "sidechainenabled", { [&p] { return (int) p.sidechainButton->getToggleState(); },
                                [&engine] { return (int) engine.sidechainOn.load(); } } },
        { "bypass", { [&p] { return (int) p.bypassButton->getToggleState(); },
                      [&engine] { return (int) engine.bypassOn.load(); } } },
        { "optionPingPong", { [&p] { return (int) p.pingPongButton->getToggleState(); },
                              [&engine] { return (int) engine.pingPongOn.load(); } } },
        { "optionFx", { [&p] { return (int) p.routing->isFeedbackBeforeFilter(); },
                        [&engine] { return (int) engine.optionFxOn.load(); } } },
        // A link shows on its switch, on the right-hand knob (which then shows the left value) and
        // on the right LCD text.
        { "timeLink", { [&]
                        {
                            const auto button = p.timeLinkButton->getToggleState();
                            const auto knob = p.timeRKnob->getValue() == real (button ? "timeL" : "timeR");
                            const auto label = p.timeRLabel->text == (button ? params.timeLText : params.timeRText).get();
                            return knob && label ? (int) button : -1;
                        },
                        [&engine] { return (int) (engine.delayTimeR.load() == engine.delayTimeL.load()); } } },
        { "feedbackLink", { [&]
                            {
                                const auto button = p.feedbackLinkButton->getToggleState();
                                const auto knob = p.feedbackRKnob->getValue() == real (button ? "feedbackL" : "feedbackR");
                                return knob ? (int) button : -1;
                            },
                            [&engine] { return (int) (engine.feedbackValueR.load() == engine.feedbackValueL.load()); } } },
        { "veskMode", { [&p] { return p.modeComboBox->getSelectedItemIndex(); },
                        [&engine] { return engine.mode.load(); } } },
        { "lfowaveform", { [&p] { return p.waveformComboBox->getSelectedItemIndex(); },
                           [&engine] { return engine.lfoWaveform.load(); } } },
    };

    const struct
    {
        const char* id;
        float value; // normalised
        int plays;   // switch on (1) or off (0); the item of a choice
    } rows[] = {
        // Switches on from 0.5 up.
        { "timeSync", 0.49f, 0 }, { "timeSync", 0.5f, 1 }, { "timeSync", 63.0f / 127.0f, 0 },
        { "lfosync", 0.5f, 1 },   { "lfosync", 0.49f, 0 },
        { "sidechainenabled", 0.5f, 1 }, { "sidechainenabled", 0.49f, 0 },
        // Switches on only above 0.5.
        { "bypass", 0.5f, 0 },         { "bypass", 64.0f / 127.0f, 1 },
        { "optionPingPong", 0.5f, 0 }, { "optionPingPong", 0.51f, 1 },
        { "optionFx", 0.5f, 0 },       { "optionFx", 0.51f, 1 },
        { "timeLink", 0.5f, 0 },       { "timeLink", 0.51f, 1 },  { "timeLink", 0.49f, 0 },
        { "feedbackLink", 0.5f, 0 },   { "feedbackLink", 0.51f, 1 }, { "feedbackLink", 0.0f, 0 },
        // The delay model is rounded half up: 2.5 plays VESK 24.
        { "veskMode", 0.625f, 3 },     { "veskMode", 0.375f, 2 },  { "veskMode", 0.37f, 1 },
        { "veskMode", 0.12f, 0 },      { "veskMode", 0.875f, 4 },  { "veskMode", 64.0f / 127.0f, 2 },
        // The waveform is cut off: 4.6 plays S & H.
        { "lfowaveform", 0.92f, 4 },   { "lfowaveform", 0.19f, 0 }, { "lfowaveform", 0.5f, 2 },
        { "lfowaveform", 0.99f, 4 },   { "lfowaveform", 1.0f, 5 },  { "lfowaveform", 100.0f / 127.0f, 3 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " at " + juce::String (row.value));
        setFromHost (row.id, row.value);
        showOnPanel();

        const auto& reading = readings.at (row.id);
        EXPECT_EQ (reading.played(), row.plays) << "the engine";
        EXPECT_EQ (reading.shown(), row.plays) << "the panel";
    }
}

// At 0.5 the engine keeps the right delay time and feedback of their own; the right-hand knobs
// must then move the right parameters.
TEST_F (ValuesBetweenSteps, AtHalfTheRightHandKnobsMoveTheRightParameters)
{
    auto& p = panel();
    setFromHost ("timeLink", 0.5f);
    setFromHost ("feedbackLink", 0.5f);
    showOnPanel();

    p.timeRKnob->setValue (0.9, juce::sendNotificationSync);
    p.feedbackRKnob->setValue (0.9, juce::sendNotificationSync);
    EXPECT_NEAR (value ("timeR"), 0.9f, 1e-6f);
    EXPECT_NEAR (value ("feedbackR"), 0.9f, 1e-6f);
    EXPECT_EQ (value ("timeL"), 0.2f);
    EXPECT_EQ (value ("feedbackL"), 0.2f);
}
