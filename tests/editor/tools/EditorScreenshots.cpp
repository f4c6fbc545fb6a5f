// Writes pictures of the whole editor for people to look at: at scale 1 and 2, with the default
// colour theme and with the gray one (chosen in the colour dialog), and with the preset browser
// open, as PNG files into the folder given as the argument, and a small JPEG copy of the default
// one at scale 1 for the README.

#include "editor/PluginEditor.h"
#include "engine/plugin/PluginProcessor.h"
#include "support/TempHome.h"
#include "support/X11ParentWindow.h"

#include <cstdlib>
#include <iostream>

namespace
{
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: qel_editor_screenshots <output folder>\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    juce::ScopedJuceInitialiser_GUI juce;
    TempHome home;
    QelAudioProcessor processor;

    const struct
    {
        const char* name;
        const juce::Array<juce::Colour>& colours;
        bool browserOpen;
    } pictures[] = { { "default", QelColourDialog::DefaultColours, false },
                     { "gray", QelColourDialog::GrayColours, false },
                     { "browser", QelColourDialog::DefaultColours, true } };

    int failures = 0;
    for (const int scale : { 1, 2 })
    {
        for (const auto& picture : pictures)
        {
            processor.properties->setScale ((float) scale);
            std::unique_ptr<QelVeskAudioProcessorEditor> editor (
                dynamic_cast<QelVeskAudioProcessorEditor*> (processor.createEditorIfNeeded()));
            auto& panel = *editor->subComponent;

            // Through the colour dialog, as the user chooses a theme.
            auto& dialog = *panel.getColourDialog();
            juce::String text;
            for (const auto& colour : picture.colours)
                text << colour.toString() << ";";
            dialog.textToActualColours (text);
            dialog.setActualColourAsText();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the text change arrives

            if (picture.browserOpen)
            {
                // The browser shows its list only while it is on screen.
                if (std::getenv ("DISPLAY") == nullptr)
                {
                    std::cerr << "no X display: the pictures with the browser open are left out\n";
                    continue;
                }
                installHostXErrorHandler();
                editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
                editor->setVisible (true);

                auto& browserButton = *panel.toolbar->browserButton;
                browserButton.setToggleState (true, juce::sendNotificationSync);
                browserButton.setToggleState (false, juce::sendNotificationSync);
                // The preset list loads on a worker thread.
                auto& browser = *panel.toolbar->browser;
                for (int i = 0; i < 1000 && (browser.presetsNeedReading || browser.scanPending.load()); ++i)
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            }

            panel.stopTimer();
            panel.timerTicks = 0;
            panel.timerCallback(); // the LCD texts

            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            const auto file = folder.getChildFile (juce::String ("editor-scale") + juce::String (scale) + "-" + picture.name + ".png");
            if (! writePng (image, file))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                ++failures;
            }

            // A small copy for the README.
            if (scale == 1 && juce::String (picture.name) == "default")
            {
                const auto jpegFile = file.withFileExtension ("jpg");
                jpegFile.deleteFile();
                juce::FileOutputStream out (jpegFile);
                juce::JPEGImageFormat jpeg;
                jpeg.setQuality (0.85f);
                if (! out.openedOk() || ! jpeg.writeImageToStream (image, out))
                    ++failures;
            }
        }
    }

    return failures == 0 ? 0 : 1;
}
