#include "engine/plugin/QelParameterFloat.h"

#include <cmath>

namespace
{
    bool isAsciiDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    // A plain decimal number and nothing else: an optional sign, digits with an optional decimal
    // point (at least one digit), an optional exponent. Hexadecimal, "nan", "inf" and trailing
    // characters are not numbers here, although the framework's number reading takes them.
    bool isDecimalNumber (const juce::String& text) noexcept
    {
        auto p = text.getCharPointer();
        if (*p == '+' || *p == '-')
            ++p;

        int digits = 0;
        for (; isAsciiDigit (*p); ++p)
            ++digits;
        if (*p == '.')
            for (++p; isAsciiDigit (*p); ++p)
                ++digits;
        if (digits == 0)
            return false;

        if (*p == 'e' || *p == 'E')
        {
            ++p;
            if (*p == '+' || *p == '-')
                ++p;
            if (! isAsciiDigit (*p))
                return false;
            while (isAsciiDigit (*p))
                ++p;
        }
        return p.isEmpty();
    }

    // The framework's text for a float parameter without steps.
    juce::String sevenDecimals (float value, int maximumStringLength)
    {
        juce::String text (value, 7);
        return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
    }
}

QelParameterFloat::QelParameterFloat (const juce::String& id,
                                      const juce::String& nameToUse,
                                      float maximum,
                                      float defaultValueToUse,
                                      TextFunction valueToTextToUse,
                                      const juce::String& unitToUse,
                                      bool isMeta)
    : juce::RangedAudioParameter (juce::ParameterID { id, 0 },
                                  nameToUse,
                                  juce::AudioProcessorParameterWithIDAttributes()
                                      .withCategory (juce::AudioProcessorParameter::genericParameter)
                                      .withAutomatable (true)
                                      .withMeta (isMeta)
                                      .withLabel ({})),
      range (0.0f, maximum),
      defaultValue (defaultValueToUse),
      valueToText (valueToTextToUse ? std::move (valueToTextToUse) : TextFunction (sevenDecimals)),
      unit (unitToUse),
      value (defaultValueToUse)
{
}

float QelParameterFloat::getValue() const
{
    return convertTo0to1 (value.load());
}

void QelParameterFloat::setValue (float newValue)
{
    // NaN or an infinity from a host, a document or a controller leaves the value as it is.
    if (! std::isfinite (newValue))
        return;
    value.store (convertFrom0to1 (newValue));
}

float QelParameterFloat::getDefaultValue() const
{
    return convertTo0to1 (defaultValue);
}

juce::String QelParameterFloat::getText (float normalisedValue, int maximumStringLength) const
{
    return valueToText (convertFrom0to1 (normalisedValue), maximumStringLength);
}

bool QelParameterFloat::isCurrentText (const juce::String& trimmedText) const
{
    const auto current = getText (getValue(), 0).trim();
    return current.isNotEmpty() && trimmedText == current;
}

float QelParameterFloat::normalisedFromNumber (double number) const
{
    return convertTo0to1 (static_cast<float> (juce::jlimit (static_cast<double> (range.start),
                                                            static_cast<double> (range.end),
                                                            number)));
}

float QelParameterFloat::getValueForText (const juce::String& text) const
{
    if (isCurrentText (text.trim()))
        return getValue();

    // As the framework reads it: the number the text starts with, 0 when there is none. Stored
    // sessions and hosts that send numbers rely on this; only a number that is not finite
    // ("nan", "inf") is not taken.
    const auto number = text.getDoubleValue();
    return std::isfinite (number) ? normalisedFromNumber (number) : getValue();
}

std::optional<float> QelParameterFloat::getValueForTypedText (const juce::String& text) const
{
    const auto trimmed = text.trim();
    if (isCurrentText (trimmed))
        return getValue();

    auto number = trimmed;
    if (unit.isNotEmpty() && number.endsWithIgnoreCase (unit))
        number = number.dropLastCharacters (unit.length()).trimEnd();

    if (! isDecimalNumber (number))
        return std::nullopt;

    const auto parsed = number.getDoubleValue();
    if (! std::isfinite (parsed))
        return std::nullopt;
    return normalisedFromNumber (parsed);
}
