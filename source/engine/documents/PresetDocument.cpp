#include "engine/documents/PresetDocument.h"

#include "engine/documents/CheckedFileWriter.h"
#include "engine/documents/FileBytes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace PresetDocument
{
namespace
{
    // A number read from a document, made safe for single-precision arithmetic: text that
    // parses as "nan" reads as 0, and magnitudes beyond the float range are held at its limits.
    float toFloat (double value)
    {
        if (std::isnan (value))
            return 0.0f;
        return static_cast<float> (std::clamp (value, -static_cast<double> (FLT_MAX), static_cast<double> (FLT_MAX)));
    }

    // A normalised parameter value: 0 to 1, anything else (including NaN) held inside.
    float toNormalised (double value)
    {
        if (! (value >= 0.0))
            return 0.0f;
        return static_cast<float> (std::min (value, 1.0));
    }

    float readNumber (const juce::XmlElement& element, const juce::String& name)
    {
        return toFloat (element.getDoubleAttribute (name, 0.0));
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> createElement (juce::AudioProcessor& processor,
                                                 const juce::String& programName,
                                                 const juce::HashMap<int, juce::String>& midiMap)
{
    auto element = std::make_unique<juce::XmlElement> (tagName);
    element->setAttribute (versionAttribute, currentVersion);
    element->setAttribute (presetNameAttribute, programName);

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            element->setAttribute (withId->paramID, static_cast<double> (parameter->getValue()));

    auto* map = element->createNewChildElement (midiMapTag);
    for (int controller = 0; controller <= 255; ++controller)
    {
        if (! midiMap.contains (controller))
            continue;
        auto* entry = map->createNewChildElement (mapTag);
        entry->setAttribute (paramAttribute, midiMap[controller]);
        entry->setAttribute (controllerNumberAttribute, controller);
    }

    return element;
}

bool isPresetElement (const juce::XmlElement* element)
{
    return element != nullptr && element->getTagName().equalsIgnoreCase (tagName);
}

juce::String applyParameters (juce::AudioProcessor& processor, Params& params, juce::XmlElement& element)
{
    // The end values are worked out first (the defaults, the document's values over them, the
    // conversions of older versions over those), and only then set, each parameter once and only
    // when it changes. Setting the defaults first would let the audio thread play them for a
    // block, and a host record them, in the middle of a load; a load of what is already there
    // changes nothing at all.
    const auto& parameters = processor.getParameters();
    std::vector<float> targets;
    targets.reserve (static_cast<size_t> (parameters.size()));
    for (auto* parameter : parameters)
        targets.push_back (toNormalised (parameter->getDefaultValue()));

    // What the parameter answers once it has been set to a normalised value.
    const auto valueAfterSetting = [] (juce::AudioProcessorParameter& parameter, float normalised)
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter))
            return ranged->convertTo0to1 (ranged->convertFrom0to1 (normalised));
        return normalised;
    };

    const auto indexOf = [&parameters] (const juce::String& id)
    {
        for (int i = 0; i < parameters.size(); ++i)
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]))
                if (withId->paramID == id)
                    return i;
        return -1;
    };

    const auto programName = element.hasAttribute (presetNameAttribute)
                                 ? element.getStringAttribute (presetNameAttribute)
                                 : juce::String ("Default");

    const auto version = element.hasAttribute (versionAttribute)
                             ? readInteger (element.getStringAttribute (versionAttribute))
                             : juce::int64 (1);

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& target = targets[static_cast<size_t> (i)];
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]))
        {
            const auto value = element.hasAttribute (withId->paramID)
                                   ? static_cast<double> (readNumber (element, withId->paramID))
                                   : static_cast<double> (valueAfterSetting (*parameters[i], target));
            target = toNormalised (value);
        }
    }

    auto set = [&] (const juce::String& id, double value)
    {
        const auto index = indexOf (id);
        if (index >= 0)
            targets[static_cast<size_t> (index)] = toNormalised (value);
    };

    // Version 1 kept one dry/wet balance and a wet level.
    if (version < 2)
    {
        const auto w = readNumber (element, params.dryWet);
        const auto v = readNumber (element, params.volume);
        const auto dry = w > 0.0f ? std::sqrt ((1.0f - w) * 0.5f) : 0.0f;
        const auto wet = v > 0.0f ? std::sqrt (v * v * w * 0.5f) : 0.0f;
        set (params.dryWet, dry);
        set (params.volume, wet);
    }

    // Up to version 2 the linked right-hand values were not stored as copies of the left ones.
    if (version <= 2)
    {
        if (readNumber (element, params.feedbackLink) >= 0.5f)
            set (params.feedbackR, readNumber (element, params.feedbackL));
        if (readNumber (element, params.timeLink) >= 0.5f)
            set (params.timeR, readNumber (element, params.timeL));
    }

    // Up to version 3 three switches chose the delay model.
    if (version <= 3)
    {
        const auto index = indexOf (params.veskMode);
        if (auto* mode = index >= 0 ? dynamic_cast<juce::RangedAudioParameter*> (parameters[index]) : nullptr)
        {
            auto& target = targets[static_cast<size_t> (index)];
            static const char* const switches[] = { "vekX", "vesk1", "vesk2" };
            for (int model = 0; model < 3; ++model)
            {
                if (element.hasAttribute (switches[model]) && readNumber (element, switches[model]) >= 0.5f)
                {
                    target = toNormalised (mode->convertTo0to1 (static_cast<float> (model)));
                    break;
                }
            }
            element.setAttribute (params.veskMode, static_cast<double> (valueAfterSetting (*mode, target)));
        }
    }

    // Up to version 4 "veskMode" covered the models 0 to 3.
    if (version <= 4)
    {
        const auto m = element.hasAttribute (params.veskMode)
                           ? std::floor (element.getDoubleAttribute (params.veskMode) * 3.0 + 0.5)
                           : 0.0;
        set (params.veskMode, m / 4.0); // a NaN or out-of-range m is held inside 0 to 1
    }

    // Each change is told to the parameter's listeners (the tree, the engine, the editor, the
    // host) on the calling thread; no change gesture.
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& parameter = *parameters[i];
        const auto target = targets[static_cast<size_t> (i)];
        if (valueAfterSetting (parameter, target) != parameter.getValue())
        {
            parameter.setValue (target);
            parameter.sendValueChangedMessageToListeners (target);
        }
    }

    return programName;
}

