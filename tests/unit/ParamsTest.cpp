/*
 * Checks the plugin processor's parameter set against the row table: ids, names, linear ranges
 * from 0 to each maximum, meta flags, defaults and layout order. It also covers conversion of
 * normalised values through each range, exact id lookup, displayed text, strict and lenient
 * reading of typed text, and the refusal of non-finite values right through to saved state. It
 * ends with SharedText, whose readers must get a whole text while writers replace it and whose
 * overlong text is cut without splitting UTF-8. Each fixture test builds a fresh processor inside
 * a TempHome.
 */
#include "engine/plugin/PluginProcessor.h"
#include "support/ParameterTable.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <thread>

namespace
{
    // Members initialise in declaration order: TempHome exists before the processor is built, and
    // params binds only after processor owns its Params.
    struct ProcessorFixture : ::testing::Test
    {
        TempHome home;
        std::unique_ptr<QelAudioProcessor> processor = std::make_unique<QelAudioProcessor>();
        Params& params = *processor->params;
    };
}

TEST_F (ProcessorFixture, RegistersThirtyTwoParametersInLayoutOrderWithTheirDefaults)
{
    const auto& registered = processor->getParameters();
    ASSERT_EQ (registered.size(), 32);

    for (int i = 0; i < 32; ++i)
    {
        const auto& row = ParameterTable::rows[i];
        auto* parameter = dynamic_cast<QelParameterFloat*> (registered[i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (row.id);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (parameter->paramID, row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (range.start, 0.0f);
        EXPECT_EQ (range.end, row.maximum);
        EXPECT_EQ (range.interval, 0.0f);
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_EQ (parameter->isMetaParameter(), row.isMeta);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_EQ (parameter->getLabel(), juce::String());
        // Defaults in engine units are maximum times the normalised default.
        EXPECT_FLOAT_EQ (params.getValue (row.id), row.maximum * row.defaultNormalised);
        EXPECT_EQ (params.getParameter (row.id), parameter);
        EXPECT_EQ (Params::layoutOrder()[i], row.id);
    }
}

TEST_F (ProcessorFixture, GetValueConvertsNormalisedValuesThroughEachRange)
{
    // getValue scales normalised by the range's maximum: 0.5 on veskMode gives 2 (maximum 4), 1.0
    // on lfowaveform gives 5, and 0.25 on drive gives 0.25 (maximum 1).
    params.getParameter ("veskMode")->setValueNotifyingHost (0.5f);
    params.getParameter ("lfowaveform")->setValueNotifyingHost (1.0f);
    params.getParameter ("drive")->setValueNotifyingHost (0.25f);

    EXPECT_FLOAT_EQ (params.getValue ("veskMode"), 2.0f);
    EXPECT_FLOAT_EQ (params.getValue ("lfowaveform"), 5.0f);
    EXPECT_FLOAT_EQ (params.getValue ("drive"), 0.25f);
}

TEST_F (ProcessorFixture, UnknownOrMisspelledIdsFindNoParameter)
{
    // Lookup is exact. Case differs in "Drive" and "TIMEL", a trailing space is not trimmed, and
    // the empty id finds nothing.
    for (auto* id : { "", "Drive", "TIMEL", "timel ", "nonsense" })
        EXPECT_EQ (params.getParameter (id), nullptr) << id;
}

TEST_F (ProcessorFixture, DefaultTextHasSevenDecimalsAndIsCutToTheHostsLength)
{
    auto* drive = params.getParameter ("drive");
    // A length of 0 means no cut. A length of 3 cuts "0.5000000" to "0.5". The text shows the
    // engine value, so veskMode at 0.5 reads "2.0000000".
    EXPECT_EQ (drive->getText (0.5f, 0), "0.5000000");
    EXPECT_EQ (drive->getText (0.5f, 3), "0.5");

    auto* mode = params.getParameter ("veskMode");
    EXPECT_EQ (mode->getText (0.5f, 0), "2.0000000");
}

TEST_F (ProcessorFixture, EngineTextsAreShownForEveryValueAndFollowTheirWriter)
{
    // Engine-written texts replace the shown text whatever the value, and are not cut even at a
    // length of 2. timeRate shows lfoRateText.
    params.timeLText = "0.3333s";
    params.lfoRateText = "1/16T";

    auto* timeL = params.getParameter ("timeL");
    auto* rate = params.getParameter ("timeRate");
    for (float v : { 0.0f, 0.3f, 1.0f })
    {
        EXPECT_EQ (timeL->getText (v, 0), "0.3333s");
        EXPECT_EQ (timeL->getText (v, 2), "0.3333s");
        EXPECT_EQ (rate->getText (v, 0), "1/16T");
    }

    params.timeLText = "2/1.";
    EXPECT_EQ (timeL->getText (0.5f, 0), "2/1.");
}

// Text typed into a host's value box. Hosts start the box with the parameter's own text, so that
// text, whatever it says, gives back the value it shows. Formats that can answer "not understood"
// (CLAP, VST2) read the rest strictly; VST3 cannot answer so and reads as the framework does.
TEST_F (ProcessorFixture, TypedTextIsTheOwnTextOrAFiniteNumberWithTheParametersUnit)
{
    // strict is empty where typed text is rejected, while lenient always gives a value.
    // Out-of-range numbers clamp, so "2" on timeL gives 1 and "-3" gives 0. veskMode "3" gives 3 /
    // 4 = 0.75. Overflow and non-finite text keep the current 0.5 under lenient reading.
    const auto none = std::optional<float>();
    struct Case
    {
        const char* id;
        float current;
        const char* text;
        std::optional<float> strict;
        float lenient;
    };
    // At the defaults, synced "timeL" shows "1/4." and the free LFO rate "1.25Hz".
    const Case cases[] = {
        { "timeL", 0.5f, "1/4.", 0.5f, 0.5f },
        { "timeL", 0.5f, "  1/4.\t", 0.5f, 0.5f },
        { "timeL", 0.5f, "1/8", none, 1.0f },
        { "timeL", 0.5f, "0.25", 0.25f, 0.25f },
        { "timeL", 0.5f, " 0.25 s ", 0.25f, 0.25f },
        { "timeL", 0.5f, "0.25S", 0.25f, 0.25f },
        { "timeL", 0.5f, "0.25ms", none, 0.25f },
        { "timeL", 0.5f, "+.25e0", 0.25f, 0.25f },
        { "timeL", 0.5f, "2", 1.0f, 1.0f },
        { "timeL", 0.5f, "-3", 0.0f, 0.0f },
        { "timeL", 0.5f, "1e999", none, 0.5f },
        { "timeRate", 0.5f, "1.25Hz", 0.5f, 0.5f },
        { "timeRate", 0.5f, "0.3 hz", 0.3f, 0.3f },
        { "timeRate", 0.5f, "0.3s", none, 0.3f },
        { "drive", 0.5f, "0.5000000", 0.5f, 0.5f },
        { "drive", 0.5f, "0.75", 0.75f, 0.75f },
        { "drive", 0.5f, "0.75s", none, 0.75f },
        { "veskMode", 0.5f, "3", 0.75f, 0.75f },
        { "drive", 0.5f, "", none, 0.0f },
        { "drive", 0.5f, "   ", none, 0.0f },
        { "drive", 0.5f, "abc", none, 0.0f },
        { "drive", 0.5f, "abc0.5", none, 0.0f },
        { "drive", 0.5f, "x7", none, 0.0f },
        { "drive", 0.5f, "loud5", none, 0.0f },
        { "drive", 0.5f, "0x10", none, 0.0f },
        { "drive", 0.5f, "1.", 1.0f, 1.0f },
        { "drive", 0.5f, ".", none, 0.0f },
        { "drive", 0.5f, "1e", none, 1.0f },
        { "drive", 0.5f, "nan", none, 0.5f },
        { "drive", 0.5f, "-nan", none, 0.5f },
        { "drive", 0.5f, "inf", none, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " \"" + c.text + "\"");
        auto* parameter = dynamic_cast<QelParameterFloat*> (params.getParameter (c.id));
        ASSERT_NE (parameter, nullptr);
        // The current value is set first because the parameter's own text must map back to it, and
        // lenient reading of non-finite text leaves it in place.
        parameter->setValueNotifyingHost (c.current);

        const auto strict = parameter->getValueForTypedText (c.text);
        ASSERT_EQ (strict.has_value(), c.strict.has_value());
        if (strict.has_value())
        {
            EXPECT_FLOAT_EQ (*strict, *c.strict);
        }

        const auto lenient = static_cast<juce::AudioProcessorParameter*> (parameter)->getValueForText (c.text);
        EXPECT_FLOAT_EQ (lenient, c.lenient);
    }
}

// Every format passes host values through the parameter; whatever hands it a value that is not a
// number, the value stays, and neither the engine nor a saved state ever sees NaN.
TEST_F (ProcessorFixture, ValuesThatAreNotFiniteLeaveEveryParameterAsItWas)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Each parameter is set to 0.25, and then setValue and setValueNotifyingHost with NaN and both
    // infinities must leave 0.25.
    for (auto* parameter : processor->getParameters())
    {
        parameter->setValueNotifyingHost (0.25f);
        for (auto bad : { nan, -nan, inf, -inf })
        {
            parameter->setValue (bad);
            parameter->setValueNotifyingHost (bad);
            EXPECT_FLOAT_EQ (parameter->getValue(), 0.25f) << parameter->getName (64);
        }
    }

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (xml, nullptr);
    // Every attribute must read "0.25", even for veskMode and lfowaveform, so the saved state
    // holds normalised values and no non-finite value reached it.
    for (const auto& id : Params::layoutOrder())
        EXPECT_EQ (xml->getStringAttribute (id), "0.25") << id;
}

TEST (SharedText, ReadersAlwaysSeeAWholeTextWhileWritersReplaceIt)
{
    SharedText text;
    text = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    const juce::String a ("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    const juce::String b ("bbbbbbbbbbbbbbbbbbbbbbbbbb");
    const juce::String c ("c");

    std::atomic<bool> stop { false };
    // The three texts differ in length, 63, 26 and 1 characters, so a read mixing two writes would
    // match none of them.
    std::thread writerB ([&] { while (! stop) text = b; });
    std::thread writerC ([&] { while (! stop) text = c; });

    int torn = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const auto seen = text.get();
        if (seen != a && seen != b && seen != c)
            ++torn;
    }
    stop = true;
    writerB.join();
    writerC.join();
    EXPECT_EQ (torn, 0);
}

TEST (SharedText, KeepsUtf8WholeWhenCuttingAnOverlongText)
{
    SharedText text;
    juce::String longText;
    for (int i = 0; i < 40; ++i)
        longText << juce::String::fromUTF8 ("\xc3\xa9"); // 80 bytes of two-byte characters
    // The text is 80 bytes. The read-back must be a prefix longer than 20 characters, which a cut
    // through a two-byte character would break.
    text = longText;
    const auto seen = text.get();
    EXPECT_TRUE (seen.length() > 20);
    EXPECT_TRUE (longText.startsWith (seen));
}
