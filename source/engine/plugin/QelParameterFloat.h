#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>

// One of the plug-in's parameters: a continuous float over the linear range 0 to a maximum,
// shown and read like the framework's own float parameter, with two differences hosts rely on:
//
// - It never takes a value that is not a finite number, whichever format or call hands one
//   over. The framework's float parameter stores NaN as it comes, and from there it reaches the
//   engine and every saved state. Its setValue cannot be overridden to refuse it (it is private
//   there), which is why this class stands on the ranged parameter itself.
// - The parameter's own current text reads back as its current value, also where that text is
//   not a number ("1/4.", "1.25Hz"): a host's value box confirmed without a change changes
//   nothing. Every other text reads as the framework reads it, as the number it starts with.
class QelParameterFloat final : public juce::RangedAudioParameter
{
public:
    // From the real (not normalised) value and a maximum length (0: any) to the text shown.
    using TextFunction = std::function<juce::String (float value, int maximumStringLength)>;

    // An empty valueToText shows the framework's text: the value with seven decimal places.
    // unit is what valueToText may put after a number ("s", "Hz"); typed text may carry it too.
    QelParameterFloat (const juce::String& id,
                       const juce::String& name,
                       float maximum,
                       float defaultValue,
                       TextFunction valueToText,
                       const juce::String& unit,
                       bool isMeta);

    // The real value.
    float get() const noexcept { return value.load(); }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    // Text typed into a host's value box, read strictly for the formats that can answer that
    // they did not understand it (CLAP, VST2). Understood are, after trimming blanks, the
    // parameter's own current text, and a text that is entirely a finite decimal number,
    // optionally followed by the parameter's unit. Gives the normalised value (numbers outside
    // the range are held at its ends), or nothing for any other text.
    std::optional<float> getValueForTypedText (const juce::String& text) const;

private:
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

    bool isCurrentText (const juce::String& trimmedText) const;
    float normalisedFromNumber (double number) const;

    const juce::NormalisableRange<float> range;
    const float defaultValue;
    const TextFunction valueToText;
    const juce::String unit;

    // Written by whichever thread changes the parameter (host threads, the audio thread, the
    // message thread), read by all of them; a single atomic float.
    std::atomic<float> value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelParameterFloat)
};