bool mergeMidiMap (const juce::XmlElement& element, juce::HashMap<int, juce::String>& midiMap)
{
    for (auto* child : element.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (midiMapTag))
            continue;

        for (auto* entry : child->getChildIterator())
        {
            const auto number = entry->hasAttribute (controllerNumberAttribute)
                                    ? readInteger (entry->getStringAttribute (controllerNumberAttribute))
                                    : juce::int64 (0);
            if (number < 0 || number > 255)
                continue;
            midiMap.set (static_cast<int> (number), entry->getStringAttribute (paramAttribute));
        }
        return true;
    }
    return false;
}

//==============================================================================
juce::String toFileText (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat());
}

bool writeFile (const juce::File& target, const juce::String& text)
{
    juce::MemoryOutputStream bytes;
    bytes.writeText (text, false, false, "\r\n");
    return CheckedFileWriter::replace (target, bytes.getData(), bytes.getDataSize());
}

bool readFileBytes (const juce::File& file, juce::MemoryBlock& data)
{
    // Only regular files: a folder gives nothing, and a pipe or device could block, never end,
    // or do something of its own when opened; FileBytes never opens one.
    return FileBytes::read (file, maximumTextBytes, data) == FileBytes::Outcome::read && data.getSize() > 0;
}

std::unique_ptr<juce::XmlElement> readFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! readFileBytes (file, data))
        return {};

    return parseText (juce::String::createStringFromData (data.getData(), static_cast<int> (data.getSize())));
}

//==============================================================================
void writeStateBlock (const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    juce::AudioProcessor::copyXmlToBinary (element, destination);
}

std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes)
{
    static constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto storedLength = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (storedLength < 1)
        return {};

    const auto length = std::min (static_cast<juce::uint64> (sizeInBytes - 8), static_cast<juce::uint64> (storedLength));
    if (length > static_cast<juce::uint64> (maximumTextBytes))
        return {};

    return parseText (juce::String::fromUTF8 (bytes + 8, static_cast<int> (length)));
}

