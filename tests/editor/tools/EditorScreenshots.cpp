// Writes pictures of the whole editor for people to look at: at scale 1 and 2, with the default
// colour theme and with the gray one, as PNG files into the folder given as the argument, and a
// small JPEG copy of the default one at scale 1 for the README.

#include "editor/PluginEditor.h"
#include "engine/plugin/PluginProcessor.h"
#include "support/TempHome.h"

#include <iostream>

namespace
{
    juce::Array<juce::Colour> grayTheme()
    {
        return { juce::Colour (0xff222222), juce::Colour (0xffcccccc), juce::Colour (0xffcccccc),
                 juce::Colour (0xff667777), juce::Colour (0xff232323) };
    }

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
        juce::Array<juce::Colour> colours;
    } themes[] = { { "default", SubComponent::defaultTheme() }, { "gray", grayTheme() } };

    int failures = 0;
    for (const int scale : { 1, 2 })
    {
        for (const auto& theme : themes)
        {
            processor.properties->setScale ((float) scale);
            std::unique_ptr<QelVeskAudioProcessorEditor> editor (
                dynamic_cast<QelVeskAudioProcessorEditor*> (processor.createEditorIfNeeded()));
            auto& panel = *editor->subComponent;
            panel.updateColours (theme.colours);
            panel.stopTimer();
            panel.timerTicks = 0;
            panel.timerCallback(); // the LCD texts

            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            const auto file = folder.getChildFile (juce::String ("editor-scale") + juce::String (scale) + "-" + theme.name + ".png");
            if (! writePng (image, file))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                ++failures;
            }

            // A small copy for the README.
            if (scale == 1 && juce::String (theme.name) == "default")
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
