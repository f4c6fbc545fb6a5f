/*
 * Renders the fader in two parts. resized applies the slider settings and draws the recessed track
 * and its shadow into a cached image sized to the component. paint blits that image and draws the
 * cap at the height given by the value. hitTest limits mouse input to the cap's column.
 */
#include "ui/widgets/ImageSlider.h"

#include "ui/StackShadow.h"
#include "ui/lookandfeel/OverlayTexture.h"

ImageSlider::ImageSlider (int distance)
    : dragDistance (distance)
    , overlay (loadOverlayTexture())
{
}

ImageSlider::~ImageSlider() = default;

void ImageSlider::resized()
{
    // The slider's behaviour is set here on every resize: no text box, range 0 to 1 in steps of
    // 0.001, relative dragging over dragDistance pixels.
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setSliderStyle (juce::Slider::LinearVertical);
    setRange (0.0, 1.0, (double) 0.001f);
    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (dragDistance);
    setWantsKeyboardFocus (false);

    const auto w = getWidth(), h = getHeight();
    // The image is cleared first, so a zero-sized component keeps no stale image and paint skips
    // drawing it.
    trackImage = {};
    if (w <= 0 || h <= 0)
        return;

    trackImage = juce::Image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (trackImage);

    const auto x0 = (float) w * 0.5f - 3.0f;
    // The track starts 20 pixels down and ends 28 above the bottom: on a height of 200 it spans y
    // 20 to 172.
    const auto trackHeight = (float) h - 48.0f;

    juce::Path track;
    track.addRectangle (x0, 20.0f, 6.0f, trackHeight);
    StackShadow (juce::Colour (0x88000000), {0, 0}, 12, 0).drawOuterShadowForPath (g, track);

    g.setColour (juce::Colour (0xff232323));
    g.fillRoundedRectangle (x0, 20.0f, 6.0f, trackHeight, 2.0f);
    g.setColour (juce::Colour (0xff010101));
    g.fillRoundedRectangle (x0 + 1.0f, 21.0f, 4.0f, trackHeight - 2.0f, 2.0f);
}

// The panel sets the wet fader's box over the right edge of the dry fader's cap.
bool ImageSlider::hitTest (int x, int y) { return capTravel (getHeight()).contains (x, y); }

void ImageSlider::paint (juce::Graphics& g)
{
    if (trackImage.isValid())
        g.drawImageAt (trackImage, 0, 0);

    // For height 200: value 1 gives y 0, and value 0 gives y 146, with the cap body from 158 to
    // 180. That is the bottom of capTravel (12 + 168).
    paintKnob (g, capYForValue (getHeight(), (float) getValue()));
}

void ImageSlider::paintKnob (juce::Graphics& g, float y)
{
    juce::Path cap;
    cap.addRectangle (14.0f, y + 12.0f, 40.0f, 22.0f);
    // The shadow is offset 4 pixels right and down and drawn first, so the body covers its inner
    // part.
    StackShadow (juce::Colour (0x88000000), {4, 4}, 8, 0).drawOuterShadowForPath (g, cap);

    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff666666), 14.0f, y, juce::Colour (0xff444444), 54.0f, y + 22.0f, true));
    g.fillRoundedRectangle (14.0f, y + 12.0f, 40.0f, 22.0f, 6.0f);

    juce::ColourGradient face (juce::Colour (0xff222222), 14.0f, y, juce::Colour (0xff222222), 54.0f, y + 22.0f, false);
    face.addColour (0.5, juce::Colour (0xff343333));
    g.setGradientFill (face);
    g.fillRoundedRectangle (15.0f, y + 13.0f, 38.0f, 20.0f, 4.0f);

    juce::ColourGradient grip (juce::Colour (0xff888888), 14.0f, y, juce::Colour (0xff888888), 54.0f, y + 22.0f, false);
    grip.addColour (0.5, juce::Colour (0xffaaaaaa));
    g.setGradientFill (grip);
    // A 3-pixel grip line runs across the middle of the face.
    g.fillRect (15.0f, y + 21.5f, 38.0f, 3.0f);
}
