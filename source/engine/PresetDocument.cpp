#include "PresetDocument.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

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

    // Setting a value and telling its listeners (the tree, the engine, the editor, the host)
    // on the calling thread; no change gesture.
    void setAndNotify (juce::AudioProcessorParameter& parameter, double value)
    {
        const auto normalised = toNormalised (value);
        parameter.setValue (normalised);
        parameter.sendValueChangedMessageToListeners (normalised);
    }

    float readNumber (const juce::XmlElement& element, const juce::String& name)
    {
        return toFloat (element.getDoubleAttribute (name, 0.0));
    }

    const char* findAfter (const char* from, const char* end, const char* literal)
    {
        const auto length = std::strlen (literal);
        const auto* found = std::search (from, end, literal, literal + length);
        return found == end ? end : found + length;
    }

    bool startsWith (const char* at, const char* end, const char* literal)
    {
        const auto length = std::strlen (literal);
        return static_cast<size_t> (end - at) >= length && std::memcmp (at, literal, length) == 0;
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
    for (auto* parameter : processor.getParameters())
        setAndNotify (*parameter, parameter->getDefaultValue());

    const auto programName = element.hasAttribute (presetNameAttribute)
                                 ? element.getStringAttribute (presetNameAttribute)
                                 : juce::String ("Default");

    const auto version = element.hasAttribute (versionAttribute)
                             ? readInteger (element.getStringAttribute (versionAttribute))
                             : juce::int64 (1);

    for (auto* parameter : processor.getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            const auto value = element.hasAttribute (withId->paramID)
                                   ? static_cast<double> (readNumber (element, withId->paramID))
                                   : static_cast<double> (parameter->getValue());
            setAndNotify (*parameter, value);
        }
    }

    auto set = [&params] (const juce::String& id, double value)
    {
        if (auto* parameter = params.getParameter (id))
            setAndNotify (*parameter, value);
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
        if (auto* mode = params.getParameter (params.veskMode))
        {
            static const char* const switches[] = { "vekX", "vesk1", "vesk2" };
            for (int model = 0; model < 3; ++model)
            {
                if (element.hasAttribute (switches[model]) && readNumber (element, switches[model]) >= 0.5f)
                {
                    setAndNotify (*mode, mode->convertTo0to1 (static_cast<float> (model)));
                    break;
                }
            }
            element.setAttribute (params.veskMode, static_cast<double> (mode->getValue()));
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
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;
        if (! out.writeText (text, false, false, "\r\n"))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

std::unique_ptr<juce::XmlElement> readFile (const juce::File& file)
{
    // Only regular files: a folder gives nothing, and a pipe or device could block or never end.
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode)
        || info.st_size > maximumTextBytes)
        return {};

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return {};

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, maximumTextBytes + 1);
    if (data.getSize() == 0 || data.getSize() > static_cast<size_t> (maximumTextBytes))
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

    // A document type declaration brings entity definitions, which the framework's parser
    // expands recursively and without limit; our documents never carry one.
    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return {};

    const auto shape = measureShape (text.toRawUTF8(), numBytes);
    if (shape.depth > maximumNestingDepth || shape.attributes > maximumAttributes || shape.instructionInContent)
        return {};

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

// Follows the framework parser's grammar closely enough to bound it from above: content is
// scanned for tags, comments, processing instructions, CDATA and close tags; inside a tag,
// quoted values are skipped and every '=' counts as an attribute. Where the two could
// disagree, the parser stops with an error at a point this scan has already counted.
Shape measureShape (const char* text, size_t numBytes)
{
    Shape shape;
    int depth = 0;
    const char* p = text;
    const char* const end = text + numBytes;

    while (p < end && *p != 0)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--"))
        {
            p = findAfter (p + 4, end, "-->");
            continue;
        }
        if (startsWith (p, end, "<![CDATA["))
        {
            p = findAfter (p + 9, end, "]]>");
            continue;
        }
        if (startsWith (p, end, "<?"))
        {
            if (depth > 0)
            {
                shape.instructionInContent = true;
                return shape;
            }
            p = findAfter (p + 2, end, "?>");
            continue;
        }
        if (startsWith (p, end, "</"))
        {
            depth = std::max (0, depth - 1);
            p = findAfter (p + 2, end, ">");
            continue;
        }

        ++depth;
        shape.depth = std::max (shape.depth, depth);
        if (shape.depth > maximumNestingDepth)
            return shape;
        ++p;

        while (p < end && *p != 0)
        {
            const auto c = *p;
            if (c == '"' || c == '\'')
            {
                const auto* closing = static_cast<const char*> (std::memchr (p + 1, c, static_cast<size_t> (end - p - 1)));
                p = closing != nullptr ? closing + 1 : end;
                continue;
            }
            if (c == '/' && p + 1 < end && p[1] == '>')
            {
                --depth;
                p += 2;
                break;
            }
            if (c == '>')
            {
                ++p;
                break;
            }
            if (startsWith (p, end, "<!--"))
            {
                p = findAfter (p + 4, end, "-->");
                continue;
            }
            if (startsWith (p, end, "<?"))
            {
                p = findAfter (p + 2, end, "?>");
                continue;
            }
            if (c == '=' && ++shape.attributes > maximumAttributes)
                return shape;
            ++p;
        }
    }

    return shape;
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
