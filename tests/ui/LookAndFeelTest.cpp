/*
 * Checks the plugin's look-and-feel in six areas. The first is which embedded Roboto face each
 * requested font name resolves to. The second is how a point size becomes a font height through a
 * factor read from the font file's own tables. The third is the framework and theme colours before
 * and after setEditorColours. The fourth is how the default look-and-feel passes between live
 * instances and how one is detached from a component tree. The last two are the overlay texture
 * fill and two drawing helpers. The drawing tests render into ARGB images and compare them pixel
 * by pixel with a hand-drawn reference or count inked pixels, so they depend on the colours set
 * just before.
 */
#include "support/RenderedComponent.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/OverlayTexture.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

namespace
{
    // Joins the typeface's name and style with a space, as in "Roboto Medium", so cases can
    // compare against one string. A font without a typeface gives an empty string.
    juce::String faceOf (const juce::Font& font)
    {
        auto typeface = font.getTypefacePtr();
        return typeface == nullptr ? juce::String() : typeface->getName() + " " + typeface->getStyle();
    }

    // Rows of an "H" drawn in black on white whose darkest pixel is at least half covered: the
    // glyph's cap height in pixels.
    int capHeightOf (const juce::Font& font)
    {
        // The image starts cleared, and the baseline at y 150 leaves enough room above it for the
        // caps of a 56-point font.
        juce::Image image (juce::Image::ARGB, 200, 200, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::white);
            g.setColour (juce::Colours::black);
            g.setFont (font);
            g.drawSingleLineText ("H", 20, 150);
        }
        int rows = 0;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            int darkest = 255;
            for (int x = 0; x < image.getWidth(); ++x)
                darkest = juce::jmin (darkest, (int) image.getPixelAt (x, y).getRed());
            // Only red is read, because a black glyph on white antialiases to grey with equal
            // channels.
            rows += darkest < 128 ? 1 : 0;
        }
        return rows;
    }
} // namespace

// Only the exact name "Arial Black" maps to Roboto Black, whatever the style flags. The match is
// case-sensitive, so "arial black" with bold gets Roboto Medium, as do any other name and the
// empty name.
TEST (QelFonts, ArialBlackGivesRobotoBlackAndEveryOtherNameRobotoMedium)
{
    QelLookAndFeel laf;
    struct Case
    {
        const char* name;
        int flags;
        const char* face;
    };
    const Case cases[] = {
        {"Arial Black", juce::Font::bold, "Roboto Black"},  {"Arial Black", juce::Font::plain, "Roboto Black"},
        {"arial black", juce::Font::bold, "Roboto Medium"}, {"default", juce::Font::plain, "Roboto Medium"},
        {"Verdana", juce::Font::italic, "Roboto Medium"},   {"", juce::Font::plain, "Roboto Medium"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The static helper and the instance's typeface lookup below must agree for each case.
        EXPECT_EQ (faceOf (QelLookAndFeelBase::getFont (15.0f, (juce::Font::FontStyleFlags) c.flags, c.name)), c.face);

        // What the framework gets for a font it looks up by name while this look-and-feel rules.
        auto typeface = laf.getTypefaceForFont (juce::Font (c.name, 15.0f, c.flags));
        // Stops the test before a null typeface is dereferenced on the next line.
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName() + " " + typeface->getStyle(), c.face);
    }
}

TEST (QelFonts, SizeIsAPointSizeReadFromTheFacesOwnTables)
{
    // Both embedded faces give the same factor, so Medium and Black text of one point size get the
    // same height.
    EXPECT_FLOAT_EQ (readHeightPerPoint (BinaryData::RobotoMedium_ttf, (size_t) BinaryData::RobotoMedium_ttfSize),
                     1.171875f);
    EXPECT_FLOAT_EQ (readHeightPerPoint (BinaryData::RobotoBlack_ttf, (size_t) BinaryData::RobotoBlack_ttfSize),
                     1.171875f);

    // Data without font tables, or cut short, falls back to a factor of 1 instead of reading on.
    const char notAFont[] = "not a font at all";
    EXPECT_FLOAT_EQ (readHeightPerPoint (notAFont, sizeof (notAFont)), 1.0f);
    // A real font cut to 64 bytes, too short to hold the tables it names, must also give 1 rather
    // than reading past the buffer.
    EXPECT_FLOAT_EQ (readHeightPerPoint (BinaryData::RobotoMedium_ttf, 64), 1.0f);

    // getFont multiplies the point size by the factor: 15 points give a height of 15 × 1.171875 =
    // 17.578125.
    EXPECT_FLOAT_EQ (QelLookAndFeelBase::getFont (15.0f, juce::Font::plain, "default").getHeight(), 15.0f * 1.171875f);
    // Style flags other than bold also reach the returned font.
    EXPECT_TRUE (QelLookAndFeelBase::getFont (13.0f, juce::Font::underlined, "default").isUnderlined());
}

