/*
 * Builds the output meter: two LED bars at fixed positions and a 20 ms timer that polls the
 * engine's output peaks. The timer converts each peak to a bar level, writes it into the bar and
 * repaints the bar only when its lit-segment count changed. Each bar paints itself from that
 * level. The parent paints the frame, labels and a tick scale under a texture overlay.
 */
#include "ui/meters/QelMeter.h"

#include "engine/plugin/PluginProcessor.h"
#include "ui/lookandfeel/OverlayTexture.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

#include <cmath>

QelMeter::QelMeter (QelAudioProcessor* audioProcessor)
    : processor (audioProcessor)
    , left (std::make_unique<MeterLed>())
    , right (std::make_unique<MeterLed>())
{
    left->setBounds (barX, leftBarY, barWidth, barHeight);
    right->setBounds (barX, rightBarY, barWidth, barHeight);
    addAndMakeVisible (*left);
    addAndMakeVisible (*right);
    overlay = loadOverlayTexture();
    setOpaque (true);
    // The destructor stops the timer before the bars are destroyed, so no callback reaches a dead
    // bar.
    startTimer (20);
}

QelMeter::~QelMeter() { stopTimer(); }

float QelMeter::levelForPeak (float peak) noexcept
{
    // A zero or negative peak has no logarithm, so it maps straight to 0.
    if (peak <= 0.0f)
        return 0.0f;
    // Peak 0.5 is about -6 dB, giving (-6 + 48) / 48 ≈ 0.875. Peak 2.0 is about +6 dB, giving ≈
    // 1.125. Anything below -48 dB clamps to 0.
    return (juce::jmax (20.0f * std::log10 (peak), -48.0f) + 48.0f) / 48.0f;
}

void QelMeter::timerCallback()
{
    // Without a processor or engine, the bars keep their last level.
    if (processor == nullptr || processor->delayEngine == nullptr)
        return;

    // A bar is repainted only when the number of its lit segments changed, the one thing its
    // picture depends on: a steady signal or silence costs no repaint at all.
    const auto& engine = *processor->delayEngine;
    const auto update = [] (MeterLed& bar, float level)
    {
        // The comparison runs before the old level is overwritten. A change within one segment is
        // stored but causes no repaint.
        const auto changed = MeterLed::litSegments (level) != MeterLed::litSegments (bar.level);
        bar.level = level;
        if (changed)
            bar.repaint();
    };
    update (*left, levelForPeak (engine.outputLevelL.load()));
    update (*right, levelForPeak (engine.outputLevelR.load()));
}

void QelMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (juce::Colour (0xff181818));

    g.setColour (juce::Colour (0xff000000));
    g.fillRoundedRectangle (13.0f, 7.0f, w - 26.0f, 58.0f, 2.0f);

    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff515151), 0.0f, 0.0f, juce::Colour (0xff414141), w, h, true));
    g.fillRoundedRectangle (14.0f, 8.0f, w - 28.0f, 56.0f, 2.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff232323), 50.0f, 50.0f, juce::Colour (0xff202020), 616.0f,
                                             72.0f, false));
    g.fillRoundedRectangle (15.0f, 9.0f, w - 30.0f, 54.0f, 2.0f);

    g.setColour (juce::Colour (0xffcccccc));
    g.setFont (QelLookAndFeelBase::getFont (14.0f, juce::Font::plain, "Verdana"));
    g.drawText (TRANS ("OUT"), 16, 21, 52, 30, juce::Justification::centred, true);
    g.drawText (TRANS ("L"), 44, 5, 64, 30, juce::Justification::centred, true);
    g.drawText (TRANS ("R"), 44, 36, 64, 30, juce::Justification::centred, true);

    g.setFont (QelLookAndFeelBase::getFont (7.0f, juce::Font::plain, QelLookAndFeelBase::QelDefaultFontName));
    static const char* const marks[] = {"-48", "-36", "-24", "-12", "0", "12"};
    // Ticks fall every 90 pixels. For k = 0 to 5, x runs 88, 178, 268, 358, 448, 538, so 0 dB sits
    // at the bar's right end (88 + 360) and the +12 mark lies beyond it.
    const auto step = barWidth / 4;
    for (int k = 0; k < 6; ++k)
    {
        const auto x = barX + k * step;
        // Each mark gets a tick under the left bar and one over the right bar, with its label
        // between them.
        g.fillRect (x, leftBarY + barHeight, 1, 5);
        g.fillRect (x, rightBarY - 5, 1, 5);
        g.drawText (marks[k], x - 10, 21, 20, 30, juce::Justification::centred, true);
    }

    // This is drawn last in the parent's paint, so it covers the frame and labels. The child bars
    // paint afterwards, on top of it.
    fillWithOverlay (g, overlay, getLocalBounds().toFloat(), 0.2f);
}
