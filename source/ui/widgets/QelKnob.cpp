/*
 * Paints the rotary knob and limits its hit area. All sizes scale with the width: the body radius
 * r is 0.35 of it, and the centre sits at height / 2.2. paint draws, in order: the scale ticks,
 * the end labels when wide enough, the shadowed body, a ten-notch cap turned to the value's angle
 * with its inner disc, the pointer and a texture overlay clipped to the body.
 */
#include "ui/widgets/QelKnob.h"

#include "ui/StackShadow.h"
#include "ui/lookandfeel/OverlayTexture.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

#include <cmath>

namespace
{
    // The point at angle a (0 up, clockwise) and distance rho from the centre. The vertical part
    // is taken from the horizontal one, so ticks and pointer land on the same pixels as the cap.
    juce::Point<float> pointAt (float cx, float cy, float a, float rho)
    {
        const auto dx = rho * std::sin (a);
        // jmax keeps the square root's argument from going negative through rounding.
        auto dy = std::sqrt (juce::jmax (0.0f, rho * rho - dx * dx));
        // Beyond about a quarter turn either way, the point lies below the centre. For a = -2.355,
        // dx ≈ -0.707 rho and dy turns negative, giving a point at the lower left.
        if (!(a > -1.57f && a < 1.57f))
            dy = -dy;
        return {cx + dx, cy - dy};
    }
} // namespace

QelKnob::QelKnob (juce::String minimumText, juce::String maximumText)
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Steps of 1e-7 make the value effectively continuous; 200 pixels of vertical drag cover the
    // full range.
    setRange (0.0, 1.0, 1e-7);
    setMouseDragSensitivity (200);
    setWantsKeyboardFocus (false);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    minText = std::move (minimumText);
    maxText = std::move (maximumText);
    overlay = loadOverlayTexture();
}

QelKnob::~QelKnob() = default;

// The disc out to the ends of the scale; the box's corners lie over neighbours (OFFSET's box
// reaches into the plate of SYNC below it).
bool QelKnob::hitTest (int x, int y)
{
    // On a width of 96: centre x is 48, r is 33.6 and the scale radius is 40.32. A point counts
    // when it lies within that distance of the centre.
    const auto w = (float) getWidth();
    const auto cx = w * 0.5f;
    const auto cy = (float) getHeight() / 2.2f;
    const auto scaleRadius = 1.2f * 0.35f * w;
    return juce::square ((float) x - cx) + juce::square ((float) y - cy) <= juce::square (scaleRadius);
}

void QelKnob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto cx = w * 0.5f;
    const auto cy = h / 2.2f;
    const auto r = 0.35f * w;
    const auto k = w / 96.0f;
    const auto theta = angleForValue ((float) getValue());

    // Scale: the inner part of each tick lies under the body.
    const auto scaleColour = findColour (QelColourId::text).withAlpha ((juce::uint8) 0xcc);
    g.setColour (scaleColour);
    const auto R = 1.2f * r;
    for (int i = 0; i <= 12; ++i)
    {
        // Thirteen ticks spread over 4.71 radians, from -2.355 to +2.355. Tick i = 6 points
        // straight up, and ticks 0, 6 and 12 are 2 pixels wide.
        const auto a = (float) i / 12.0f * 4.71f - 2.355f;
        g.drawLine ({pointAt (cx, cy, a, 0.3f * R), pointAt (cx, cy, a, R)}, i % 6 == 0 ? 2.0f : 1.0f);
    }

    if (getWidth() >= minimumWidthForTexts)
    {
        g.setFont (QelLookAndFeelBase::getFont (8.0f, juce::Font::bold, QelLookAndFeelBase::QelDefaultFontName));
        const auto top = (int) (h / 3.0f + cy);
        // On a width of 96, k is 1 and the two 24-pixel boxes start at x 8 and x 68.
        g.drawText (minText, (int) (cx - 30.0f * k - 10.0f), top, 24, 10, juce::Justification::centred, true);
        g.drawText (maxText, (int) (cx + 30.0f * k - 10.0f), top, 24, 10, juce::Justification::centred, true);
    }

    juce::Path body;
    body.addEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    const auto shadowOffset = (int) std::nearbyint (4.0f * k); // halves to the even neighbour
    StackShadow (juce::Colour (0x88000000), {shadowOffset, shadowOffset}, (unsigned int) (12.0f * k), 0)
        .drawOuterShadowForPath (g, body);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1e1e1f), cx + r, cy + r, juce::Colour (0xff424141),
                                             cx - r, cy - r, true));
    g.fillPath (body);

    // Cap: ten sectors, each the cap circle with a notch circle cut out of its edge.
    const auto r2 = 0.975f * r;
    const auto hn = 0.5f * r2;
    const auto d = hn / 1.3f + r2;
    const auto I = (d * d + r2 * r2 - hn * hn) / (2.0f * d);
    const auto t = std::sqrt (r2 * r2 - I * I);

    juce::Path sectorContour;
    sectorContour.startNewSubPath (cx - I, cy + t);
    const auto notchAngle = std::asin (t / hn);
    sectorContour.addCentredArc (cx - d, cy, hn, hn, 0.0f, (float) (int) (notchAngle + 1.57f),
                                 (float) (int) (1.57f - notchAngle), false);
    const auto capAngle = std::asin (t / r2);
    const auto beta = capAngle + 4.71f;
    // The arc runs along the cap circle from one notch to the next. It covers 0.628 radians, a
    // tenth of a turn, less the two half-notch angles.
    sectorContour.addCentredArc (cx, cy, r2, r2, 0.0f, beta, beta + 0.628f - 2.0f * capAngle, false);

    auto sectorArea = sectorContour;
    // Joining the contour to the centre makes a fillable wedge. The contour itself stays open, so
    // only the edge gets stroked.
    sectorArea.lineTo (cx, cy);
    sectorArea.closeSubPath();

    juce::Path contour, area;
    for (int i = 0; i < 10; ++i)
    {
        // Ten copies of the sector, each turned a further tenth of a turn, form the whole cap. The
        // cap is then turned by the value's angle, so the notches move with the pointer.
        const auto turn = juce::AffineTransform::rotation ((float) i * -0.628f, cx, cy);
        contour.addPath (sectorContour, turn);
        area.addPath (sectorArea, turn);
    }
    area.closeSubPath();
    const auto pointerTurn = juce::AffineTransform::rotation (theta, cx, cy);
    contour.applyTransform (pointerTurn);
    area.applyTransform (pointerTurn);

    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xffb4b4b4), cx - r2, cy - r2, juce::Colour (0xff3c3c3c), cx, cy, true));
    g.fillPath (area);

    g.setColour (juce::Colour (0x22000000));
    g.strokePath (contour, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The inner disc, at 0.81 of the cap radius, covers where the wedges meet at the centre.
    const auto r3 = 0.81f * r2;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff646464), cx - r3, cy - r3, juce::Colour (0xff2a2828),
                                             cx + r3, cy + r3, false));
    g.fillEllipse (cx - r3, cy - r3, 2.0f * r3, 2.0f * r3);
    g.setColour (juce::Colour (0x77000000));
    g.drawEllipse (cx - r3, cy - r3, 2.0f * r3, 2.0f * r3, 1.0f);

    g.setColour (juce::Colour (0xffc8c8c8));
    // The pointer runs from half the inner disc's radius out to its edge, at the value's angle.
    g.drawLine ({pointAt (cx, cy, theta, 0.5f * r3), pointAt (cx, cy, theta, r3)}, 3.0f);

    // The overlay fills only the body's circle, not the scale or labels.
    fillWithOverlay (g, overlay, body, 0.2f);
}
