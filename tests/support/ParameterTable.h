#pragma once

// What a host must see of the plug-in's 32 parameters, in layout order: the order hosts number
// them in (VST2 addresses parameters by this position) and that saved automation relies on.
// Written out once, as literals, for every test that checks the parameters: the unit tests, the
// VST3 host (JUCE), the raw VST2 host (no JUCE) and the CLAP host. Plain data.
#include <cstdint>

namespace ParameterTable
{
    struct Row
    {
        const char* id;

        // The id JUCE's VST3 wrapper gives the parameter and that the CLAP layer uses too, so
        // automation maps alike across formats: the id's String::hashCode with the top bit cleared.
        std::uint32_t hostId;

        const char* name;
        float maximum;
        float defaultNormalised;

        // The value text at the default, or nullptr for the three parameters whose text the
        // engine writes (delay times and LFO rate): those show the engine's text for any value.
        const char* defaultText;

        // Parameters whose change moves others (the links, the model) or that only the editor
        // uses, which hosts are told are meta parameters.
        bool isMeta;
    };

    inline constexpr Row rows[] = {
        { "drive", 95852938u, "Drive", 1.0f, 0.5f, "0.5000000", false },
        { "dryWet", 824404411u, "Dry", 1.0f, 0.5f, "0.5000000", false },
        { "volume", 1336600346u, "Wet", 1.0f, 0.5f, "0.5000000", false },
        { "timeL", 110364447u, "Time L", 1.0f, 0.5f, nullptr, false },
        { "timeR", 110364453u, "Time R", 1.0f, 0.5f, nullptr, false },
        { "timeSync", 70103816u, "Time Sync", 1.0f, 1.0f, "1.0000000", false },
        { "timeOffset", 665490880u, "Time Offset", 1.0f, 0.5f, "0.5000000", false },
        { "timeLink", 69879911u, "Time Link", 1.0f, 1.0f, "1.0000000", false },
        { "timeRate", 70051149u, "LFO Rate", 1.0f, 0.5f, nullptr, true },
        { "timeWidth", 28943097u, "LFO Width", 1.0f, 0.0f, "0.0000000", false },
        { "timeDepth", 11288566u, "Time Depth", 1.0f, 0.0f, "0.0000000", false },
        { "filterCutoff", 1676421509u, "Filter Cutoff", 1.0f, 1.0f, "1.0000000", false },
        { "filterResonance", 351093686u, "Filter Resonance", 1.0f, 0.0f, "0.0000000", false },
        { "filterHighPass", 260525163u, "Filter High Pass", 1.0f, 0.0f, "0.0000000", false },
        { "filterDepth", 1232173611u, "Filter Depth", 1.0f, 0.0f, "0.0000000", false },
        { "feedbackL", 505906535u, "Feedback L", 1.0f, 0.0f, "0.0000000", true },
        { "feedbackR", 505906541u, "Feedback R", 1.0f, 0.0f, "0.0000000", true },
        { "feedbackLink", 421446943u, "Feedback Link", 1.0f, 1.0f, "1.0000000", false },
        { "optionFx", 2068465703u, "Option FX", 1.0f, 0.0f, "0.0000000", false },
        { "optionPingPong", 1650207775u, "Option Ping Pong", 1.0f, 0.0f, "0.0000000", false },
        { "optionMidiLearn", 512381614u, "Option MIDI Learn", 1.0f, 0.0f, "0.0000000", false },
        { "optionMidiClear", 504281783u, "Option MIDI Clear", 1.0f, 0.0f, "0.0000000", false },
        { "bypass", 773352680u, "Bypass", 1.0f, 0.0f, "0.0000000", false },
        { "veskMode", 182837130u, "Mode", 4.0f, 0.0f, "0.0000000", true },
        { "loFiBitDepth", 782081404u, "Bits", 1.0f, 1.0f, "1.0000000", false },
        { "loFiSampleRate", 1612355568u, "Sample Rate", 1.0f, 1.0f, "1.0000000", false },
        { "lfophase", 712999014u, "LFO phase", 1.0f, 0.0f, "0.0000000", false },
        { "lfosync", 92379728u, "LFO sync", 1.0f, 0.0f, "0.0000000", false },
        { "duckingamount", 1169260065u, "Ducking amount", 1.0f, 0.0f, "0.0000000", false },
        { "sidechainenabled", 489380919u, "Sidechain enabled", 1.0f, 0.0f, "0.0000000", false },
        { "lfowaveform", 325982322u, "LFO Waveform", 5.0f, 0.0f, "0.0000000", false },
        { "tab", 114581u, "Tab", 1.0f, 0.0f, "0.0000000", true },
    };

    inline constexpr int count = static_cast<int> (sizeof (rows) / sizeof (rows[0]));
    static_assert (count == 32, "the plug-in has 32 parameters");
}