TEST (QelFonts, CapHeightOf56PointRobotoBlackIs39Point8Pixels)
{
    // Roboto's cap height is 1456 of 2048 units: 39.8 px at 56 points. Scaling by the ascent
    // instead (what the framework's own point-height helper does on Linux) draws it near 43 px.
    const auto rows = capHeightOf (QelLookAndFeelBase::getFont (56.0f, juce::Font::bold, "Arial Black"));
    // A glyph 39.8 px tall covers 39 to 41 rows once its partly covered edge rows are counted,
    // while the ascent-scaled size of about 43 falls outside.
    EXPECT_GE (rows, 39);
    EXPECT_LE (rows, 41);
}

TEST (QelLookAndFeelColours, FrameworkColoursOfTheBaseAndOfTheEditor)
{
    struct Case
    {
        int id;
        // A 0 here means the id is not checked until the editor colours are set, not that
        // transparent black is expected.
        juce::uint32 base;   // after construction
        juce::uint32 editor; // after the editor's colours are set as well
    };
    const Case cases[] = {
        {juce::TableHeaderComponent::highlightColourId, 0xff262323, 0xff262323},
        {juce::TableHeaderComponent::textColourId, 0xffaaaaaa, 0xffaaaaaa},
        {juce::TableHeaderComponent::outlineColourId, 0x00aaaaaa, 0x00aaaaaa},
        {juce::ListBox::outlineColourId, 0x00aaaaaa, 0xff454545},
        {juce::ListBox::backgroundColourId, 0x00ff1212, 0x00ff1212},
        {juce::ListBox::textColourId, 0xffaaaaaa, 0xffaaaaaa},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xff465e6d, 0xffaa3232},
        {juce::PopupMenu::textColourId, 0xffd5dada, 0xffcccccc},
        {juce::PopupMenu::backgroundColourId, 0xff454545, 0xff454545},
        {juce::ScrollBar::backgroundColourId, 0xff434343, 0xff434343},
        {juce::ScrollBar::thumbColourId, 0xff242424, 0xff242424},
        {juce::ScrollBar::trackColourId, 0xff121212, 0xff121212},
        {juce::TextEditor::textColourId, 0, 0xffcccccc},
        {juce::TextEditor::backgroundColourId, 0, 0xff454545},
        {juce::TextEditor::highlightColourId, 0, 0xffaa3232},
        {juce::TextEditor::outlineColourId, 0, 0xff454545},
        {juce::ComboBox::outlineColourId, 0, 0xff454545},
        {juce::ComboBox::textColourId, 0, 0xffcccccc},
        {juce::ComboBox::backgroundColourId, 0, 0xff454545},
        {juce::DirectoryContentsDisplayComponent::highlightColourId, 0, 0xffaa3232},
        {juce::DirectoryContentsDisplayComponent::textColourId, 0, 0xffcccccc},
    };

    QelLookAndFeel laf;
    for (const auto& c : cases)
    {
        // Skips the rows whose base is 0, since those ids are only set by setEditorColours.
        if (c.base != 0)
        {
            EXPECT_EQ (laf.findColour (c.id).getARGB(), c.base) << "id 0x" << juce::String::toHexString (c.id);
        }
    }

    // Among the listed ids this changes only the ListBox outline, the PopupMenu highlight and
    // text, and the TextEditor, ComboBox and DirectoryContentsDisplayComponent ids. Every other
    // row must keep its base value.
    laf.setEditorColours();
    for (const auto& c : cases)
        EXPECT_EQ (laf.findColour (c.id).getARGB(), c.editor) << "id 0x" << juce::String::toHexString (c.id);
}

TEST (QelLookAndFeelColours, ThemeIdsReadBlackUntilTheThemeSetsThem)
{
    QelLookAndFeel laf;
    // Every theme id from background to lcdText must read opaque black until something sets it.
    for (int id = QelColourId::background; id <= QelColourId::lcdText; ++id)
        EXPECT_EQ (laf.findColour (id), juce::Colour (0xff000000)) << id;

    const juce::uint32 theme[] = {0xff887766, 0xff232323, 0xff232324, 0xff667777, 0xff232325};
    for (int i = 0; i < 5; ++i)
        laf.setColour (QelColourId::background + i, juce::Colour (theme[i]));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (laf.findColour (94001 + i).getARGB(), theme[i]);
}

