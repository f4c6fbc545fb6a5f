#include <BinaryData.h>
#include <QelDigitalLabelFont.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace
{
    struct ResourceRow
    {
        const char* name;
        const char* fileName;
        const char* data;
        int size;
    };

    // The embedded resources in table order.
    const ResourceRow resources[] = {
        { "RobotoBlack_ttf", "Roboto-Black.ttf", BinaryData::RobotoBlack_ttf, BinaryData::RobotoBlack_ttfSize },
        { "RobotoMedium_ttf", "Roboto-Medium.ttf", BinaryData::RobotoMedium_ttf, BinaryData::RobotoMedium_ttfSize },
        { "RobotoRegular_ttf", "Roboto-Regular.ttf", BinaryData::RobotoRegular_ttf,
          BinaryData::RobotoRegular_ttfSize },
        { "factory_QELVeskX_qelveskAll", "factory_QEL-Vesk-X.qelveskAll", BinaryData::factory_QELVeskX_qelveskAll,
          BinaryData::factory_QELVeskX_qelveskAllSize },
        { "insert_drive_file24px_svg", "insert_drive_file-24px.svg", BinaryData::insert_drive_file24px_svg,
          BinaryData::insert_drive_file24px_svgSize },
        { "file_copy24px_svg", "file_copy-24px.svg", BinaryData::file_copy24px_svg,
          BinaryData::file_copy24px_svgSize },
        { "content_paste24px_svg", "content_paste-24px.svg", BinaryData::content_paste24px_svg,
          BinaryData::content_paste24px_svgSize },
        { "save24px_svg", "save-24px.svg", BinaryData::save24px_svg, BinaryData::save24px_svgSize },
        { "search24px_svg", "search-24px.svg", BinaryData::search24px_svg, BinaryData::search24px_svgSize },
        { "undo24px_svg", "undo-24px.svg", BinaryData::undo24px_svg, BinaryData::undo24px_svgSize },
        { "redo24px_svg", "redo-24px.svg", BinaryData::redo24px_svg, BinaryData::redo24px_svgSize },
        { "star_24dp_svg", "star_24dp.svg", BinaryData::star_24dp_svg, BinaryData::star_24dp_svgSize },
        { "star_filled_24dp_svg", "star_filled_24dp.svg", BinaryData::star_filled_24dp_svg,
          BinaryData::star_filled_24dp_svgSize },
        { "background_overlay_01_png", "background_overlay_01.png", BinaryData::background_overlay_01_png,
          BinaryData::background_overlay_01_pngSize },
        { "delete_24dp__svg", "delete_24dp_.svg", BinaryData::delete_24dp__svg, BinaryData::delete_24dp__svgSize },
        { "file_copy_24dp__svg", "file_copy_24dp_.svg", BinaryData::file_copy_24dp__svg,
          BinaryData::file_copy_24dp__svgSize },
    };

    bool isIcon (const ResourceRow& row) { return juce::String (row.fileName).endsWith (".svg"); }

    std::uint32_t resourceHash (const char* name)
    {
        std::uint32_t h = 0;
        for (; *name != 0; ++name)
            h = 31u * h + (std::uint32_t) (std::int32_t) (signed char) *name;
        return h;
    }

    juce::String textOf (const char* data, int size) { return juce::String::fromUTF8 (data, size); }

    juce::Typeface::Ptr typefaceOf (const void* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }

    // Renders an icon into a transparent 48 x 48 image.
    juce::Image renderIcon (const juce::Drawable& drawable)
    {
        juce::Image image (juce::Image::ARGB, 48, 48, true);
        juce::Graphics g (image);
        drawable.drawWithin (g, { 0.0f, 0.0f, 48.0f, 48.0f }, juce::RectanglePlacement::centred, 1.0f);
        return image;
    }
} // namespace

TEST (ResourceTable, ListsSixteenResourcesInTableOrderWithTheirFileNames)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, 16);
    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (resources[i].name);
        EXPECT_STREQ (BinaryData::namedResourceList[i], resources[i].name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], resources[i].fileName);
    }
}

TEST (ResourceTable, EveryNameFindsItsDataSizeAndFileName)
{
    for (const auto& row : resources)
    {
        SCOPED_TRACE (row.name);
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (row.name, size), row.data);
        EXPECT_EQ (size, row.size);
        EXPECT_GT (row.size, 0);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (row.name), row.fileName);
    }
}

TEST (ResourceTable, EveryResourceIsFollowedByAZeroByte)
{
    for (const auto& row : resources)
        EXPECT_EQ (row.data[row.size], 0) << row.name;
}

