#include "support/TempHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Cost per stereo frame of a built VST3 bundle, measured from outside through JUCE's VST3
// hosting as a DAW runs it: 48 kHz, 512-frame blocks, -12 dBFS noise, no MIDI.
//
//   qel_vst3_bench [bundle] [--models 0,1,2,3,4] [--settings default,working] [--seconds S] [--runs N]
//
// For every model and setting a fresh instance is loaded, run for 2.5 s (the lines fill up and
// every smoothed setting reaches its target) and then timed N times over S seconds of audio;
// the median goes out as one line: "model <m> setting <name> ns_per_frame <x>". The bundle
// defaults to the one built next to this program; scripts/bench.sh hands in others (today's
// main) so that both are measured by the same host in the same run.
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr float minus12dB = 0.25118864f;

    struct Setting
    {
        const char* name;
        std::vector<std::pair<const char*, float>> values; // parameter name, normalised value
    };

    const std::vector<Setting>& allSettings()
    {
        static const std::vector<Setting> settings {
            { "default", {} },
            { "working", { { "Feedback L", 0.5f }, { "Filter Resonance", 0.5f }, { "Filter Cutoff", 0.7f },
                           { "Time Depth", 0.3f }, { "LFO Width", 0.3f } } },
        };
        return settings;
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter;
        return nullptr;
    }

    std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& bundle, juce::String& error)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle);
        if (types.size() != 1)
        {
            error = "the bundle holds " + juce::String (types.size()) + " plug-ins";
            return {};
        }
        return format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    }

    // Fills the block with the next stretch of a fixed noise table per channel (the same for
    // every run), by plain copies: the host's own work should cost next to nothing.
    struct NoiseSource
    {
        static constexpr size_t blocks = 188; // about two seconds
        std::vector<float> tables[2];
        size_t position = 0;

        NoiseSource()
        {
            juce::Random random (42);
            for (auto& table : tables)
                table.resize (blocks * static_cast<size_t> (blockSize));
            for (size_t i = 0; i < tables[0].size(); ++i)
                for (auto& table : tables)
                    table[i] = (random.nextFloat() * 2.0f - 1.0f) * minus12dB;
        }

        void fill (juce::AudioBuffer<float>& buffer)
        {
            for (int c = 0; c < 2; ++c)
            {
                const auto* from = tables[c].data() + position;
                std::copy (from, from + blockSize, buffer.getWritePointer (c));
            }
            position = (position + static_cast<size_t> (blockSize)) % tables[0].size();
        }
    };

    double measure (const juce::String& bundle, int model, const Setting& setting, double seconds, int runs)
    {
        juce::String error;
        auto instance = load (bundle, error);
        if (instance == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", bundle.toRawUTF8(), error.toRawUTF8());
            std::exit (1);
        }

        instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);

        auto set = [&instance] (const juce::String& name, float normalised)
        {
            auto* parameter = findParameter (*instance, name);
            if (parameter == nullptr)
            {
                std::fprintf (stderr, "no parameter named %s\n", name.toRawUTF8());
                std::exit (1);
            }
            parameter->setValueNotifyingHost (normalised);
        };
        set ("Mode", static_cast<float> (model) / 4.0f);
        for (const auto& [name, value] : setting.values)
            set (name, value);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        NoiseSource noise;
        auto runBlocks = [&] (int numBlocks)
        {
            for (int b = 0; b < numBlocks; ++b)
            {
                noise.fill (buffer);
                instance->processBlock (buffer, midi);
            }
        };

        runBlocks (static_cast<int> (2.5 * sampleRate) / blockSize);

        const auto blocksPerRun = std::max (1, static_cast<int> (seconds * sampleRate) / blockSize);
        std::vector<double> perFrame;
        for (int run = 0; run < runs; ++run)
        {
            const auto start = std::chrono::steady_clock::now();
            runBlocks (blocksPerRun);
            const auto elapsed = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
            perFrame.push_back (elapsed / (static_cast<double> (blocksPerRun) * blockSize));
        }

        instance->releaseResources();
        std::sort (perFrame.begin(), perFrame.end());
        return perFrame[perFrame.size() / 2];
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TempHome home; // the plug-in keeps its settings and presets below HOME

    juce::String bundle = QEL_VST3_BUNDLE;
    std::vector<int> models { 0, 1, 2, 3, 4 };
    juce::StringArray settingNames { "default", "working" };
    double seconds = 0.5;
    int runs = 3;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto hasValue = i + 1 < argc;
        if (arg == "--models" && hasValue)
        {
            models.clear();
            for (const auto& m : juce::StringArray::fromTokens (argv[++i], ",", ""))
                models.push_back (m.getIntValue());
        }
        else if (arg == "--settings" && hasValue)
            settingNames = juce::StringArray::fromTokens (argv[++i], ",", "");
        else if (arg == "--seconds" && hasValue)
            seconds = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--runs" && hasValue)
            runs = std::max (1, juce::String (argv[++i]).getIntValue());
        else if (! arg.startsWith ("--"))
            bundle = arg;
        else
        {
            std::fprintf (stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }

    for (const auto& name : settingNames)
    {
        const auto& settings = allSettings();
        const auto found = std::find_if (settings.begin(), settings.end(), [&name] (const Setting& s) { return name == s.name; });
        if (found == settings.end())
        {
            std::fprintf (stderr, "unknown setting %s\n", name.toRawUTF8());
            return 2;
        }
        for (const auto model : models)
        {
            const auto ns = measure (bundle, model, *found, seconds, runs);
            std::printf ("model %d setting %s ns_per_frame %.2f\n", model, found->name, ns);
            std::fflush (stdout);
        }
    }
    return 0;
}
