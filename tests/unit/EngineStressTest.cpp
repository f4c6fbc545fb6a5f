#include "support/EngineFixture.h"

#include <cmath>
#include <limits>

// Random parameter values (every parameter, every model and switch), random sample rates and
// tempos, and inputs that alternate between silence, ordinary audio, very loud audio, DC,
// impulses and extreme values: the engine's output and meters stay finite throughout.
TEST (EngineStress, RandomParametersAndInputsNeverGiveNanOrInfinity)
{
    TempHome home;
    QelAudioProcessor processor;
    auto& engine = *processor.delayEngine;
    auto& params = *processor.params;
    juce::Random random (20261213);

    const auto& ids = Params::layoutOrder();
    const float rates[] = { 44100.0f, 48000.0f, 96000.0f, 22050.0f, 192000.0f, 8000.0f };
    const float tempos[] = { 120.0f, 60.0f, 174.0f, 0.0f, 999.0f, std::nanf (""), 1.0f };

    constexpr int segments = 1600;
    constexpr int segmentLength = 512;
    float left[segmentLength], right[segmentLength], scL[segmentLength], scR[segmentLength];

    for (int segment = 0; segment < segments; ++segment)
    {
        // A handful of parameter changes, switches pushed to their extremes half the time.
        const auto changes = random.nextInt (6) + 1;
        for (int c = 0; c < changes; ++c)
        {
            auto* parameter = params.getParameter (ids[random.nextInt (ids.size())]);
            const auto r = random.nextFloat();
            parameter->setValueNotifyingHost (random.nextBool() ? r : (r < 0.5f ? 0.0f : 1.0f));
        }
        // Every model with every combination of the two options, whatever the random changes did.
        if (segment % 8 == 0)
        {
            params.getParameter (params.veskMode)->setValueNotifyingHost (static_cast<float> (segment / 8 % 5) / 4.0f);
            params.getParameter (params.optionFx)->setValueNotifyingHost ((segment / 40) % 2 == 0 ? 0.0f : 1.0f);
            params.getParameter (params.optionPingPong)->setValueNotifyingHost ((segment / 80) % 2 == 0 ? 0.0f : 1.0f);
        }
        if (random.nextInt (40) == 0)
            engine.setSampleRate (rates[random.nextInt (static_cast<int> (std::size (rates)))]);
        if (random.nextInt (10) == 0)
            engine.bpm = tempos[random.nextInt (static_cast<int> (std::size (tempos)))];
        engine.setLfoRateHz (engine.lfoRateSetting);
        if (random.nextInt (30) == 0)
            engine.clearDelayLines();

        const auto kind = random.nextInt (7);
        const float level = kind == 2 ? 30.0f : (kind == 6 ? 1e35f : 1.0f);
        for (int i = 0; i < segmentLength; ++i)
        {
            float l = 0.0f, r = 0.0f;
            switch (kind)
            {
                case 0: break;                                                           // silence
                case 3: l = r = 0.9f; break;                                             // DC
                case 4: l = i == 0 ? 1.0f : 0.0f; r = i == 7 ? -1.0f : 0.0f; break;      // impulses
                case 5: l = random.nextFloat() * 1e-6f; r = -l; break;                   // near silence
                default:
                    l = (random.nextFloat() * 2.0f - 1.0f) * level;
                    r = (random.nextFloat() * 2.0f - 1.0f) * level;
                    break;
            }
            left[i] = l;
            right[i] = r;
            scL[i] = random.nextBool() ? l : 0.0f;
            scR[i] = (random.nextFloat() * 2.0f - 1.0f);
        }

        for (int i = 0; i < segmentLength; ++i)
        {
            engine.process (left + i, right + i, scL + i, scR + i);
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i]))
                << "segment " << segment << " sample " << i << " model " << engine.mode.load() << " input kind " << kind;
        }
        ASSERT_TRUE (std::isfinite (engine.outputLevelL.load()) && std::isfinite (engine.outputLevelR.load()));
        ASSERT_TRUE (std::isfinite (engine.gainReductionLevel.load()));
        ASSERT_TRUE (std::isfinite (engine.lfoValueL.load()) && std::isfinite (engine.lfoValueR.load()));
    }
}
