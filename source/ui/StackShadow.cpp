#include "StackShadow.h"

#include <array>

// The published Stack Blur tables (Mario Klingemann): mul[r] / 2^shr[r] approximates
// 1 / (r + 1)^2 from above, with mul[r] as large as fits in 9 bits.
// clang-format off
const std::uint16_t stackblur_mul[255] = {
    512, 512, 456, 512, 328, 456, 335, 512, 405, 328, 271, 456, 388, 335, 292, 512,
    454, 405, 364, 328, 298, 271, 496, 456, 420, 388, 360, 335, 312, 292, 273, 512,
    482, 454, 428, 405, 383, 364, 345, 328, 312, 298, 284, 271, 259, 496, 475, 456,
    437, 420, 404, 388, 374, 360, 347, 335, 323, 312, 302, 292, 282, 273, 265, 512,
    497, 482, 468, 454, 441, 428, 417, 405, 394, 383, 373, 364, 354, 345, 337, 328,
    320, 312, 305, 298, 291, 284, 278, 271, 265, 259, 507, 496, 485, 475, 465, 456,
    446, 437, 428, 420, 412, 404, 396, 388, 381, 374, 367, 360, 354, 347, 341, 335,
    329, 323, 318, 312, 307, 302, 297, 292, 287, 282, 278, 273, 269, 265, 261, 512,
    505, 497, 489, 482, 475, 468, 461, 454, 447, 441, 435, 428, 422, 417, 411, 405,
    399, 394, 389, 383, 378, 373, 368, 364, 359, 354, 350, 345, 341, 337, 332, 328,
    324, 320, 316, 312, 309, 305, 301, 298, 294, 291, 287, 284, 281, 278, 274, 271,
    268, 265, 262, 259, 257, 507, 501, 496, 491, 485, 480, 475, 470, 465, 460, 456,
    451, 446, 442, 437, 433, 428, 424, 420, 416, 412, 408, 404, 400, 396, 392, 388,
    385, 381, 377, 374, 370, 367, 363, 360, 357, 354, 350, 347, 344, 341, 338, 335,
    332, 329, 326, 323, 320, 318, 315, 312, 310, 307, 304, 302, 299, 297, 294, 292,
    289, 287, 285, 282, 280, 278, 275, 273, 271, 269, 267, 265, 263, 261, 259
};

const std::uint8_t stackblur_shr[255] = {
     9, 11, 12, 13, 13, 14, 14, 15, 15, 15, 15, 16, 16, 16, 16, 17,
    17, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 18, 18, 18, 19,
    19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 20, 20, 20,
    20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 21,
    21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21,
    21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22,
    22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22,
    22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 23,
    23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
    23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
    23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23,
    23, 23, 23, 23, 23, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24,
    24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24
};
// clang-format on

namespace
{
    constexpr unsigned int minimumBlurRadius = 2;
    constexpr unsigned int maximumBlurRadius = 254;

    // One Stack Blur pass along a line of `length` pixels, `step` bytes apart. The stack holds the
    // 2r + 1 pixels of the window; sum is the triangle-weighted window sum, sumIn and sumOut the
    // sums of the halves that are about to gain and lose weight.
    void blurLine (std::uint8_t* line, int length, int step, unsigned int r, std::uint8_t* stack)
    {
        const auto last = (unsigned int) (length - 1);
        const auto div = 2 * r + 1;
        const auto mul = (std::uint64_t) stackblur_mul[r];
        const auto shr = (unsigned int) stackblur_shr[r];

        std::uint64_t sum = 0, sumIn = 0, sumOut = 0;

        // Left half and centre: the first pixel repeated.
        const std::uint8_t first = line[0];
        for (unsigned int i = 0; i <= r; ++i)
        {
            stack[i] = first;
            sum += (std::uint64_t) first * (i + 1);
            sumOut += first;
        }

        // Right half: the following pixels, the last one repeated past the end.
        const std::uint8_t* src = line;
        for (unsigned int i = 1; i <= r; ++i)
        {
            if (i <= last)
                src += step;

            stack[i + r] = *src;
            sum += (std::uint64_t) *src * (r + 1 - i);
            sumIn += *src;
        }

        unsigned int sp = r;
        unsigned int xp = juce::jmin (r, last);
        src = line + (std::ptrdiff_t) xp * step;
        std::uint8_t* dst = line;

        for (int x = 0; x < length; ++x)
        {
            *dst = (std::uint8_t) ((sum * mul) >> shr);
            dst += step;

            sum -= sumOut;

            auto stackStart = sp + div - r;
            if (stackStart >= div)
                stackStart -= div;

            sumOut -= stack[stackStart];

            if (xp < last)
            {
                src += step;
                ++xp;
            }

            stack[stackStart] = *src;
            sumIn += *src;
            sum += sumIn;

            if (++sp >= div)
                sp = 0;

            sumOut += stack[sp];
            sumIn -= stack[sp];
        }
    }