//==============================================================================
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
{
    if (text.isEmpty())
        return {};

    const auto numBytes = text.getNumBytesAsUTF8();
    if (numBytes > static_cast<size_t> (maximumTextBytes))
        return {};

    // The framework's text handling assumes well-formed UTF-8: a broken sequence makes it step
    // over the end of the text.
    if (! isWellFormedUtf8 (text.toRawUTF8(), numBytes))
        return {};

    // Also refuses document type declarations, whose entity definitions the parser would
    // expand recursively and without limit; our documents never carry one.
    if (! isPlainDocument (text.toRawUTF8(), numBytes))
        return {};

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

namespace
{
    // A forward-only reader of the plain document grammar; every method returns false on
    // anything outside it.
    class PlainDocumentScanner
    {
    public:
        PlainDocumentScanner (const char* text, size_t numBytes)
            : p (reinterpret_cast<const unsigned char*> (text)), end (p + numBytes)
        {
        }

        bool scan()
        {
            if (! skipPrologue())
                return false;

            bool hasContent = false;
            if (! startTag (hasContent))
                return false;
            int depth = hasContent ? 1 : 0;

            while (depth > 0)
            {
                if (p >= end)
                    return false;

                if (*p == '&')
                {
                    if (! entity())
                        return false;
                    continue;
                }
                if (*p != '<')
                {
                    ++p;
                    continue;
                }

                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    if (! skipPast ("]]>"))
                        return false;
                }
                else if (startsWith ("</"))
                {
                    p += 2;
                    if (! name())
                        return false;
                    skipSpace();
                    if (p >= end || *p != '>')
                        return false;
                    ++p;
                    --depth;
                }
                else
                {
                    if (! startTag (hasContent))
                        return false;
                    if (hasContent && ++depth > maximumNestingDepth)
                        return false;
                }
            }
            return true;
        }

    private:
        const unsigned char* p;
        const unsigned char* const end;
        int numAttributes = 0;

        bool startsWith (const char* literal) const
        {
            const auto length = std::strlen (literal);
            return static_cast<size_t> (end - p) >= length && std::memcmp (p, literal, length) == 0;
        }

        bool skipPast (const char* literal)
        {
            const auto length = std::strlen (literal);
            const auto* found = std::search (p, end, literal, literal + length);
            if (found == end)
                return false;
            p = found + length;
            return true;
        }

        bool skipSpace()
        {
            const auto* start = p;
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
                ++p;
            return p != start;
        }

        static bool isNameCharacter (unsigned char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
        }

        bool name()
        {
            const auto* start = p;
            while (p < end && isNameCharacter (*p))
                ++p;
            return p != start;
        }

        bool skipPrologue()
        {
            for (;;)
            {
                skipSpace();
                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    if (! skipPast ("?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        // At '<': the tag with its attributes. hasContent is false for an empty-element tag.
        bool startTag (bool& hasContent)
        {
            if (p >= end || *p != '<')
                return false;
            ++p;
            if (! name())
                return false;

            for (;;)
            {
                const auto spaced = skipSpace();
                if (startsWith ("/>"))
                {
                    p += 2;
                    hasContent = false;
                    return true;
                }
                if (p < end && *p == '>')
                {
                    ++p;
                    hasContent = true;
                    return true;
                }
                if (! spaced || ! name())
                    return false;
                skipSpace();
                if (p >= end || *p != '=')
                    return false;
                ++p;
                skipSpace();
                if (! quotedValue() || ++numAttributes > maximumAttributes)
                    return false;
            }
        }

        bool quotedValue()
        {
            if (p >= end || (*p != '"' && *p != '\''))
                return false;
            const auto quote = *p++;
            while (p < end && *p != quote)
            {
                if (*p == '<')
                    return false;
                if (*p == '&')
                {
                    if (! entity())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
            if (p >= end)
                return false;
            ++p;
            return true;
        }

        // At '&': one of the predefined entities or a numeric character reference.
        bool entity()
        {
            ++p;
            if (p < end && *p == '#')
            {
                ++p;
                const bool hex = p < end && (*p == 'x' || *p == 'X');
                if (hex)
                    ++p;
                const int maxDigits = hex ? 8 : 12; // as many as the parser takes
                juce::int64 code = 0;
                int digits = 0;
                while (p < end && *p != ';')
                {
                    const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                                           : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
                    if (digit < 0 || ++digits > maxDigits)
                        return false;
                    code = code * (hex ? 16 : 10) + digit;
                    ++p;
                }
                if (digits == 0 || p >= end)
                    return false;
                ++p;
                // Surrogates included: the framework writes a lone one (a file name whose bytes
                // decode to one, say) as such a reference, and its parser turns it back into the
                // same text, so that everything written is read back.
                return code >= 1 && code <= 0x10ffff;
            }

            for (const char* predefined : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            {
                // The parser compares these ignoring case.
                const auto length = std::strlen (predefined);
                if (static_cast<size_t> (end - p) < length)
                    continue;
                size_t i = 0;
                while (i < length && (p[i] >= 'A' && p[i] <= 'Z' ? p[i] + 32 : p[i]) == predefined[i])
                    ++i;
                if (i == length)
                {
                    p += length;
                    return true;
                }
            }
            return false;
        }
    };
}

bool isPlainDocument (const char* text, size_t numBytes)
{
    return PlainDocumentScanner (text, numBytes).scan();
}

bool isWellFormedUtf8 (const char* text, size_t numBytes)
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    const auto* const end = p + numBytes;

    while (p < end)
    {
        const auto lead = *p++;
        if (lead < 0x80)
            continue;

        int extra;
        unsigned char low = 0x80, high = 0xbf; // allowed range of the first continuation byte
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            if (lead == 0xe0) low = 0xa0;        // no overlong forms
            if (lead == 0xed) high = 0x9f;       // no surrogates
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            if (lead == 0xf0) low = 0x90;
            if (lead == 0xf4) high = 0x8f;       // nothing beyond U+10FFFF
        }
        else
            return false;

        if (end - p < extra || *p < low || *p > high)
            return false;
        ++p;
        for (int i = 1; i < extra; ++i, ++p)
            if ((*p & 0xc0) != 0x80)
                return false;
    }
    return true;
}

juce::int64 readInteger (const juce::String& text)
{
    static constexpr juce::int64 saturation = (juce::int64) 1 << 40;

    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 value = 0;
    for (;;)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            break;
        if (value < saturation)
            value = value * 10 + (c - '0');
        ++p;
    }

    return negative ? -value : value;
}
} // namespace PresetDocument
