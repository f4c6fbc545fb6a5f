/*
 * Draws the routing LCD and switches "optionFx" on a click. The constructor subscribes to
 * "optionFx" and reads its present value. parameterChanged, which may run on any thread, only
 * stores the new state and raises repaintPending, and the 200 ms timer turns that flag into one
 * repaint on the message thread. A left press followed by a release over the drawn area flips the
 * parameter through a ParameterEdit on the processor's undo manager. paint highlights whichever
 * return path the stored state selects.
 */
#include "editor/QelRouting.h"

#include "editor/ParameterEdit.h"
#include "engine/plugin/PluginProcessor.h"
#include "engine/plugin/SwitchRules.h"
#include "ui/StackShadow.h"
#include "ui/lookandfeel/QelLookAndFeel.h"
#include "ui/meters/QelDigitalLabel.h"

#include <utility>

QelRouting::QelRouting (QelAudioProcessor& processorToUse)
    : lcdTypeface (QelDigitalLabel::createLcdTypeface())
    , processor (processorToUse)
{
    auto& params = *processor.params;
    params.treeState->addParameterListener (params.optionFx, this);
    // Read after the listener is added, so a change arriving in between is still heard.
    state = isOn (params.getValue (params.optionFx));
    startTimer (200);
}

QelRouting::~QelRouting()
{
    // The timer and the listener are both removed before the members go, so neither can call into
    // a destroyed component.
    stopTimer();
    processor.params->treeState->removeParameterListener (processor.params->optionFx, this);
}

bool QelRouting::isOn (float value) const noexcept { return SwitchRules::isSwitchOn (processor.params->optionFx, value); }

bool QelRouting::hitTest (int x, int y) { return drawnArea().contains (x, y); }

void QelRouting::mouseDown (const juce::MouseEvent& event)
{
    // Only a press of the left button alone arms a click; a chord with any other button leaves it
    // unarmed.
    leftButtonPressed = event.mods.isLeftButtonDown() && ! event.mods.isRightButtonDown()
                        && ! event.mods.isMiddleButtonDown();
}

void QelRouting::mouseUp (const juce::MouseEvent& event)
{
    // The exchange disarms on every release, so a release without an armed press, or one outside
    // the LCD, does nothing.
    if (! std::exchange (leftButtonPressed, false) || ! drawnArea().contains (event.getPosition()))
        return;

    auto& params = *processor.params;
    if (auto* parameter = params.getParameter (params.optionFx))
    {
        ParameterEdit edit (params.undoManager);
        // Judged on the plain-range value by the engine's rule, then written as its opposite: on
        // becomes 0 and off becomes 1.
        edit.set (*parameter, isOn (parameter->convertFrom0to1 (parameter->getValue())) ? 0.0f : 1.0f);
    }
}

void QelRouting::parameterChanged (const juce::String& parameterId, float newValue)
{
    if (parameterId != processor.params->optionFx)
        return;

    // Atomics only; the repaint waits for the timer.
    state = isOn (newValue);
    repaintPending = true;
}

void QelRouting::timerCallback()
{
    // Any number of changes within one period give a single repaint.
    if (repaintPending.exchange (false))
        repaint();
}

void QelRouting::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    const auto W = (float) width, H = (float) height;
    // Rows are eighteenths of the height: at H = 166, u ≈ 9.2, so the DRIVE box spans about y 54
    // to 82.
    const float u = H / 18.0f;
    // At W = 120: cx = 70, bw = 60, bx = 40, and xl = 22.5, the x of the return line.
    const float cx = W / 12.0f + W * 0.5f;
    const auto bw = (float) (width / 2);
    const float bx = cx - bw * 0.5f;
    const float xl = W * 0.5f + W / -3.2f;
    constexpr float thickness = 1.5f;

    g.setColour (juce::Colour (0x33121212));
    // The outermost rectangle is exactly drawnArea, the region that hitTest accepts.
    g.fillRoundedRectangle (8.0f, 28.0f, juce::jmax (0.0f, W - 16.0f), juce::jmax (0.0f, H - 36.0f), 1.0f);
    g.setColour (juce::Colour (0xff121212));
    g.fillRoundedRectangle (10.0f, 30.0f, W - 20.0f, H - 40.0f, 1.0f);
    g.setColour (findColour (QelColourId::lcdBackground));
    g.fillRoundedRectangle (13.0f, 33.0f, W - 26.0f, H - 46.0f, 1.0f);

    const auto lcdText = findColour (QelColourId::lcdText);
    g.setColour (lcdText);

    g.drawLine (cx, 36.0f, cx, 2.0f * u + 36.0f, thickness);
    g.drawRect (bx, 2.0f * u + 36.0f, bw, 3.0f * u, thickness);
    g.drawLine (cx, 5.0f * u + 36.0f, cx, 7.0f * u + 36.0f, thickness);
    g.drawRect (bx, 7.0f * u + 36.0f, bw, 3.0f * u, thickness);
    g.drawLine (cx, 10.0f * u + 36.0f, cx, 12.0f * u + 36.0f, thickness);

    const auto arrow = [&g] (float tipX, float tipY, float baseY)
    {
        juce::Path p;
        p.addTriangle (tipX, tipY, tipX - 3.5f, baseY, tipX + 3.5f, baseY);
        g.fillPath (p);
    };
    // Down arrows into DRIVE, into FILTER and at the output; each tip sits 7 px below its base.
    for (const float row : { 2.0f, 7.0f, 12.0f })
        arrow (cx, row * u + 36.0f, row * u + 29.0f);
    // This arrow points up the return line, towards the input at the top.
    arrow (xl, 3.0f * u + 36.0f, 3.0f * u + 43.0f);

    g.setFont (juce::Font (lcdTypeface).withHeight (14.0f));
    g.drawText ("DRIVE", juce::Rectangle<int> ((int) bx, (int) (2.0f * u + 38.0f), width / 2, (int) (3.0f * u)),
                juce::Justification::centred, true);
    g.drawText ("FILTER", juce::Rectangle<int> ((int) bx, (int) (7.0f * u + 38.0f), width / 2, (int) (3.0f * u)),
                juce::Justification::centred, true);

    // The feedback return is always in use.
    g.drawLine (xl, u + 36.0f, cx, u + 36.0f, thickness);
    g.drawLine (xl, u + 36.0f, xl, 6.0f * u + 36.0f, thickness);

    const bool beforeFilter = isFeedbackBeforeFilter();
    const auto faint = lcdText.withAlpha ((juce::uint8) 0x33);

    // Only one tap is lit: row 6 (between drive and filter) when the state is on, otherwise the
    // path down to row 11 (after the filter).
    g.setColour (beforeFilter ? lcdText : faint);
    g.drawLine (xl, 6.0f * u + 36.0f, cx, 6.0f * u + 36.0f, thickness);

    g.setColour (beforeFilter ? faint : lcdText);
    g.drawLine (xl, 6.0f * u + 36.0f, xl, 11.0f * u + 36.0f, thickness);
    g.drawLine (xl, 11.0f * u + 36.0f, cx, 11.0f * u + 36.0f, thickness);

    g.setColour (lcdText.withAlpha ((juce::uint8) 0x0f));
    // Faint scan lines every 4 px across the LCD.
    for (int y = 30; y < height - 10; y += 4)
        g.drawLine (10.0f, (float) y, W - 10.0f, (float) y, thickness);

    juce::Path inner;
    inner.addRectangle (13.0f, 33.0f, W - 26.0f, H - 46.0f);
    StackShadow (juce::Colour (0x44000000), {}, 20, 5).drawInnerShadowForPath (g, inner);
}