    struct ShadowArea
    {
        juce::Rectangle<int> area;
        float scaleX = 1.0f, scaleY = 1.0f;
        bool visible = false;
    };

    // The mask area: the path's integer bounds moved by the offset and grown by the blur margin,
    // limited to the visible region plus that margin. `spreadSign` is +1 for a shape that grows by
    // the spread, -1 for one that shrinks, 0 for none.
    ShadowArea getShadowArea (const juce::Graphics& g, const juce::Path& path, const StackShadow& shadow,
                              int spreadSign)
    {
        const auto bounds = path.getBounds();
        const auto x0 = (int) std::floor (bounds.getX());
        const auto y0 = (int) std::floor (bounds.getY());
        const auto iw = (int) std::ceil (bounds.getRight()) - x0;
        const auto ih = (int) std::ceil (bounds.getBottom()) - y0;
        const auto margin = (int) shadow.radius + 1;

        ShadowArea result;
        result.area = juce::Rectangle<int> (x0, y0, iw, ih)
                          .translated (shadow.offset.x, shadow.offset.y)
                          .expanded (margin)
                          .getIntersection (g.getClipBounds().expanded (margin));
        result.visible = result.area.getWidth() > 2 && result.area.getHeight() > 2;

        // A flat path (a horizontal or vertical line) has no extent to scale by the spread along
        // that axis: it keeps scale 1 there instead of dividing by zero.
        const auto spreadAmount = (float) (spreadSign * shadow.spread);
        if (iw != 0)
            result.scaleX = 1.0f + spreadAmount / (float) iw;
        if (ih != 0)
            result.scaleY = 1.0f + spreadAmount / (float) ih;

        return result;
    }

    // Moves the path into the mask and scales it about the area's corner plus half its size. That
    // pivot is deliberately taken as is in mask coordinates (not the mask's centre), which shifts
    // spread shadows of shapes away from the origin; their look depends on it.
    juce::AffineTransform getMaskTransform (const ShadowArea& s, juce::Point<int> offset)
    {
        const auto& a = s.area;
        return juce::AffineTransform::translation ((float) (offset.x - a.getX()), (float) (offset.y - a.getY()))
            .scaled (s.scaleX, s.scaleY, (float) (a.getX() + a.getWidth() / 2), (float) (a.getY() + a.getHeight() / 2));
    }

    juce::Image createMask (const juce::Rectangle<int>& area)
    {
        return juce::Image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
    }
} // namespace

void applyStackBlur (juce::Image& image, unsigned int radius)
{
    if (!image.isValid())
        return;

    const auto r = juce::jlimit (minimumBlurRadius, maximumBlurRadius, radius);
    std::array<std::uint8_t, 2 * maximumBlurRadius + 1> stack{};

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const auto width = data.width, height = data.height;

    for (int y = 0; y < height; ++y)
        blurLine (data.getLinePointer (y), width, data.pixelStride, r, stack.data());

    for (int x = 0; x < width; ++x)
        blurLine (data.data + (std::ptrdiff_t) x * data.pixelStride, height, data.lineStride, r, stack.data());
}

void StackShadow::drawOuterShadowForPath (juce::Graphics& g, const juce::Path& path) const
{
    const auto s = getShadowArea (g, path, *this, +1);
    if (!s.visible)
        return;

    auto mask = createMask (s.area);
    {
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        mg.fillPath (path, getMaskTransform (s, offset));
    }
    applyStackBlur (mask, radius);

    g.setColour (colour);
    g.drawImageAt (mask, s.area.getX(), s.area.getY(), true);
}

void StackShadow::drawInnerShadowForPath (juce::Graphics& g, const juce::Path& path) const
{
    const auto s = getShadowArea (g, path, *this, -1);
    if (!s.visible)
        return;

    auto mask = createMask (s.area);
    {
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        mg.strokePath (
            path,
            juce::PathStrokeType ((float) (2 * spread + 1), juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
            getMaskTransform (s, offset));
    }
    applyStackBlur (mask, radius);

    g.saveState();
    g.reduceClipRegion (path);
    g.setColour (colour);
    g.drawImageAt (mask, s.area.getX(), s.area.getY(), true);
    g.restoreState();
}

void StackShadow::drawForPath (juce::Graphics& g, const juce::Path& path, float thickness) const
{
    const auto s = getShadowArea (g, path, *this, 0);
    if (!s.visible)
        return;

    auto mask = createMask (s.area);
    {
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        mg.strokePath (path,
                       juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                       juce::AffineTransform::translation ((float) (offset.x - s.area.getX()),
                                                           (float) (offset.y - s.area.getY())));
    }
    applyStackBlur (mask, radius);

    g.setColour (colour);
    g.drawImageAt (mask, s.area.getX(), s.area.getY(), true);
}

void StackShadow::drawForImage (juce::Image& image) const
{
    if (!image.isValid())
        return;

    image = image.convertedToFormat (juce::Image::SingleChannel);
    applyStackBlur (image, radius);
}
