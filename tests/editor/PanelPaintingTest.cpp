#include "editor/EditorFixture.h"
#include "support/RenderedComponent.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

#include <BinaryData.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

// The panel's own layer, below its controls: every element is probed at a place where nothing
// else paints, against the colour the design gives it. The theme colours are set apart from each
// other (and from the fixed greys), so a step that takes the wrong one shows.
namespace PanelPaintingProbes
{
    const juce::Colour background (0xff887766);
    // The background brightened by 0.1: each channel 255 - (255 - c) / 1.1, truncated.
    const juce::Colour backgroundBrightened (0xff928373);
    const juce::Colour text (0xff0010f0);
    const juce::Colour title (0xff20a040);

    // The base gradient: (50, 50) to (420, 656), background - brightened - background.
    juce::Colour gradientAt (int x, int y)
    {
        const auto dx = 370.0f, dy = 606.0f;
        const auto t =
            juce::jlimit (0.0f, 1.0f, (((float) x - 50.0f) * dx + ((float) y - 50.0f) * dy) / (dx * dx + dy * dy));
        return t <= 0.5f ? background.interpolatedWith (backgroundBrightened, t * 2.0f)
                         : backgroundBrightened.interpolatedWith (background, (t - 0.5f) * 2.0f);
    }

    // A translucent colour over an opaque one, rounded as the framework's renderer rounds it: the
    // colour is premultiplied, then added to the pixel below scaled by 256 - alpha.
    juce::Colour over (juce::Colour top, juce::Colour below)
    {
        const int a = top.getAlpha();
        const auto mix = [a] (int t, int b)
        {
            const auto premultiplied = a == 255 ? t : (t * a + 0x7f) >> 8;
            return (juce::uint8) juce::jmin (255, premultiplied + ((b * (256 - a)) >> 8));
        };
        return juce::Colour (mix (top.getRed(), below.getRed()), mix (top.getGreen(), below.getGreen()),
                             mix (top.getBlue(), below.getBlue()), (juce::uint8) 255);
    }

    int difference (juce::Colour a, juce::Colour b)
    {
        return std::max ({std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                          std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha())});
    }

    // Compares a text of the rendered panel with the same text drawn, in the ink colour, with the
    // font and justification given, in the box, over the colours that lie below it. Returns what is
    // wrong, or an empty string.
    juce::String compareText (const juce::Image& panel, const juce::String& s, juce::Rectangle<int> box,
                              const juce::Font& font, juce::Justification justification, juce::Colour ink,
                              const std::function<juce::Colour (int, int)>& below, juce::Rectangle<int> limit)
    {
        const auto area = box.expanded (3).getIntersection (limit);
        juce::Image expected (juce::Image::ARGB, 912, 560, true);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                expected.setPixelAt (x, y, below (x, y));
        {
            juce::Graphics g (expected);
            g.reduceClipRegion (area);
            g.setColour (ink);
            g.setFont (font);
            g.drawText (s, box, justification, true);
        }

        // Only around the ink: the boxes of neighbouring texts overlap.
        juce::Rectangle<int> inked;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (expected.getPixelAt (x, y) != below (x, y))
                    inked = inked.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : inked.getUnion ({x, y, 1, 1});
        if (inked.getWidth() < 2)
            return "the expected text has no ink";

        int largest = 0;
        juce::Point<int> worst;
        const auto compared = inked.expanded (2).getIntersection (area);
        for (int y = compared.getY(); y < compared.getBottom(); ++y)
            for (int x = compared.getX(); x < compared.getRight(); ++x)
                if (const auto d = difference (panel.getPixelAt (x, y), expected.getPixelAt (x, y)); d > largest)
                {
                    largest = d;
                    worst = {x, y};
                }
        if (largest > 3)
            return "differs by " + juce::String (largest) + " at " + worst.toString() + ": " +
                   panel.getPixelAt (worst.x, worst.y).toDisplayString (true) + " instead of " +
                   expected.getPixelAt (worst.x, worst.y).toDisplayString (true);
        return {};
    }
} // namespace PanelPaintingProbes

