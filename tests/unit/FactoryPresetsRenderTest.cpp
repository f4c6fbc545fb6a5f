#include "engine/plugin/PluginProcessor.h"
#include "support/FactoryBankText.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>

// Every factory preset, loaded from its file into a fresh processor and run on a short plucked
// chord followed by silence: the output stays finite, is never silent, never jumps to absurd
// levels, and the version-4 presets arrive with their delay model converted.
namespace
{
    constexpr int numFactoryPresets = 72;
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
    constexpr int burstSamples = static_cast<int> (0.25 * sampleRate);
    constexpr int renderSamples = static_cast<int> (3.0 * sampleRate); // longer than the longest echo (2 s)
    constexpr float inputPeak = 0.5f;                                   // -6 dBFS
    constexpr float saneOutputPeak = 4.0f;                              // +12 dBFS
    constexpr float silence = 0.001f;                                   // -60 dBFS

    std::unique_ptr<juce::XmlElement> factoryPreset (int index)
    {
        auto bank = juce::parseXML (factoryBankTextForTests());
        if (bank == nullptr || index >= bank->getNumChildElements())
            return {};
        return std::make_unique<juce::XmlElement> (*bank->getChildElement (index));
    }

    // A decaying two-note chord, different on each side, then silence.
    float testSignal (int channel, int n)
    {
        if (n >= burstSamples)
            return 0.0f;
        const auto t = n / sampleRate;
        const auto envelope = std::exp (-t / 0.08);
        const auto f = channel == 0 ? 220.0 : 330.0;
        const auto tone = 0.6 * std::sin (juce::MathConstants<double>::twoPi * f * t)
                        + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 3.0 * f * t);
        return static_cast<float> (inputPeak * envelope * tone);
    }

    struct Rendered
    {
        bool finite = true;
        float peak = 0.0f;
        float tailPeak = 0.0f;      // after the input has ended: the echoes alone
        bool equalsInput = true;    // the engine passed the signal through untouched
    };

    Rendered render (QelAudioProcessor& processor)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        Rendered result;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < renderSamples; start += blockSize)
        {
            const auto count = std::min (blockSize, renderSamples - start);
            buffer.setSize (2, count, false, false, true);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < count; ++i)
                    buffer.setSample (c, i, testSignal (c, start + i));

            processor.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < count; ++i)
                {
                    const auto y = buffer.getSample (c, i);
                    result.finite = result.finite && std::isfinite (y);
                    result.peak = std::max (result.peak, std::abs (y));
                    if (start + i >= burstSamples)
                        result.tailPeak = std::max (result.tailPeak, std::abs (y));
                    result.equalsInput = result.equalsInput && y == testSignal (c, start + i);
                }
            }
        }
        processor.releaseResources();
        return result;
    }

    // The normalised value a preset element should leave in a parameter once loaded.
    float expectedValue (const juce::XmlElement& preset, juce::AudioProcessorParameterWithID& parameter)
    {
        const auto& id = parameter.paramID;
        if (! preset.hasAttribute (id))
            return parameter.getDefaultValue();

        const auto stored = preset.getDoubleAttribute (id);
        if (id == "veskMode" && preset.getIntAttribute ("version", 1) <= 4)
            return static_cast<float> (std::floor (stored * 3.0 + 0.5)) / 4.0f; // four-model range converted
        return static_cast<float> (stored);
    }

    struct FactoryPresetRender : ::testing::TestWithParam<int>
    {
        TempHome home;
    };
}

TEST_P (FactoryPresetRender, LoadsAndSoundsSane)
{
    const auto preset = factoryPreset (GetParam());
    ASSERT_NE (preset, nullptr);
    const auto path = preset->getStringAttribute ("path");
    SCOPED_TRACE (path);

    QelAudioProcessor processor;

    const auto file = home.path().getChildFile ("render").getChildFile (path);
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (preset->writeTo (file));
    processor.loadPreset (file);

    EXPECT_EQ (processor.getProgramNameInternal(), preset->getStringAttribute ("presetName"));
    for (auto* p : processor.getParameters())
    {
        if (auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
        {
            EXPECT_FLOAT_EQ (parameter->getValue(), expectedValue (*preset, *parameter)) << parameter->paramID;
        }
    }

    const auto result = render (processor);
    EXPECT_TRUE (result.finite);
    EXPECT_LE (result.peak, saneOutputPeak);
    EXPECT_GT (result.peak, silence);

    EXPECT_FALSE (result.equalsInput) << "the preset left the signal untouched";
    EXPECT_GT (result.tailPeak, silence) << "no echo after the input ended";
}

INSTANTIATE_TEST_SUITE_P (Bank, FactoryPresetRender, ::testing::Range (0, numFactoryPresets),
                          [] (const ::testing::TestParamInfo<int>& index)
                          {
                              auto name = juce::String (index.param).paddedLeft ('0', 2) + "_";
                              if (auto preset = factoryPreset (index.param))
                                  name += preset->getStringAttribute ("presetName").retainCharacters (
                                      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
                              return name.toStdString();
                          });
