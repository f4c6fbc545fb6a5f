// Writes pictures of the preset bar with the toolbar, the open preset menu and the colour-theme
// dialog into the folder given as the first argument: toolbar@1x.png, toolbar@2x.png,
// preset-menu.png, colour-dialog.png, colour-dialog-replace.png, and the messages after a failed
// save of a file with a name of the longest length, colour-dialog-failure-long-name.png and
// toolbar-save-failure-long-name.png. For people to look at; nothing is compared.
#include "../WindowManagerAtoms.h"
#include "support/TempHome.h"

#include "engine/plugin/PluginProcessor.h"
#include "presets/bar/ToolbarComponent.h"
#include "presets/colours/QelColourDialog.h"
#include "presets/menu/QelPresetPopupMenu.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

#include <iostream>

namespace
{
    void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return image.isValid() && out.openedOk() && png.writeImageToStream (image, out);
    }

    juce::Image render (juce::Component& c, juce::Rectangle<int> area, float scale, juce::Colour background)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) area.getWidth() * scale),
                           juce::roundToInt ((float) area.getHeight() * scale), true);
        juce::Graphics g (image);
        g.fillAll (background);
        g.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
        c.paintEntireComponent (g, false);
        return image;
    }

    void writePreset (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QEL-Vesk-X version=\"5\"/>\r\n");
    }

    // The theme receiver of the editor panel: writes the colours into the look-and-feel.
    struct Panel : juce::Component, IColourChanged
    {
        explicit Panel (juce::LookAndFeel& lafToUse)
            : laf (lafToUse)
        {
        }
        void updateColours (juce::Array<juce::Colour> colours) override
        {
            QelColourDialog::setThemeColourIds (laf, colours);
        }
        void paint (juce::Graphics& g) override { g.fillAll (laf.findColour (QelColourId::background)); }
        juce::LookAndFeel& laf;
    };

    int run (const juce::File& folder)
    {
        TempHome home;
        if (!folder.createDirectory())
        {
            std::cerr << "cannot create " << folder.getFullPathName() << "\n";
            return 1;
        }

        QelLookAndFeel laf;
        juce::LookAndFeel::setDefaultLookAndFeel (&laf);
        laf.setEditorColours();

        QelAudioProcessor processor;
        const auto root = home.path().getChildFile ("Presets");
        for (auto* path :
             {"Clean Slap.qelvesk", "Dub Space.qelvesk", "Echo 2.qelvesk", "Echo 10.qelvesk",
              "Factory/Ambient/Wide Wash.qelvesk", "Factory/Tape/Worn Tape.qelvesk", "Mine/Vocal Throw.qelvesk"})
            writePreset (root.getChildFile (path));
        root.getChildFile ("Empty").createDirectory();
        processor.properties->setProperty ("specialPresetsDirectory", root.getFullPathName());
        processor.loadPreset (root.getChildFile ("Factory/Tape/Worn Tape.qelvesk").getFullPathName());

        Panel panel (laf);
        panel.setBounds (0, 0, 900, 600);
        QelPresetPopupMenu menu (&processor, &panel);
        menu.colourDialog = std::make_unique<QelColourDialog> (processor.properties.get(), &panel, &panel);
        ToolbarComponent toolbar (&processor, processor.properties.get(), &laf, &menu);
        panel.addAndMakeVisible (toolbar);
        toolbar.setBounds (panel.getLocalBounds());
        panel.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        panel.setVisible (true);
        pump (50);
        toolbar.presetBar->timerCallback();

        bool ok = true;
        ok = writePng (render (panel, {0, 0, 440, 40}, 1.0f, juce::Colours::black),
                       folder.getChildFile ("toolbar@1x.png")) &&
             ok;
        ok = writePng (render (panel, {0, 0, 440, 40}, 2.0f, juce::Colours::black),
                       folder.getChildFile ("toolbar@2x.png")) &&
             ok;

        // The open menu: shown as a click on the bar's name shows it, then its window is pictured
        // together with the bar above it.
        toolbar.presetBar->mouseDown (
            juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {130.0f, 10.0f}, {}, 1.0f, 0.0f, 0.0f,
                              0.0f, 0.0f, toolbar.presetBar.get(), toolbar.presetBar.get(),
                              juce::Time::getCurrentTime(), {130.0f, 10.0f}, juce::Time::getCurrentTime(), 1, false));
        // Pictured at once: without a window manager no window has the focus, and a menu closes
        // when its program is not in front.
        juce::Component* menuWindow = nullptr;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &panel && c->isVisible())
                menuWindow = c;
        if (menuWindow != nullptr)
        {
            const auto menuBounds = menuWindow->getScreenBounds();
            const auto panelBounds = panel.getScreenBounds();
            juce::Image image (juce::Image::ARGB, 460, menuBounds.getBottom() - panelBounds.getY() + 10, true);
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            g.drawImageAt (render (panel, {0, 0, 460, image.getHeight()}, 1.0f, juce::Colours::black), 0, 0);
            g.drawImageAt (menuWindow->createComponentSnapshot (menuWindow->getLocalBounds(), false),
                           menuBounds.getX() - panelBounds.getX(), menuBounds.getY() - panelBounds.getY());
            ok = writePng (image, folder.getChildFile ("preset-menu.png")) && ok;
        }
        else
        {
            std::cerr << "the preset menu did not open\n";
            ok = false;
        }
        juce::PopupMenu::dismissAllActiveMenus();
        pump (100);

        // The colour dialog as the menu shows it, over the panel.
        menu.optionsMenuCallback (QelPresetPopupMenu::showColourDialogId);
        auto& dialog = *menu.colourDialog;
        dialog.setBounds (100, 60, 600, 400);
        dialog.grayButton->setToggleState (true, juce::sendNotification);
        dialog.grayButton->setToggleState (false, juce::sendNotification);
        pump (100);
        ok = writePng (render (panel, {0, 0, 900, 600}, 1.0f, juce::Colours::black),
                       folder.getChildFile ("colour-dialog.png")) &&
             ok;

        const auto existing = home.path().getChildFile ("mine.qelveskcolor");
        existing.replaceWithText ("1;2;3;4;5;");
        dialog.saveColoursTo (existing);
        pump (50);
        ok = writePng (render (panel, {0, 0, 900, 600}, 1.0f, juce::Colours::black),
                       folder.getChildFile ("colour-dialog-replace.png")) &&
             ok;
        dialog.replaceDialog.reset();

        // Names of the longest length, saved into a folder that has gone: the messages shorten
        // them and still say what went wrong.
        const auto longName = juce::String::repeatedString ("A Very Long Name For A Saved File ", 8).substring (0, 242);
        dialog.saveColoursTo (home.path().getChildFile ("Gone").getChildFile (longName + ".qelveskcolor"));
        pump (50);
        ok = writePng (render (panel, {0, 0, 900, 600}, 1.0f, juce::Colours::black),
                       folder.getChildFile ("colour-dialog-failure-long-name.png")) &&
             ok;
        dialog.messageDialog.reset();
        panel.removeChildComponent (&dialog);

        toolbar.browser->presetAccess->saveChosenFile (root.getChildFile ("Gone").getChildFile (longName + ".qelvesk"));
        pump (50);
        ok = writePng (render (panel, {0, 0, 900, 600}, 1.0f, juce::Colours::black),
                       folder.getChildFile ("toolbar-save-failure-long-name.png")) &&
             ok;
        toolbar.browser->presetAccess->messageDialog.reset();

        panel.removeFromDesktop();
        laf.detachFrom (panel);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        return ok ? 0 : 1;
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: qel_bar_screenshots <folder>\n";
        return 2;
    }
    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    return run (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
}
