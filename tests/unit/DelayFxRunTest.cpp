#include "engine/delay/DelayFx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

// A run of samples through processRun must sound bit for bit as the same samples through
// processRun one at a time, whatever changes from sample to sample within the run.
namespace
{
    std::uint32_t bitsOf (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    float noiseSample (int i)
    {
        auto x = static_cast<std::uint32_t> (i + 7) * 2654435761u;
        x ^= x >> 15;
        return static_cast<float> (x & 0xffff) / 32768.0f - 1.0f;
    }

    struct RunCase
    {
        const char* name;
        std::function<void (int, DelaySampleSettings&)> settingFor; // sample index, settings to adjust
        float inputGain;
    };

    void expectRunMatchesSampleBySample (int mode, const RunCase& c)
    {
        constexpr int total = 6000;
        constexpr int runLength = 100; // longer than the models' own stretches
        DelayFx byRun (48000.0f), bySample (48000.0f);

        std::vector<DelaySampleSettings> settings (total);
        for (int i = 0; i < total; ++i)
        {
            auto& s = settings[static_cast<size_t> (i)];
            s.timeL = 0.01f;
            s.timeR = 0.013f;
            s.cutL = s.cutR = 0.7f;
            s.resonance = 0.5f;
            s.feedbackL = s.feedbackR = 0.6f;
            s.drive = 1.00001f;
            c.settingFor (i, s);
        }

        std::vector<float> left (total), right (total);
        for (int i = 0; i < total; ++i)
        {
            left[static_cast<size_t> (i)] = c.inputGain * noiseSample (2 * i);
            right[static_cast<size_t> (i)] = c.inputGain * noiseSample (2 * i + 1);
        }
        auto expectedL = left, expectedR = right;

        for (int start = 0; start < total; start += runLength)
            byRun.processRun (left.data() + start, right.data() + start, settings.data() + start, runLength, mode);
        for (int i = 0; i < total; ++i)
        {
            const auto k = static_cast<size_t> (i);
            bySample.processRun (&expectedL[k], &expectedR[k], &settings[k], 1, mode);
        }

        int differences = 0;
        for (size_t k = 0; k < left.size(); ++k)
            if (bitsOf (left[k]) != bitsOf (expectedL[k]) || bitsOf (right[k]) != bitsOf (expectedR[k]))
                ++differences;
        EXPECT_EQ (differences, 0) << "model " << mode << ", " << c.name;
    }
}

TEST (DelayFxRun, ARunOfSamplesSoundsAsTheSameSamplesOneByOneInEveryModel)
{
    const std::vector<RunCase> cases {
        { "steady settings", [] (int, DelaySampleSettings&) {}, 0.25f },
        { "option FX switching within runs", [] (int i, DelaySampleSettings& s) { s.optionFx = (i / 37) % 2 == 1; }, 0.25f },
        { "one-sample delay with ping-pong", [] (int, DelaySampleSettings& s) {
              s.timeL = s.timeR = 0.0f;
              s.pingPong = true;
          }, 0.25f },
        { "modulated time, cutoff and high-pass", [] (int i, DelaySampleSettings& s) {
              s.timeL = 0.002f + 0.001f * static_cast<float> (i % 50) / 50.0f;
              s.cutL = 0.3f + 0.5f * static_cast<float> (i % 90) / 90.0f;
              s.highPass = 0.5f;
          }, 0.25f },
        { "no feedback", [] (int, DelaySampleSettings& s) { s.feedbackL = s.feedbackR = 0.0f; }, 0.25f },
        { "lo-fi read", [] (int, DelaySampleSettings& s) { s.loFiBits = 0.3f; }, 0.25f },
        // Settings beyond the parameters' ranges, now and then within a run, and input far beyond
        // any audio level: the models' guard against a wet signal that is not finite may act.
        { "settings out of range now and then", [] (int i, DelaySampleSettings& s) {
              if (i % 211 < 3)
              {
                  s.drive = 1.0e30f;
                  s.highPass = -1.0e6f;
                  s.resonance = 40.0f;
              }
          }, 1.0e30f },
        // A high-pass far outside its range for a dozen samples at a time makes the wet signal
        // overflow within a run, so the guard clears the lines in the middle of a run.
        { "wet signal overflowing within runs", [] (int i, DelaySampleSettings& s) {
              if (i % 300 >= 150 && i % 300 < 162)
                  s.highPass = -1.0e6f;
          }, 0.25f },
        { "delay shorter than a run", [] (int i, DelaySampleSettings& s) {
              s.timeL = static_cast<float> (i % 70) / 95999.0f;
              s.timeR = 3.0f / 95999.0f;
          }, 0.25f },
    };

    for (int mode = 0; mode <= 3; ++mode)
        for (const auto& c : cases)
            expectRunMatchesSampleBySample (mode, c);
}
