/*
 * Builds the toolbar's children and lays them out from scale, centreBar, barX and barWidth, which
 * the owner sets before a resize. The preset bar, the browser and the four icon buttons all work
 * on the one processor. The save button goes through the browser's preset access, so the browser
 * is created in the constructor before any click can arrive. The icon buttons are momentary and
 * report both edges, so buttonClicked filters out releases.
 */
#include "presets/bar/ToolbarComponent.h"

#include <BinaryData.h>

namespace
{
    std::unique_ptr<QelIconButtonComponent> makeIconButton (const char* svgData, int svgSize, juce::Colour textColour)
    {
        // The SVG is an embedded resource whose bytes are read as UTF-8 text of the given size.
        auto svg = juce::String::fromUTF8 (svgData, svgSize);
        return std::make_unique<QelIconButtonComponent> (svg, textColour,
                                                         ToolbarComponent::normalIconColour (textColour), true);
    }
} // namespace

ToolbarComponent::ToolbarComponent (IQelProcessorInterface* processorToUse, QelPropertiesBase* settings,
                                    IQelLookAndFeel* lookAndFeelToUse, IQelPresetPopupMenu* presetMenu)
    : processor (processorToUse)
{
    presetBar = std::make_unique<PresetComponent> (presetMenu, lookAndFeelToUse, processor);
    addAndMakeVisible (*presetBar);

    // The browser is created here but is only added as a child when showBrowser runs.
    browser = std::make_unique<QelPresetBrowserComponent> (*this, *processor, *settings,
                                                           processor->getDefaultPresetDirectory());

    const auto textColour = lookAndFeelToUse->getActualTextColour (*this);
    browserButton =
        makeIconButton (BinaryData::insert_drive_file24px_svg, BinaryData::insert_drive_file24px_svgSize, textColour);
    saveButton = makeIconButton (BinaryData::save24px_svg, BinaryData::save24px_svgSize, textColour);
    undoButton = makeIconButton (BinaryData::undo24px_svg, BinaryData::undo24px_svgSize, textColour);
    redoButton = makeIconButton (BinaryData::redo24px_svg, BinaryData::redo24px_svgSize, textColour);
    for (auto* button : {browserButton.get(), saveButton.get(), undoButton.get(), redoButton.get()})
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    centreBar = false;
    barX = 0;
    // False for the toolbar itself and true for its children: clicks on empty toolbar area fall
    // through to the panel below, while the buttons and the bar still get theirs.
    setInterceptsMouseClicks (false, true);
}

ToolbarComponent::~ToolbarComponent()
{
    for (auto* button : {browserButton.get(), saveButton.get(), undoButton.get(), redoButton.get()})
        button->removeListener (this);
}

void ToolbarComponent::resized()
{
    // The browser is not always a child of the toolbar, so it is laid out explicitly here.
    browser->resized();

    const auto s = scale;
    // Example: width 800, barWidth 300, barX 0 and centred gives x = 400 - 150 = 250; uncentred, x
    // is barX + 14. The bar is always 28 narrower than barWidth.
    const auto x = centreBar ? barX + (int) ((float) getWidth() * 0.5f - 0.5f * barWidth) : barX + 14;
    presetBar->setBounds (x, 6, (int) barWidth - 28, (int) (26.0f * s));

    const auto b = (int) (30.0f * s);
    // Undo and redo are narrower than the others: 30 divided by 1.2, so 25 at scale 1 against 30.
    const auto narrow = (int) (30.0 * (double) s / 1.2);
    browserButton->setBounds (presetBar->getRight() + 5, 4, b, b);
    // Save is 4 larger and sits 2 higher than the browser button.
    saveButton->setBounds (browserButton->getRight(), browserButton->getY() - 2, b + 4, b + 4);
    undoButton->setBounds (saveButton->getRight() + 7, browserButton->getY(), narrow, b);
    redoButton->setBounds (undoButton->getRight() + 3, browserButton->getY(), narrow, b);
}

void ToolbarComponent::buttonClicked (juce::Button* button)
{
    // Momentary buttons report the press and the release; act on the press only.
    if (!button->getToggleState())
        return;

    if (button == browserButton.get())
        showBrowser();
    else if (button == saveButton.get())
        browser->presetAccess->savePreset();
    else if (button == undoButton.get())
        processor->undo();
    else if (button == redoButton.get())
        processor->redo();
}

void ToolbarComponent::showBrowser()
{
    // Keeps the toolbar, and the browser inside it, above sibling components while the browser is
    // open.
    setAlwaysOnTop (true);
    browser->setVisible (true);
    addAndMakeVisible (*browser);

    // The presets are read only when the flag asks for it; the browser is laid out before the
    // read, and the flag is cleared so later showings skip the read.
    if (browser->presetsNeedReading)
    {
        browser->resized();
        browser->readAllPresets (false);
        browser->presetsNeedReading = false;
    }

    // An empty path (no program file) leaves the list's selection as it was.
    const auto current = processor->getProgramFullPath();
    if (current.isNotEmpty())
        browser->presetList->selectPath (current);
}