class PanelPainting : public EditorFixture
{
protected:
    void SetUp() override { openEditor(); }

    // The panel's own layer at the design size, without its children.
    juce::Image layer (bool withTexture = false)
    {
        auto& p = panel();
        const auto texture = p.overlayTexture;
        if (!withTexture)
            p.overlayTexture = {};
        juce::Image image (juce::Image::ARGB, 912, 560, true);
        {
            juce::Graphics g (image);
            p.paint (g);
        }
        p.overlayTexture = texture;
        return image;
    }

    // The soft shadow behind five switches darkens everything within 40 pixels of them; it
    // follows their bounds, so for the probes of the other elements they are moved out of sight.
    std::vector<juce::Component*> shadowedSwitches()
    {
        auto& p = panel();
        return {p.timeSyncButton.get(), p.feedbackLinkButton.get(), p.lfoSyncButton.get(), p.sidechainButton.get(),
                p.modeComboBox.get()};
    }
};

TEST_F (PanelPainting, EveryElementOfThePanelsLayerHasItsColourAndPlace)
{
    using namespace PanelPaintingProbes;
    auto& p = panel();
    p.stopTimer();
    p.updateColours ({background, text, title, juce::Colour (0xff667777), juce::Colour (0xff232323)});

    std::vector<juce::Rectangle<int>> switchBounds;
    for (auto* c : shadowedSwitches())
    {
        switchBounds.push_back (c->getBounds());
        c->setTopLeftPosition (3000, 3000);
    }
    const auto image = layer();

    const auto textAt = [] (juce::uint8 alpha)
    { return [alpha] (int x, int y) { return over (text.withAlpha (alpha), gradientAt (x, y)); }; };
    const auto flat = [] (juce::uint32 argb) { return [argb] (int, int) { return juce::Colour (argb); }; };
    const auto gradient = [] (int x, int y) { return gradientAt (x, y); };

    const struct
    {
        const char* element;
        int x, y;
        std::function<juce::Colour (int, int)> expected;
        int tolerance; // the fixed greys are exact; the gradient's steps round
    } probes[] = {
        {"gradient at its start", 50, 50, gradient, 1},
        {"gradient a quarter along", 230, 148, gradient, 1},
        {"gradient at its brightest, half way", 174, 390, [] (int, int) { return backgroundBrightened; }, 1},
        {"gradient three quarters along", 870, 173, gradient, 1},
        {"header", 400, 18, flat (0xff141010), 0},
        {"header's last row", 400, 35, flat (0xff141010), 0},
        {"below the header", 400, 37, gradient, 1},
        {"footer", 400, 537, flat (0xff141010), 0},
        {"footer's last row", 20, 559, flat (0xff141010), 0},
        {"bottom strip", 300, 500, flat (0xff181818), 0},
        {"bottom strip's first row", 400, 461, flat (0xff181818), 0},
        {"bottom strip's last row", 400, 535, flat (0xff181818), 0},
        {"separator at 460", 400, 460, flat (0xff535353), 0},
        {"separator at 460, left end", 0, 460, flat (0xff535353), 0},
        {"separator at 460, right end", 911, 460, flat (0xff535353), 0},
        {"separator at 536", 400, 536, flat (0xff535353), 0},
        {"above the separator at 460", 400, 459, gradient, 1},
        {"delay link bar, left end", 248, 94, textAt (0xcc), 1},
        {"delay link bar, right end", 399, 94, textAt (0xcc), 1},
        {"delay link bar, top row", 320, 92, textAt (0xcc), 1},
        {"delay link bar, bottom row", 320, 95, textAt (0xcc), 1},
        {"left of the delay link bar", 247, 94, gradient, 1},
        {"right of the delay link bar", 400, 94, gradient, 1},
        {"above the delay link bar", 320, 91, gradient, 1},
        {"below the delay link bar", 320, 96, gradient, 1},
        {"feedback link bar, left end", 248, 388, textAt (0xcc), 1},
        {"feedback link bar, right end", 399, 391, textAt (0xcc), 1},
        {"above the feedback link bar", 320, 387, gradient, 1},
        {"below the feedback link bar", 320, 392, gradient, 1},
        {"right of the feedback link bar", 400, 390, gradient, 1},
        // Fader scale: rows 301 to 419 from x 788, 102 wide.
        {"fader scale, top mark", 830, 301, textAt (0xcc), 1},
        {"fader scale, top mark's second row", 830, 302, textAt (0xcc), 1},
        {"fader scale, above the top mark", 830, 300, gradient, 1},
        {"fader scale, below the top mark", 830, 303, gradient, 1},
        {"fader scale, first minor mark", 830, 320, textAt (0x4c), 1},
        {"fader scale, below the first minor mark", 830, 321, gradient, 1},
        {"fader scale, second minor mark", 830, 340, textAt (0x4c), 1},
        {"fader scale, middle mark", 830, 360, textAt (0x99), 1},
        {"fader scale, middle mark's second row", 830, 361, textAt (0x99), 1},
        {"fader scale, below the middle mark", 830, 362, gradient, 1},
        {"fader scale, third minor mark", 830, 379, textAt (0x4c), 1},
        {"fader scale, fourth minor mark", 830, 399, textAt (0x4c), 1},
        {"fader scale, bottom mark", 830, 419, textAt (0xcc), 1},
        {"fader scale, bottom mark's second row", 830, 420, textAt (0xcc), 1},
        {"fader scale, left end", 788, 301, textAt (0xcc), 1},
        {"fader scale, left of its left end", 787, 301, gradient, 1},
        {"fader scale, right end", 889, 301, textAt (0xcc), 1},
        {"fader scale, right of its right end", 890, 301, gradient, 1},
    };

    for (const auto& probe : probes)
    {
        const auto expected = probe.expected (probe.x, probe.y);
        const auto actual = image.getPixelAt (probe.x, probe.y);
        EXPECT_LE (difference (actual, expected), probe.tolerance)
            << probe.element << " at " << probe.x << ", " << probe.y << ": " << actual.toDisplayString (true)
            << " instead of " << expected.toDisplayString (true);
    }

    // Section frames: a 5-pixel outline in the title colour centred on the frame's edges, and an
    // 18-pixel tab (at most 180 wide) with the title in the background colour.
    const struct
    {
        const char* title;
        int x, y, w, h;
        bool onTop;
    } frames[] = {
        {"DRIVE", 15, 43, 118, 138, false},   {"L       DELAY       R", 148, 43, 354, 138, true},
        {"FILTER", 148, 194, 354, 138, true}, {"L    FEEDBACK    R", 148, 346, 354, 105, true},
        {"MODE", 15, 194, 118, 257, true},    {"MODULATION", 516, 43, 382, 209, true},
        {"LO-FI", 516, 265, 118, 186, true},  {"DUCKING", 648, 265, 118, 186, true},
        {"VOLUME", 780, 265, 118, 186, true},
    };
    const auto tabFont = QelLookAndFeelBase::getFont (20.0f, juce::Font::bold, "Arial Black");
    for (const auto& f : frames)
    {
        SCOPED_TRACE (f.title);
        const struct
        {
            const char* where;
            int x, y;
            bool onFrame;
        } edges[] = {
            {"left edge", f.x, f.y + f.h / 2, true},
            {"right edge", f.x + f.w, f.y + f.h / 2, true},
            {"top edge", f.x + 20, f.y, true},
            {"bottom edge", f.x + 20, f.y + f.h, true},
            {"just inside the left edge", f.x + 4, f.y + f.h / 2, false},
            {"just outside the left edge", f.x - 4, f.y + f.h / 2, false},
        };
        for (const auto& e : edges)
        {
            const auto actual = image.getPixelAt (e.x, e.y);
            if (e.onFrame)
                EXPECT_LE (difference (actual, title), 1) << e.where << ": " << actual.toDisplayString (true);
            else
                EXPECT_GT (difference (actual, title), 40) << e.where << ": " << actual.toDisplayString (true);
        }
        // The outline's outermost columns, 2.5 pixels either side of the edge, are half covered.
        for (const int x : {f.x - 3, f.x + 2})
        {
            const auto y = f.y + f.h / 2;
            const auto half = over (title.withAlpha ((juce::uint8) 0x80), gradientAt (x, y));
            EXPECT_LE (difference (image.getPixelAt (x, y), half), 2)
                << "outline's outer column " << x << ": " << image.getPixelAt (x, y).toDisplayString (true)
                << " instead of " << half.toDisplayString (true);
        }

        const int tabWidth = juce::jmin (f.w, 180);
        const int tabX = f.x + f.w / 2 - tabWidth / 2;
        const int tabY = f.onTop ? f.y : f.y + f.h - 18;
        const int otherSide = f.onTop ? f.y + f.h - 9 : f.y + 9;
        EXPECT_LE (difference (image.getPixelAt (tabX + 3, tabY + 9), title), 1) << "tab's left end";
        EXPECT_LE (difference (image.getPixelAt (tabX + tabWidth - 4, tabY + 9), title), 1) << "tab's right end";
        EXPECT_GT (difference (image.getPixelAt (f.x + f.w / 2, otherSide), title), 40) << "no tab on the other edge";

        const juce::Rectangle<int> tab (tabX, tabY, tabWidth, 18);
        EXPECT_EQ (compareText (
                       image, f.title, tab, tabFont, juce::Justification::centred, background,
                       [] (int, int) { return title; }, tab),
                   juce::String());
    }

    // Titles under the smaller controls: twice the control's width, centred under it, 30 high.
    const auto titleFont = QelLookAndFeelBase::getFont (16.0f, juce::Font::bold, "Arial Black");
    const struct
    {
        const char* title;
        juce::Rectangle<int> box;
    } titles[] = {
        {"LOW CUT", {116, 302, 176, 30}}, {"CUTOFF", {236, 302, 176, 30}}, {"RESONANCE", {356, 302, 176, 30}},
        {"RATE", {571, 100, 80, 30}},     {"PHASE", {666, 100, 80, 30}},   {"WIDTH", {761, 100, 80, 30}},
        {"DELAY", {492, 220, 176, 30}},   {"FILTER", {746, 220, 176, 30}}, {"BITS", {535, 332, 80, 30}},
        {"SR", {535, 414, 80, 30}},       {"WET", {795, 421, 140, 30}},    {"DRY", {745, 421, 140, 30}},
    };
    for (const auto& t : titles)
    {
        SCOPED_TRACE (t.title);
        const auto limit = t.box.getIntersection ({0, 0, 912, 560});
        EXPECT_EQ (compareText (image, t.title, t.box, titleFont, juce::Justification::centred, text, gradient, limit),
                   juce::String());
    }

    // OFFSET beside the small knob, and the "0" on both sides of the fader scale's middle mark.
    const struct
    {
        const char* what;
        const char* s;
        juce::Rectangle<int> box;
        juce::Font font;
        juce::Justification justification;
        juce::Colour ink;
    } captions[] = {
        {"OFFSET",
         "OFFSET",
         {343, 109, 192, 32},
         QelLookAndFeelBase::getFont (10.0f, juce::Font::bold, "Arial Black"),
         juce::Justification::centredLeft,
         text},
        {"scale, left 0",
         "0",
         {788, 348, 16, 12},
         QelLookAndFeelBase::getFont (8.0f, juce::Font::bold, "arial"),
         juce::Justification::centredLeft,
         text.withAlpha ((juce::uint8) 0xcc)},
        {"scale, right 0",
         "0",
         {874, 348, 16, 12},
         QelLookAndFeelBase::getFont (8.0f, juce::Font::bold, "arial"),
         juce::Justification::centredRight,
         text.withAlpha ((juce::uint8) 0xcc)},
    };
    for (const auto& c : captions)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (compareText (image, c.s, c.box, c.font, c.justification, c.ink, gradient, c.box.expanded (3)),
                   juce::String());
    }

    // The soft shadow (0x44000000, blurred over 40 pixels): less than half its strength but more
    // than a trace just outside each of the five switches, still a trace 25 pixels out, nothing 45
    // pixels away; none beside TAP.
    for (size_t i = 0; i < switchBounds.size(); ++i)
        shadowedSwitches()[i]->setBounds (switchBounds[i]);
    const auto shadowed = layer();
    for (const auto& b : switchBounds)
    {
        SCOPED_TRACE (b.toString());
        const auto near = juce::Point<int> (b.getRight() + 2, b.getCentreY());
        const auto far = juce::Point<int> (b.getRight() + 45, b.getCentreY());
        const auto darkening = [&] (juce::Point<int> at) {
            return 1.0f -
                   shadowed.getPixelAt (at.x, at.y).getBrightness() / image.getPixelAt (at.x, at.y).getBrightness();
        };
        EXPECT_GT (darkening (near), 0.04f);
        EXPECT_LT (darkening (near), 0.5f * 0x44 / 255.0f);
        EXPECT_GT (darkening (near.translated (23, 0)), 0.005f);
        EXPECT_LE (difference (shadowed.getPixelAt (far.x, far.y), image.getPixelAt (far.x, far.y)), 1);
    }
    EXPECT_EQ (shadowed.getPixelAt (143, 500), juce::Colour (0xff181818)) << "no shadow beside TAP";

    // The texture, tiled from (0, 0) at opacity 0.25 over everything.
    const auto texture = juce::ImageFileFormat::loadFrom (BinaryData::background_overlay_01_png,
                                                          (size_t) BinaryData::background_overlay_01_pngSize);
    ASSERT_TRUE (texture.isValid());
    const auto textured = layer (true);
    int largestChange = 0;
    for (const auto& point : {juce::Point<int> (400, 18), juce::Point<int> (300, 500), juce::Point<int> (50, 50),
                              juce::Point<int> (911, 559), juce::Point<int> (700, 300)})
    {
        const auto t = texture.getPixelAt (point.x % texture.getWidth(), point.y % texture.getHeight());
        const auto expected = over (t.withMultipliedAlpha (0.25f), shadowed.getPixelAt (point.x, point.y));
        const auto actual = textured.getPixelAt (point.x, point.y);
        EXPECT_LE (difference (actual, expected), 2) << point.toString() << ": " << actual.toDisplayString (true);
        largestChange = juce::jmax (largestChange, difference (actual, shadowed.getPixelAt (point.x, point.y)));
    }
    EXPECT_GT (largestChange, 3) << "the texture shows";

    // Without a background colour the gradient is transparent and the base fill shows.
    p.updateColours ({juce::Colour (0x00000000), text, title});
    for (auto* c : shadowedSwitches())
        c->setTopLeftPosition (3000, 3000);
    const auto base = layer();
    for (const auto& point : {juce::Point<int> (174, 390), juce::Point<int> (50, 50), juce::Point<int> (870, 173)})
        EXPECT_EQ (base.getPixelAt (point.x, point.y), juce::Colour (0xff121212)) << point.toString();
}

