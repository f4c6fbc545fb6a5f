#include "ui/StackShadow.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    using Grid = std::vector<std::vector<int>>;

    juce::Image makeSingleChannel (const Grid& values)
    {
        juce::Image image (juce::Image::SingleChannel, (int) values[0].size(), (int) values.size(), true);
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                *data.getPixelPointer (x, y) = (juce::uint8) values[(size_t) y][(size_t) x];
        return image;
    }

    Grid readSingleChannel (const juce::Image& image)
    {
        juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        Grid values ((size_t) data.height, std::vector<int> ((size_t) data.width));
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                values[(size_t) y][(size_t) x] = *data.getPixelPointer (x, y);
        return values;
    }

    // Straightforward triangle-kernel blur with clamped edges and the same table division: what
    // the running sums of Stack Blur must reproduce exactly.
    Grid referenceBlur (Grid values, unsigned int radius)
    {
        const auto r = (int) juce::jlimit (2u, 254u, radius);
        const auto mul = (std::uint64_t) stackblur_mul[r];
        const auto shr = stackblur_shr[r];
        const int h = (int) values.size(), w = (int) values[0].size();

        auto pass = [&] (int length, auto&& get, auto&& set)
        {
            std::vector<int> line ((size_t) length);
            for (int i = 0; i < length; ++i)
                line[(size_t) i] = get (i);
            for (int i = 0; i < length; ++i)
            {
                std::uint64_t sum = 0;
                for (int k = -r; k <= r; ++k)
                    sum += (std::uint64_t) (r + 1 - std::abs (k))
                           * (std::uint64_t) line[(size_t) juce::jlimit (0, length - 1, i + k)];
                set (i, (int) ((sum * mul) >> shr));
            }
        };

        for (int y = 0; y < h; ++y)
            pass (
                w, [&] (int x) { return values[(size_t) y][(size_t) x]; },
                [&] (int x, int v) { values[(size_t) y][(size_t) x] = v; });
        for (int x = 0; x < w; ++x)
            pass (
                h, [&] (int y) { return values[(size_t) y][(size_t) x]; },
                [&] (int y, int v) { values[(size_t) y][(size_t) x] = v; });
        return values;
    }

    // A dark canvas, so shadows show up in its alpha.
    struct Canvas
    {
        explicit Canvas (int w = 100, int h = 100) : image (juce::Image::ARGB, w, h, true) {}

        int alphaAt (int x, int y) const { return image.getPixelAt (x, y).getAlpha(); }

        int coveredPixels() const
        {
            int count = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    count += alphaAt (x, y) > 0 ? 1 : 0;
            return count;
        }

        juce::Image image;
    };

    // Turns a floating-point division by zero into SIGFPE for its lifetime (glibc), so a division
    // that would otherwise quietly feed infinities into the rasteriser fails the test.
    struct TrapDivisionByZero
    {
        TrapDivisionByZero()
        {
            std::feclearexcept (FE_ALL_EXCEPT);
            feenableexcept (FE_DIVBYZERO);
        }
        ~TrapDivisionByZero()
        {
            fedisableexcept (FE_DIVBYZERO);
            std::feclearexcept (FE_ALL_EXCEPT);
        }
    };

    juce::Path rectanglePath (float x, float y, float w, float h)
    {
        juce::Path p;
        p.addRectangle (x, y, w, h);
        return p;
    }
} // namespace

TEST (StackBlurTables, DivideByTheSquaredStackSizeWithTheLargestNineBitMultiplier)
{
    for (int r = 0; r < 255; ++r)
    {
        SCOPED_TRACE (r);
        const double weightSum = (double) (r + 1) * (r + 1);
        const auto mul = stackblur_mul[r];
        const auto shr = stackblur_shr[r];
        EXPECT_EQ (mul, (int) std::ceil (std::ldexp (1.0, shr) / weightSum));
        EXPECT_LE (mul, 512);
        EXPECT_GT (std::ceil (std::ldexp (1.0, shr + 1) / weightSum), 512.0);
    }
}

TEST (StackBlur, SpreadsASinglePixelIntoTheHandComputedTriangle)
{
    // Radius 2: weights 1 2 3 2 1 over 9, applied across then down, truncating after each pass:
    // 255 -> 28 56 85 56 28 across, then each column the same way.
    const Grid expected = { { 3, 6, 9, 6, 3 },
                            { 6, 12, 18, 12, 6 },
                            { 9, 18, 28, 18, 9 },
                            { 6, 12, 18, 12, 6 },
                            { 3, 6, 9, 6, 3 } };

    for (unsigned int radius : { 0u, 1u, 2u })
    {
        SCOPED_TRACE (radius);
        auto image = makeSingleChannel ({ { 0, 0, 0, 0, 0 },
                                          { 0, 0, 0, 0, 0 },
                                          { 0, 0, 255, 0, 0 },
                                          { 0, 0, 0, 0, 0 },
                                          { 0, 0, 0, 0, 0 } });
        applyStackBlur (image, radius);
        EXPECT_EQ (readSingleChannel (image), expected);
    }
}

