#include "ui/lookandfeel/EmbeddedFonts.h"

#include <BinaryData.h>

namespace
{
    // Big-endian reads inside the font data; callers check the bounds.
    std::uint32_t readU32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }
    int readU16 (const juce::uint8* p) { return (int) juce::ByteOrder::bigEndianShort (p); }
    int readS16 (const juce::uint8* p) { return (int) (std::int16_t) juce::ByteOrder::bigEndianShort (p); }

    const juce::uint8* findTable (const juce::uint8* data, size_t numBytes, const char* tag, size_t minLength)
    {
        if (data == nullptr || numBytes < 12)
            return nullptr;

        const auto numTables = (size_t) readU16 (data + 4);
        if (12 + numTables * 16 > numBytes)
            return nullptr;

        for (size_t i = 0; i < numTables; ++i)
        {
            const auto* record = data + 12 + i * 16;
            if (std::memcmp (record, tag, 4) != 0)
                continue;

            const auto offset = (size_t) readU32 (record + 8);
            const auto length = (size_t) readU32 (record + 12);
            if (length < minLength || offset > numBytes || minLength > numBytes - offset)
                return nullptr;
            return data + offset;
        }
        return nullptr;
    }
} // namespace

float readHeightPerPoint (const void* fontData, size_t numBytes)
{
    const auto* data = static_cast<const juce::uint8*> (fontData);
    const auto* head = findTable (data, numBytes, "head", 54);
    const auto* hhea = findTable (data, numBytes, "hhea", 36);
    if (head == nullptr || hhea == nullptr)
        return 1.0f;

    const auto unitsPerEm = readU16 (head + 18);
    const auto ascender = readS16 (hhea + 4);
    const auto descender = readS16 (hhea + 6);
    if (unitsPerEm <= 0 || ascender - descender <= 0)
        return 1.0f;

    return (float) (ascender - descender) / (float) unitsPerEm;
}

EmbeddedFace::EmbeddedFace (const void* fontData, size_t numBytes)
    : typeface (juce::Typeface::createSystemTypefaceFor (fontData, numBytes))
    , heightPerPoint (readHeightPerPoint (fontData, numBytes))
{
}

juce::Font EmbeddedFace::fontOfPointSize (float points) const
{
    // setHeight keeps the held typeface (setStyleFlags would drop it).
    juce::Font font (typeface);
    font.setHeight (points * heightPerPoint);
    return font;
}

EmbeddedFonts::EmbeddedFonts()
    : robotoBlack (BinaryData::RobotoBlack_ttf, (size_t) BinaryData::RobotoBlack_ttfSize)
    , robotoMedium (BinaryData::RobotoMedium_ttf, (size_t) BinaryData::RobotoMedium_ttfSize)
{
}

const EmbeddedFace& EmbeddedFonts::faceForName (const juce::String& typefaceName) const
{
    return typefaceName == "Arial Black" ? robotoBlack : robotoMedium;
}
