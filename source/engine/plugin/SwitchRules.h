#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <optional>

// How the engine reads the real values of the switch and choice parameters. Values between the
// steps come from automation, presets and learned controllers (value / 127); they play as these
// rules say, so every control that shows one of these parameters shows it by the same rules.
namespace SwitchRules
{
    // "timeSync", "lfosync" and "sidechainenabled" are on from 0.5 up; "timeLink",
    // "feedbackLink", "bypass", "optionFx" and "optionPingPong" only above 0.5.
    inline bool isOnFromHalf (float value) noexcept { return value >= 0.5f; }
    inline bool isOnAboveHalf (float value) noexcept { return value > 0.5f; }

    // Whether the switch with this id is on at this real value. A switch the engine does not read
    // ("tab") is on from 0.5 up, as the framework's buttons are.
    inline bool isSwitchOn (const juce::String& parameterId, float value) noexcept
    {
        if (parameterId == "timeLink" || parameterId == "feedbackLink" || parameterId == "bypass"
            || parameterId == "optionFx" || parameterId == "optionPingPong")
            return isOnAboveHalf (value);

        return isOnFromHalf (value);
    }

    // "veskMode": the delay model, rounded half up and kept within 0 to 4.
    inline int delayModel (float value) noexcept
    {
        const auto rounded = std::floor (value + 0.5f);
        return rounded >= 4.0f ? 4 : (rounded > 0.0f ? static_cast<int> (rounded) : 0);
    }

    // "lfowaveform": truncated toward zero; a value outside 0 to 5 selects no waveform.
    inline int lfoWaveform (float value) noexcept
    {
        return std::abs (value) < 1.0e9f ? static_cast<int> (value) : -1;
    }

    // The choice (counted from 0) that the engine makes from the real value of "veskMode" or
    // "lfowaveform"; nothing for a parameter that the engine does not read as a choice.
    inline std::optional<int> choiceIndex (const juce::String& parameterId, float value) noexcept
    {
        if (parameterId == "veskMode")
            return delayModel (value);
        if (parameterId == "lfowaveform")
            return lfoWaveform (value);

        return std::nullopt;
    }
} // namespace SwitchRules