TEST (StackBlur, ExtendsEdgesByRepeatingTheEndPixels)
{
    // One row: across, the 255 at the right edge counts three more times past the end; down, a
    // single row is its own edge and stays as it is.
    auto image = makeSingleChannel ({ { 0, 0, 0, 0, 255 } });
    applyStackBlur (image, 2);
    // x = 2: 1 * 255 / 9 -> 28; x = 3: (2 + 1) * 255 -> 85; x = 4: (3 + 2 + 1) * 255 -> 170.
    EXPECT_EQ (readSingleChannel (image), (Grid { { 0, 0, 28, 85, 170 } }));

    auto flat = makeSingleChannel (Grid (7, std::vector<int> (9, 200)));
    applyStackBlur (flat, 3);
    EXPECT_EQ (readSingleChannel (flat), Grid (7, std::vector<int> (9, 200)));
}

TEST (StackBlur, MatchesADirectTriangleKernelForAnyRadius)
{
    std::mt19937 random (7);
    std::uniform_int_distribution<int> byte (0, 255);
    Grid values (23, std::vector<int> (37)); // odd width: rows are padded in memory
    for (auto& row : values)
        for (auto& v : row)
            v = byte (random);

    for (unsigned int radius : { 2u, 3u, 5u, 20u, 254u, 255u, 100000u })
    {
        SCOPED_TRACE (radius);
        auto image = makeSingleChannel (values);
        applyStackBlur (image, radius);
        EXPECT_EQ (readSingleChannel (image), referenceBlur (values, radius));
    }
}

TEST (StackShadowImage, TurnsTheImageIntoABlurredSingleChannelImage)
{
    juce::Image image (juce::Image::ARGB, 9, 9, true);
    image.setPixelAt (4, 4, juce::Colours::white);

    StackShadow shadow;
    shadow.radius = 2;
    shadow.drawForImage (image);

    ASSERT_EQ (image.getFormat(), juce::Image::SingleChannel);
    const auto blurred = readSingleChannel (image);
    EXPECT_EQ (blurred[4][4], 28);
    EXPECT_EQ (blurred[2][4], 9);
    EXPECT_EQ (blurred[0][0], 0);

    juce::Image invalid;
    shadow.drawForImage (invalid);
    EXPECT_FALSE (invalid.isValid());
}

TEST (StackShadowOuter, WithoutSpreadIsThePathOffsetAndBlurred)
{
    Canvas canvas;
    {
        juce::Graphics g (canvas.image);
        StackShadow (juce::Colours::black, { 6, 4 }, 3, 0).drawOuterShadowForPath (g, rectanglePath (20, 20, 40, 30));
    }
    // Solid well inside the moved rectangle (26..66, 24..54), soft at its edges, nothing beyond
    // the blur's reach.
    EXPECT_EQ (canvas.alphaAt (46, 39), 255);
    EXPECT_EQ (canvas.alphaAt (30, 28), 255);
    EXPECT_GT (canvas.alphaAt (25, 39), 0);
    EXPECT_LT (canvas.alphaAt (25, 39), 255);
    EXPECT_EQ (canvas.alphaAt (21, 39), 0);
    EXPECT_EQ (canvas.alphaAt (71, 39), 0);
    EXPECT_EQ (canvas.alphaAt (46, 59), 0);
    // Symmetric about the moved rectangle's centre.
    EXPECT_EQ (canvas.alphaAt (25, 39), canvas.alphaAt (66, 39));
    EXPECT_EQ (canvas.alphaAt (46, 23), canvas.alphaAt (46, 54));
    EXPECT_EQ (canvas.image.getPixelAt (46, 39).getRed(), 0);
}

TEST (StackShadowOuter, SpreadScalesAboutTheAreaCornerPlusHalfItsSize)
{
    // Rectangle 10..30, radius 2: area 7..33, so the pivot sits at 7 + 13 = 20 in mask coordinates,
    // where the shape spans 3..23. Scaled by 1 + 4/20 it covers 6.6..30.6 on the canvas rather
    // than 8..32: the spread shadow grows, and leans towards the canvas origin.
    Canvas plain, spread;
    {
        juce::Graphics g (plain.image);
        StackShadow (juce::Colours::black, {}, 2, 0).drawOuterShadowForPath (g, rectanglePath (10, 10, 20, 20));
    }
    {
        juce::Graphics g (spread.image);
        StackShadow (juce::Colours::black, {}, 2, 4).drawOuterShadowForPath (g, rectanglePath (10, 10, 20, 20));
    }
    EXPECT_GT (spread.coveredPixels(), plain.coveredPixels());
    EXPECT_EQ (spread.alphaAt (9, 20), 255);
    EXPECT_LT (spread.alphaAt (30, 20), 255);
    EXPECT_EQ (spread.alphaAt (20, 9), 255);
    EXPECT_LT (spread.alphaAt (20, 30), 255);
}