TEST (QelLookAndFeelColours, ActualTextColourDiffersBetweenEditorAndBase)
{
    QelLookAndFeelBase base;
    QelLookAndFeel editor;
    juce::Component any;
    // The editor's text colour differs from the base's, but both report the same background.
    EXPECT_EQ (base.getActualTextColour (any).getARGB(), 0xffaaaaaaU);
    EXPECT_EQ (editor.getActualTextColour (any).getARGB(), 0xffbbbbbbU);
    EXPECT_EQ (base.getActualBackgroundColour (any).getARGB(), 0xff424141U);
    EXPECT_EQ (editor.getActualBackgroundColour (any).getARGB(), 0xff424141U);
}

TEST (QelLookAndFeelDefault, ClosingOneEditorKeepsTheOtherEditorsLookAsTheDefault)
{
    auto first = std::make_unique<QelLookAndFeel>();
    // Each editor makes its own look-and-feel the default as it opens, so the second one opened
    // ends up as the default.
    juce::LookAndFeel::setDefaultLookAndFeel (first.get());
    auto second = std::make_unique<QelLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (second.get());

    // Deleting a look-and-feel that is not the default leaves the default alone.
    auto unused = std::make_unique<QelLookAndFeel>();
    unused.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), second.get());

    second.reset();
    // Destroying the current default hands the role back to the earlier instance still alive, not
    // to the framework's own look-and-feel.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first.get());

    // Popup menus and fonts made from now on still get this look: a name never looked up
    // before resolves to Roboto, and the menu colours are ours.
    juce::Font fresh ("A face name nobody asked for yet", 14.0f, juce::Font::plain);
    // A face name that was never looked up before shows that lookups now go through the remaining
    // instance.
    EXPECT_EQ (faceOf (fresh), "Roboto Medium");
    EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::PopupMenu::backgroundColourId).getARGB(),
               0xff454545U);

    first.reset();
    // Once the last instance is gone, the default is no longer any QelLookAndFeel, so nothing
    // points at a destroyed object.
    EXPECT_EQ (dynamic_cast<QelLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST (QelLookAndFeelDefault, DetachingTakesTheLookAndFeelOffEveryComponentThatUsesIt)
{
    QelLookAndFeel laf;
    juce::LookAndFeel_V4 other;
    juce::Component root, child, grandchild, foreign;
    root.addChildComponent (child);
    child.addChildComponent (grandchild);
    root.addChildComponent (foreign);
    root.setLookAndFeel (&laf);
    grandchild.setLookAndFeel (&laf);
    // A component with a different look-and-feel in the same tree shows that detachFrom removes
    // only its own instance.
    foreign.setLookAndFeel (&other);

    laf.detachFrom (root);

    for (auto* c : {&root, &child, &grandchild})
        EXPECT_NE (&c->getLookAndFeel(), &laf);
    EXPECT_EQ (&foreign.getLookAndFeel(), &other);
    foreign.setLookAndFeel (nullptr);
}

TEST (OverlayTexture, AMissingTextureDrawsNothing)
{
    juce::Image canvas (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (canvas);
    g.fillAll (juce::Colours::white);

    juce::Path area;
    area.addRectangle (0.0f, 0.0f, 20.0f, 20.0f);
    // An invalid image passed to both the path and the rectangle overloads must leave the white
    // canvas untouched.
    fillWithOverlay (g, juce::Image(), area, 0.2f);
    fillWithOverlay (g, juce::Image(), area.getBounds(), 0.2f);
    EXPECT_EQ (canvas.getPixelAt (10, 10).getARGB(), 0xffffffffU);

    // The embedded texture decodes and does tint the area.
    const auto texture = loadOverlayTexture();
    ASSERT_TRUE (texture.isValid());
    // Full opacity, so any tint from the texture shows in at least one pixel.
    fillWithOverlay (g, texture, area, 1.0f);
    int changed = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            changed += canvas.getPixelAt (x, y).getARGB() != 0xffffffffU ? 1 : 0;
    EXPECT_GT (changed, 0);
}

TEST (QelLookAndFeelDrawing, TitleUnderAComponentIsCentredAndTwiceItsWidth)
{
    QelLookAndFeel laf;
    laf.setColour (QelColourId::text, juce::Colour (0xff30c0f0));
    laf.setColour (QelColourId::background, juce::Colours::red);
    laf.setColour (QelColourId::title, juce::Colours::green);

    // The title box: left = x + width / 2 (integer) - width, top = bottom + offset, twice the
    // component's width and 30 high; the title is centred in it in 16-point bold "Arial Black".
    const struct
    {
        juce::Rectangle<int> component;
        int offset;
        const char* title;
        // For the first case: 100 + 41 / 2 (20) − 41 = 79 left, 20 + 50 + 0 = 70 top and 2 × 41 =
        // 82 wide. For the third: 160 + 44 − 88 = 116 and 224 + 88 − 10 = 302.
        juce::Rectangle<int> box;
    } cases[] = {
        { { 100, 20, 41, 50 }, 0, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", { 79, 70, 82, 30 } },
        { { 100, 20, 41, 50 }, 0, "SR", { 79, 70, 82, 30 } },
        { { 160, 224, 88, 88 }, -10, "LOW CUT", { 116, 302, 176, 30 } },
        { { 780, 280, 70, 170 }, -29, "DRY", { 745, 421, 140, 30 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.title) + " under " + c.component.toString());
        juce::Component parent, control;
        parent.setBounds (0, 0, 1000, 500);
        parent.addChildComponent (control);
        control.setBounds (c.component);

        juce::Image drawn (juce::Image::ARGB, 1000, 500, true), expected (juce::Image::ARGB, 1000, 500, true);
        {
            juce::Graphics g (drawn);
            // The look-and-feel's text id is blue, its title id green and its background red.
            // Matching the blue reference proves that the title is drawn only in the text colour.
            QelLookAndFeel::drawTitleBottom (laf, g, control, c.title, c.offset);
        }
        {
            juce::Graphics g (expected);
            g.setColour (juce::Colour (0xff30c0f0));
            g.setFont (QelLookAndFeelBase::getFont (16.0f, juce::Font::bold, "Arial Black"));
            // The reference passes true for ellipses, so the long row of W's is shortened to fit
            // the box, and the helper's output must match it exactly.
            g.drawText (c.title, c.box, juce::Justification::centred, true);
        }

        int inked = 0, differing = 0;
        juce::Rectangle<int> ink;
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 1000; ++x)
            {
                const auto p = drawn.getPixelAt (x, y);
                differing += p != expected.getPixelAt (x, y) ? 1 : 0;
                if (p.getAlpha() > 0)
                {
                    ++inked;
                    // Grows the bounding box of every pixel with any alpha, starting from the
                    // first one found.
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
                }
            }
        EXPECT_GT (inked, 20);
        EXPECT_EQ (differing, 0);
        // Even the over-long title must leave no ink outside the title box.
        EXPECT_TRUE (c.box.contains (ink)) << ink.toString();
        // Capitals of 16 points are about 11 pixels high: centred in the 30 rows, their bottom
        // lies near the box's middle plus half of that.
        EXPECT_NEAR (ink.getBottom(), c.box.getCentreY() + 6, 2);
    }
}

TEST (QelLookAndFeelDrawing, SectionFrameTabIsAtMost180WideOnTheChosenEdge)
{
    QelLookAndFeel laf;
    laf.setColour (QelColourId::title, juce::Colours::white);
    laf.setColour (QelColourId::background, juce::Colours::red);

    struct Case
    {
        float width;
        juce::String title;
        bool onTop;
        // For width 400 the frame runs from x 10 to 410 with its centre at 210, so a 180-wide tab
        // spans 210 ± 90, giving 120 to 300. At width 100 the tab takes the whole 10 to 110.
        int tabLeft, tabRight; // expected filled columns at the tab's middle row, or -1: no tab
    };
    const Case cases[] = {
        {100.0f, "AB", false, 10, 110},
        {400.0f, "AB", false, 120, 300},
        {400.0f, "AB", true, 120, 300},
        {400.0f, "", true, -1, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " '" + c.title + "' " + (c.onTop ? "top" : "bottom"));
        juce::Image image (juce::Image::ARGB, 440, 100, true);
        {
            juce::Graphics g (image);
            QelLookAndFeel::drawBorder (laf, g, 10.0f, 10.0f, c.width, 60.0f, c.title, c.onTop);
        }
        // Rows well inside the frame's stroke: the tab's middle (y 19 on top, 61 at the bottom)
        // without the title text, which sits in the tab's centre.
        const int row = c.onTop ? 16 : 64;
        auto filled = [&] (int x) { return image.getPixelAt (x, row).getAlpha() == 255; };
        // Without a title no tab is drawn, so neither sample column on the tab row has any fill.
        if (c.tabLeft < 0)
        {
            EXPECT_FALSE (filled (60));
            EXPECT_FALSE (filled (200));
            continue;
        }
        // Each end is sampled 3 px inside it and 6 px outside it, which leaves room for
        // antialiased edges.
        EXPECT_TRUE (filled (c.tabLeft + 3));
        EXPECT_TRUE (filled (c.tabRight - 3));
        EXPECT_FALSE (filled (c.tabRight + 6));
        if (c.tabLeft > 20)
        {
            EXPECT_FALSE (filled (c.tabLeft - 6));
        }
        // The middle of the frame stays empty.
        EXPECT_EQ (image.getPixelAt (60, 40).getAlpha(), 0);
    }
}
