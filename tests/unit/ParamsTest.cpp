#include "engine/plugin/PluginProcessor.h"
#include "support/ParameterTable.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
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
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (registered[i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (parameter->paramID, row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->range.start, 0.0f);
        EXPECT_EQ (parameter->range.end, row.maximum);
        EXPECT_EQ (parameter->range.interval, 0.0f);
        EXPECT_EQ (parameter->range.skew, 1.0f);
        EXPECT_EQ (parameter->isMetaParameter(), row.isMeta);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_EQ (parameter->getLabel(), juce::String());
        EXPECT_FLOAT_EQ (params.getValue (row.id), row.maximum * row.defaultNormalised);
        EXPECT_EQ (params.getParameter (row.id), parameter);
        EXPECT_EQ (Params::layoutOrder()[i], row.id);
    }
}

TEST_F (ProcessorFixture, GetValueConvertsNormalisedValuesThroughEachRange)
{
    params.getParameter ("veskMode")->setValueNotifyingHost (0.5f);
    params.getParameter ("lfowaveform")->setValueNotifyingHost (1.0f);
    params.getParameter ("drive")->setValueNotifyingHost (0.25f);

    EXPECT_FLOAT_EQ (params.getValue ("veskMode"), 2.0f);
    EXPECT_FLOAT_EQ (params.getValue ("lfowaveform"), 5.0f);
    EXPECT_FLOAT_EQ (params.getValue ("drive"), 0.25f);
}

TEST_F (ProcessorFixture, UnknownOrMisspelledIdsFindNoParameter)
{
    for (auto* id : { "", "Drive", "TIMEL", "timel ", "nonsense" })
        EXPECT_EQ (params.getParameter (id), nullptr) << id;
}

TEST_F (ProcessorFixture, DefaultTextHasSevenDecimalsAndIsCutToTheHostsLength)
{
    auto* drive = params.getParameter ("drive");
    EXPECT_EQ (drive->getText (0.5f, 0), "0.5000000");
    EXPECT_EQ (drive->getText (0.5f, 3), "0.5");

    auto* mode = params.getParameter ("veskMode");
    EXPECT_EQ (mode->getText (0.5f, 0), "2.0000000");
}

TEST_F (ProcessorFixture, EngineTextsAreShownForEveryValueAndFollowTheirWriter)
{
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

TEST (SharedText, ReadersAlwaysSeeAWholeTextWhileWritersReplaceIt)
{
    SharedText text;
    text = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    const juce::String a ("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    const juce::String b ("bbbbbbbbbbbbbbbbbbbbbbbbbb");
    const juce::String c ("c");

    std::atomic<bool> stop { false };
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
    text = longText;
    const auto seen = text.get();
    EXPECT_TRUE (seen.length() > 20);
    EXPECT_TRUE (longText.startsWith (seen));
}