TEST (StackShadowInner, DarkensOnlyTheInsideAlongTheOutline)
{
    Canvas canvas;
    const auto path = rectanglePath (20, 20, 60, 60);
    {
        juce::Graphics g (canvas.image);
        StackShadow (juce::Colours::black, {}, 4, 3).drawInnerShadowForPath (g, path);
    }
    EXPECT_GT (canvas.alphaAt (21, 50), 128); // just inside the edge
    EXPECT_EQ (canvas.alphaAt (50, 50), 0);   // the middle stays clear
    EXPECT_EQ (canvas.alphaAt (18, 50), 0);   // clipped to the path: nothing outside
    EXPECT_EQ (canvas.alphaAt (50, 18), 0);
}

TEST (StackShadowStroke, BlursTheOffsetStrokeOfThePath)
{
    Canvas canvas;
    juce::Path line;
    line.startNewSubPath (20, 50);
    line.lineTo (80, 50);
    {
        juce::Graphics g (canvas.image);
        StackShadow (juce::Colours::black, { 0, 10 }, 3, 100).drawForPath (g, line, 4.0f);
    }
    EXPECT_GT (canvas.alphaAt (50, 60), 150);
    EXPECT_EQ (canvas.alphaAt (50, 50), 0);
    EXPECT_EQ (canvas.alphaAt (50, 70), 0);
}

TEST (StackShadowArea, DrawsNothingWhenTheVisibleAreaIsTwoPixelsOrLess)
{
    // Rectangle 10..20, radius field 0: the area reaches one pixel around it, 9..21.
    const auto path = rectanglePath (10, 10, 10, 10);
    struct Case
    {
        int clipLeft;
        bool drawn;
    };
    for (const auto& c : { Case { 19, true }, Case { 20, false }, Case { 40, false } })
    {
        SCOPED_TRACE (c.clipLeft);
        Canvas canvas (50, 50);
        {
            juce::Graphics g (canvas.image);
            g.reduceClipRegion (c.clipLeft, 0, 50 - c.clipLeft, 50);
            StackShadow (juce::Colours::black, {}, 0, 0).drawOuterShadowForPath (g, path);
        }
        EXPECT_EQ (canvas.coveredPixels() > 0, c.drawn);
    }
}

TEST (StackShadowArea, ShapeJustOutsideTheClipStillBlursIntoIt)
{
    Canvas canvas (100, 40);
    {
        juce::Graphics g (canvas.image);
        g.reduceClipRegion (50, 0, 50, 40);
        // Ends 5 pixels left of the clip; radius 20 reaches 21 pixels beyond the shape.
        StackShadow (juce::Colours::black, {}, 20, 0).drawOuterShadowForPath (g, rectanglePath (0, 0, 45, 40));
    }
    EXPECT_GT (canvas.alphaAt (50, 20), 0);
    EXPECT_EQ (canvas.alphaAt (49, 20), 0);
}

TEST (StackShadowArea, FlatPathsNeverDivideByTheirZeroExtent)
{
    juce::Path horizontal, vertical, point;
    horizontal.startNewSubPath (10, 30);
    horizontal.lineTo (60, 30);
    vertical.startNewSubPath (30, 10);
    vertical.lineTo (30, 60);
    point.startNewSubPath (30, 30);
    point.lineTo (30, 30);

    const TrapDivisionByZero trap;
    for (const auto* path : { &horizontal, &vertical, &point })
    {
        const StackShadow shadow (juce::Colours::black, { 2, 2 }, 4, 5);

        // No interior: nothing to fill, nothing inside to shade.
        Canvas outer, inner, stroke;
        {
            juce::Graphics g (outer.image);
            shadow.drawOuterShadowForPath (g, *path);
        }
        {
            juce::Graphics g (inner.image);
            shadow.drawInnerShadowForPath (g, *path);
        }
        EXPECT_EQ (outer.coveredPixels(), 0);
        EXPECT_EQ (inner.coveredPixels(), 0);

        // Stroked, a line still casts its blurred shadow.
        {
            juce::Graphics g (stroke.image);
            shadow.drawForPath (g, *path, 3.0f);
        }
        if (path != &point)
        {
            EXPECT_GT (stroke.alphaAt (32, 32), 100);
        }
    }
}