// Which minimum and maximum texts each knob carries, and where they show: below the body, left
// and right, in 24 x 10 boxes; a knob 40 pixels wide or narrower has no room for them.
TEST_F (PanelPainting, KnobsCarryTheirMinimumAndMaximumTexts)
{
    auto& p = panel();
    p.stopTimer();
    const struct
    {
        const char* name;
        QelKnob* knob;
        const char *minText, *maxText;
    } knobs[] = {
        {"drive", p.driveKnob.get(), "MIN", "MAX"},
        {"timeL", p.timeLKnob.get(), "0", "2s"},
        {"timeR", p.timeRKnob.get(), "0", "2s"},
        {"timeOffset", p.timeOffsetKnob.get(), "", ""},
        {"lowCut", p.lowCutKnob.get(), "0Hz", "20kHz"},
        {"cutoff", p.cutoffKnob.get(), "0Hz", "20kHz"},
        {"resonance", p.resonanceKnob.get(), "0", "1"},
        {"feedbackL", p.feedbackLKnob.get(), "0", "2"},
        {"feedbackR", p.feedbackRKnob.get(), "0", "2"},
        {"lfoRate", p.lfoRateKnob.get(), "", ""},
        {"lfoPhase", p.lfoPhaseKnob.get(), "0", "1"},
        {"lfoWidth", p.lfoWidthKnob.get(), "", ""},
        {"delayDepth", p.delayDepthKnob.get(), "0", "MAX"},
        {"filterDepth", p.filterDepthKnob.get(), "0", "MAX"},
        {"bits", p.bitsKnob.get(), "4", "24"},
        {"sampleRate", p.sampleRateKnob.get(), "100", "OFF"},
        {"ducking", p.duckingKnob.get(), "OFF", "MAX"},
    };
    // Text boxes at the two knob sizes that have room for them.
    const std::map<int, std::pair<juce::Rectangle<int>, juce::Rectangle<int>>> boxes{
        {88, {{6, 69, 24, 10}, {61, 69, 24, 10}}},
        {112, {{11, 88, 24, 10}, {81, 88, 24, 10}}},
    };

    const auto render = [] (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    };
    // A knob like the panel's, with the given texts, at the same size, value and look.
    const auto renderLike = [&render, &p] (QelKnob& knob, const char* minText, const char* maxText)
    {
        QelKnob other (minText, maxText);
        other.setBounds (knob.getBounds());
        other.setValue (knob.getValue(), juce::dontSendNotification);
        p.addChildComponent (other);
        const auto image = render (other);
        p.removeChildComponent (&other);
        return image;
    };
    const auto differingArea = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> within)
    {
        juce::Rectangle<int> area;
        for (int y = within.getY(); y < within.getBottom(); ++y)
            for (int x = within.getX(); x < within.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({x, y, 1, 1});
        return area;
    };

    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.name);
        auto& knob = *k.knob;
        const auto bounds = knob.getBounds();

        // At its own size: the texts show in their boxes, or not at all.
        const auto shown = render (knob);
        const auto blank = renderLike (knob, "", "");
        const auto whole = shown.getBounds();
        if (bounds.getWidth() <= 40 || juce::String (k.minText).isEmpty())
        {
            EXPECT_TRUE (differingArea (shown, blank, whole).isEmpty());
        }
        else
        {
            ASSERT_EQ (boxes.count (bounds.getWidth()), 1u);
            const auto [minBox, maxBox] = boxes.at (bounds.getWidth());
            const auto left = whole.withRight (bounds.getWidth() / 2), right = whole.withLeft (bounds.getWidth() / 2);
            const auto minInk = differingArea (shown, blank, left), maxInk = differingArea (shown, blank, right);
            EXPECT_FALSE (minInk.isEmpty());
            EXPECT_FALSE (maxInk.isEmpty());
            EXPECT_TRUE (minBox.expanded (1).contains (minInk)) << minInk.toString();
            EXPECT_TRUE (maxBox.expanded (1).contains (maxInk)) << maxInk.toString();
        }

        // Widened to 88 pixels, every knob shows the texts it was given.
        knob.setSize (88, 88);
        const auto wide = render (knob);
        EXPECT_TRUE (differingArea (wide, renderLike (knob, k.minText, k.maxText), wide.getBounds()).isEmpty());
        knob.setBounds (bounds);
    }
}
