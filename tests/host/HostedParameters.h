#pragma once

// What a host must see of the plug-in's 32 parameters, in layout order: the order hosts number
// them in (VST2 addresses parameters by this position) and that saved automation relies on.
// Plain data, shared by the VST3 host tests (JUCE) and the raw VST2 host (no JUCE).
namespace HostedParameters
{
    struct Row
    {
        const char* id;
        const char* name;
        float maximum;
        float defaultNormalised;

        // The value text at the default, or nullptr for the three parameters whose text the
        // engine writes (delay times and LFO rate): those show the engine's text for any value.
        const char* defaultText;
    };

    inline constexpr Row layout[] = {
        { "drive", "Drive", 1.0f, 0.5f, "0.5000000" },
        { "dryWet", "Dry", 1.0f, 0.5f, "0.5000000" },
        { "volume", "Wet", 1.0f, 0.5f, "0.5000000" },
        { "timeL", "Time L", 1.0f, 0.5f, nullptr },
        { "timeR", "Time R", 1.0f, 0.5f, nullptr },
        { "timeSync", "Time Sync", 1.0f, 1.0f, "1.0000000" },
        { "timeOffset", "Time Offset", 1.0f, 0.5f, "0.5000000" },
        { "timeLink", "Time Link", 1.0f, 1.0f, "1.0000000" },
        { "timeRate", "LFO Rate", 1.0f, 0.5f, nullptr },
        { "timeWidth", "LFO Width", 1.0f, 0.0f, "0.0000000" },
        { "timeDepth", "Time Depth", 1.0f, 0.0f, "0.0000000" },
        { "filterCutoff", "Filter Cutoff", 1.0f, 1.0f, "1.0000000" },
        { "filterResonance", "Filter Resonance", 1.0f, 0.0f, "0.0000000" },
        { "filterHighPass", "Filter High Pass", 1.0f, 0.0f, "0.0000000" },
        { "filterDepth", "Filter Depth", 1.0f, 0.0f, "0.0000000" },
        { "feedbackL", "Feedback L", 1.0f, 0.0f, "0.0000000" },
        { "feedbackR", "Feedback R", 1.0f, 0.0f, "0.0000000" },
        { "feedbackLink", "Feedback Link", 1.0f, 1.0f, "1.0000000" },
        { "optionFx", "Option FX", 1.0f, 0.0f, "0.0000000" },
        { "optionPingPong", "Option Ping Pong", 1.0f, 0.0f, "0.0000000" },
        { "optionMidiLearn", "Option MIDI Learn", 1.0f, 0.0f, "0.0000000" },
        { "optionMidiClear", "Option MIDI Clear", 1.0f, 0.0f, "0.0000000" },
        { "bypass", "Bypass", 1.0f, 0.0f, "0.0000000" },
        { "veskMode", "Mode", 4.0f, 0.0f, "0.0000000" },
        { "loFiBitDepth", "Bits", 1.0f, 1.0f, "1.0000000" },
        { "loFiSampleRate", "Sample Rate", 1.0f, 1.0f, "1.0000000" },
        { "lfophase", "LFO phase", 1.0f, 0.0f, "0.0000000" },
        { "lfosync", "LFO sync", 1.0f, 0.0f, "0.0000000" },
        { "duckingamount", "Ducking amount", 1.0f, 0.0f, "0.0000000" },
        { "sidechainenabled", "Sidechain enabled", 1.0f, 0.0f, "0.0000000" },
        { "lfowaveform", "LFO Waveform", 5.0f, 0.0f, "0.0000000" },
        { "tab", "Tab", 1.0f, 0.0f, "0.0000000" },
    };

    inline constexpr int count = static_cast<int> (sizeof (layout) / sizeof (layout[0]));
    static_assert (count == 32, "the plug-in has 32 parameters");
}
