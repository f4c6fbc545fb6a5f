// Writes pictures of the open preset browser into the folder given as the first argument:
// browser-zoom-0.75.png (1000 x 600), browser-zoom-1.5.png (1500 x 900),
// browser-delete-dialog.png and browser-failure-long-name.png (the message after a failed save
// of a preset with a long name). For people to look at; nothing is compared.
#include "../WindowManagerAtoms.h"
#include "support/TempHome.h"

#include "engine/documents/PresetDocument.h"
#include "engine/documents/PresetFileConstants.h"
#include "engine/plugin/PluginProcessor.h"
#include "presets/browser/QelPresetBrowserComponent.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

#include <iostream>

namespace
{
    void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    void writePreset (const juce::File& file, const std::map<juce::String, juce::String>& attributes)
    {
        file.getParentDirectory().createDirectory();
        juce::XmlElement element (PresetDocument::tagName);
        element.setAttribute ("version", 5);
        for (const auto& [name, value] : attributes)
            element.setAttribute (name, value);
        PresetDocument::writeFile (file, PresetDocument::toFileText (element));
    }

    bool waitUntil (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 2000 && ! condition(); ++i)
            pump (10);
        return condition();
    }

    enum class Scene
    {
        list,
        deleteQuestion,
        failedSave
    };

    void pressMomentary (juce::Button& button)
    {
        const auto press = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 2.0f, 2.0f }, {}, 0.0f, 0.0f,
                                             0.0f, 0.0f, 0.0f, &button, &button, juce::Time(), {}, juce::Time(), 1, false);
        juce::Component& target = button; // the mouse reaches a button through its component
        target.mouseDown (press);
        target.mouseUp (press);
        pump (50);
    }

    bool shoot (QelAudioProcessor& processor, float zoom, juce::Rectangle<int> size, const juce::File& target, Scene scene)
    {
        processor.properties->setProperty (browserScaleProperty, juce::String (zoom));
        juce::Component window;
        window.setBounds (size);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);

        auto browser = std::make_unique<QelPresetBrowserComponent> (window, processor, *processor.properties,
                                                                     processor.getDefaultPresetDirectory());
        window.addAndMakeVisible (*browser);
        browser->resized();
        browser->readAllPresets (false);
        if (! waitUntil ([&] { return ! browser->scanPending.load(); }))
            return false;

        // A user's view: one soundbank chip and one tag chip selected, a favourite marked, a
        // preset of their own selected.
        for (auto* chip : browser->soundbankFilterView->filterList->chips)
            if (chip->value == "User")
                chip->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                                 0.0f, chip, chip, juce::Time(), {}, juce::Time(), 1, false));
        pump (50);
        browser->presetList->selectPath (processor.getProgramFullPath());
        pump (50);

        if (scene == Scene::deleteQuestion)
            pressMomentary (*browser->deleteButton);

        if (scene == Scene::failedSave)
        {
            // The selected preset is replaced by a file that does not read as a document; a tag
            // typed and saved then fails, and the message names the preset.
            const juce::File selected (browser->presetList->getSelectedRecord().fullPath);
            PresetDocument::writeFile (selected, "not a preset document");
            auto& tags = browser->presetInfo->tagsEditor;
            tags.grabKeyboardFocus();
            tags.selectAll();
            tags.insertTextAtCaret ("Wide");
            pump (50);
            pressMomentary (*browser->saveButton);
        }

        const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        target.deleteFile();
        juce::FileOutputStream out (target);
        juce::PNGImageFormat png;
        const auto ok = out.openedOk() && png.writeImageToStream (image, out);
        std::cout << (ok ? "wrote " : "could not write ") << target.getFullPathName() << std::endl;
        browser.reset();
        window.removeFromDesktop();
        return ok;
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: " << argv[0] << " <output folder>" << std::endl;
        return 2;
    }

    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    bool ok = true;
    {
        TempHome home;
        // The editor makes its look-and-feel the default; texts drawn by name then use Roboto.
        QelLookAndFeel editorLook;
        juce::LookAndFeel::setDefaultLookAndFeel (&editorLook);
        {
            QelAudioProcessor processor;
            const juce::File root (processor.getDefaultPresetDirectory());
            writePreset (root.getChildFile ("User/Dark Echo.qelvesk"),
                         { { "author", "Ann Example" }, { "tags", "Dark Wide" }, { "description", "Long tail, dark filter" } });
            writePreset (root.getChildFile ("User/Tape Slap.qelvesk"), { { "author", "Bob" }, { "tags", "Tape Short" } });
            writePreset (root.getChildFile ("User/Ping Pong 2.qelvesk"), { { "tags", "Wide" } });
            writePreset (root.getChildFile ("User/Ping Pong 10.qelvesk"), { { "tags", "Wide" } });
            root.getChildFile ("favorite.txt").replaceWithText ("User Tape Tape Slap", false, false, "\r\n");
            processor.loadPreset (root.getChildFile ("User/Dark Echo.qelvesk").getFullPathName());

            ok = shoot (processor, 0.75f, { 0, 0, 1000, 600 }, folder.getChildFile ("browser-zoom-0.75.png"), Scene::list) && ok;
            ok = shoot (processor, 1.5f, { 0, 0, 1500, 900 }, folder.getChildFile ("browser-zoom-1.5.png"), Scene::list) && ok;
            ok = shoot (processor, 0.75f, { 0, 0, 1000, 600 }, folder.getChildFile ("browser-delete-dialog.png"),
                        Scene::deleteQuestion)
                 && ok;

            const auto longName = root.getChildFile ("User/" + juce::String::repeatedString ("An Extremely Long Preset Name ", 8).trim() + ".qelvesk");
            writePreset (longName, { { "author", "Ann Example" } });
            processor.loadPreset (longName.getFullPathName());
            ok = shoot (processor, 0.75f, { 0, 0, 1000, 600 }, folder.getChildFile ("browser-failure-long-name.png"),
                        Scene::failedSave)
                 && ok;
        }
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    return ok ? 0 : 1;
}