TEST (ResourceTable, UnknownNamesFindNothingAndSizeZero)
{
    const char* unknown[] = { nullptr, "", "Roboto-Black.ttf", "robotoblack_ttf", "ROBOTOBLACK_TTF", "RobotoBlack",
                              "background_overlay_01.png", "resource_QelDigitalLabel_ehsmb_ttf" };
    for (auto* name : unknown)
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
        if (name != nullptr)
        {
            EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
        }
    }
}

TEST (ResourceTable, NamesHaveDistinctHashes)
{
    std::set<std::uint32_t> hashes;
    for (const auto& row : resources)
        hashes.insert (resourceHash (row.name));
    EXPECT_EQ (hashes.size(), 16u);
}

TEST (ResourceTable, LookupComparesOnlyTheHashWithBytesReadAsSigned)
{
    // h = 31 h + b: raising one byte by 1 and lowering the next by 31 keeps the hash.
    int size = 0;
    EXPECT_EQ (BinaryData::getNamedResource ("SPbotoBlack_ttf", size), BinaryData::RobotoBlack_ttf);
    EXPECT_EQ (size, BinaryData::RobotoBlack_ttfSize);

    // "tf" -> "{" and 0x8d: 0x8d only keeps the hash when read as the signed value -115 ...
    EXPECT_EQ (BinaryData::getNamedResource ("RobotoBlack_t{\x8d", size), BinaryData::RobotoBlack_ttf);
    EXPECT_EQ (size, BinaryData::RobotoBlack_ttfSize);

    // ... while 's' and 0x85 would keep it only when read as unsigned 133.
    EXPECT_EQ (BinaryData::getNamedResource ("RobotoBlack_ts\x85", size), nullptr);
    EXPECT_EQ (size, 0);

    // The file-name lookup compares the whole name.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("SPbotoBlack_ttf"), nullptr);
}

TEST (ResourceIcons, ParseAsTwentyFourPixelDrawablesThatStartWithATransparentRectangle)
{
    for (const auto& row : resources)
    {
        if (! isIcon (row))
            continue;
        SCOPED_TRACE (row.name);

        // Users may also read the icon as a zero-terminated text.
        EXPECT_EQ (std::strlen (row.data), (size_t) row.size);

        auto svg = juce::XmlDocument::parse (textOf (row.data, row.size));
        ASSERT_NE (svg, nullptr);
        EXPECT_TRUE (svg->hasTagName ("svg"));
        EXPECT_EQ (svg->getStringAttribute ("viewBox"), "0 0 24 24");

        auto* first = svg->getFirstChildElement();
        ASSERT_NE (first, nullptr);
        EXPECT_TRUE (first->hasTagName ("path"));
        EXPECT_EQ (first->getStringAttribute ("fill"), "none");
        auto firstShape = juce::Drawable::parseSVGPath (first->getStringAttribute ("d"));
        EXPECT_EQ (firstShape.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 24.0f, 24.0f));

        auto drawable = juce::Drawable::createFromSVG (*svg);
        ASSERT_NE (drawable, nullptr);
        EXPECT_EQ (drawable->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 24.0f, 24.0f));
    }
}

TEST (ResourceIcons, DrawOnlyOpaqueBlackThatTheButtonsCanRecolour)
{
    for (const auto& row : resources)
    {
        if (! isIcon (row))
            continue;
        SCOPED_TRACE (row.name);

        auto svg = juce::XmlDocument::parse (textOf (row.data, row.size));
        ASSERT_NE (svg, nullptr);
        auto drawable = juce::Drawable::createFromSVG (*svg);
        ASSERT_NE (drawable, nullptr);

        const auto image = renderIcon (*drawable);
        int covered = 0, opaque = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                if (pixel.getAlpha() == 0)
                    continue;
                ++covered;
                opaque += pixel.getAlpha() == 0xff ? 1 : 0;
                EXPECT_EQ (pixel.getRed() | pixel.getGreen() | pixel.getBlue(), 0) << x << "," << y;
            }

        // A recognisable glyph: neither empty nor a filled square.
        const int area = image.getWidth() * image.getHeight();
        EXPECT_GT (opaque, area / 10);
        EXPECT_LT (covered, area * 3 / 4);

        EXPECT_TRUE (drawable->replaceColour (juce::Colour (0xff000000), juce::Colours::red));
        const auto recoloured = renderIcon (*drawable);
        int red = 0;
        for (int y = 0; y < recoloured.getHeight(); ++y)
            for (int x = 0; x < recoloured.getWidth(); ++x)
                red += recoloured.getPixelAt (x, y) == juce::Colours::red ? 1 : 0;
        EXPECT_EQ (red, opaque);
    }
}

TEST (ResourceFonts, RobotoFacesLoadAsTypefacesWithTheirStyles)
{
    struct Face
    {
        const char* data;
        int size;
        const char* style;
    };
    const Face faces[] = { { BinaryData::RobotoBlack_ttf, BinaryData::RobotoBlack_ttfSize, "Black" },
                           { BinaryData::RobotoMedium_ttf, BinaryData::RobotoMedium_ttfSize, "Medium" },
                           { BinaryData::RobotoRegular_ttf, BinaryData::RobotoRegular_ttfSize, "Regular" } };
    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.style);
        auto typeface = typefaceOf (face.data, face.size);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Roboto");
        EXPECT_EQ (typeface->getStyle(), face.style);

        juce::Path outline;
        juce::Font font (typeface);
        font.setHeight (20.0f);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, "Preset 1/4", 0.0f, 20.0f);
        glyphs.createPath (outline);
        EXPECT_FALSE (outline.getBounds().isEmpty());
    }
}

TEST (ResourceFonts, LcdFontArrayIsTheFontFollowedByTwoZeroBytes)
{
    EXPECT_EQ (sizeof (resource_QelDigitalLabel_ehsmb_ttf), (size_t) resource_QelDigitalLabel_ehsmb_ttfSize + 2);
    EXPECT_GT (resource_QelDigitalLabel_ehsmb_ttfSize, 1000);
    EXPECT_EQ (resource_QelDigitalLabel_ehsmb_ttf[resource_QelDigitalLabel_ehsmb_ttfSize], 0);
    EXPECT_EQ (resource_QelDigitalLabel_ehsmb_ttf[resource_QelDigitalLabel_ehsmb_ttfSize + 1], 0);

    // TrueType outlines ("\0\1\0\0"), which FreeType renders on every host.
    const unsigned char trueTypeTag[] = { 0, 1, 0, 0 };
    EXPECT_EQ (std::memcmp (resource_QelDigitalLabel_ehsmb_ttf, trueTypeTag, 4), 0);
}

TEST (ResourceFonts, LcdFontDrawsEveryCharacterOfTheDigitalLabelsAndTheRoutingDisplay)
{
    auto typeface = typefaceOf (resource_QelDigitalLabel_ehsmb_ttf, resource_QelDigitalLabel_ehsmb_ttfSize);
    ASSERT_NE (typeface, nullptr);

    // Delay times ("0.2500s", "1/16.", "4/1T"), LFO rates ("1.25Hz", "16/1") and the routing boxes.
    const juce::String characters ("0123456789./sHzTDRIVEFILTER");
    for (auto character : characters)
    {
        const juce::String text = juce::String::charToString (character);
        SCOPED_TRACE (text.toStdString());

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (text, glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 1);
        EXPECT_NE (glyphs[0], 0) << "not in the font: would draw the missing-glyph box";

        juce::Path outline;
        EXPECT_TRUE (typeface->getOutlineForGlyph (glyphs[0], outline));
        EXPECT_FALSE (outline.getBounds().isEmpty());
    }

    // A whole label text renders visible pixels at the labels' size.
    juce::Image image (juce::Image::ARGB, 88, 32, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (typeface).withHeight (14.0f));
        g.drawFittedText ("1/16.", 4, 3, 80, 28, juce::Justification::centred, 1, 0.0f);
    }
    int lit = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            lit += image.getPixelAt (x, y).getAlpha() > 0x80 ? 1 : 0;
    EXPECT_GT (lit, 40);
}

TEST (ResourceTexture, IsA398By392ImageWithAlphaThatVariesLikeGrain)
{
    auto image = juce::ImageFileFormat::loadFrom (BinaryData::background_overlay_01_png,
                                                  (size_t) BinaryData::background_overlay_01_pngSize);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 398);
    EXPECT_EQ (image.getHeight(), 392);
    EXPECT_TRUE (image.hasAlphaChannel());

    double sum = 0.0, sumOfSquares = 0.0;
    int transparent = 0;
    const int count = image.getWidth() * image.getHeight();
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            const double brightness = pixel.getBrightness();
            sum += brightness;
            sumOfSquares += brightness * brightness;
            transparent += pixel.getAlpha() == 0 ? 1 : 0;
        }
    const double mean = sum / count;
    const double deviation = std::sqrt (sumOfSquares / count - mean * mean);
    EXPECT_GT (deviation, 0.08); // visible grain, not a flat tint
    EXPECT_LT (transparent, count / 2);
}

TEST (ResourceFactoryBank, IsAnXmlDocumentWithTheRootPrograms)
{
    const auto text = juce::String::createStringFromData (BinaryData::factory_QELVeskX_qelveskAll,
                                                          BinaryData::factory_QELVeskX_qelveskAllSize);
    auto document = juce::XmlDocument::parse (text);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->getTagName().equalsIgnoreCase ("programs"));
}
