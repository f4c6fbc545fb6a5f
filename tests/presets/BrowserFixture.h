#pragma once

#include "PresetFolderFixture.h"
#include "support/TempHome.h"

#include "engine/plugin/PluginProcessor.h"
#include "presets/browser/QelPresetBrowserComponent.h"

// A processor under a fresh HOME (factory presets installed), some user presets, and the browser
// open on a desktop window the way the toolbar shows it.
class BrowserFixture
{
public:
    explicit BrowserFixture (juce::Rectangle<int> size = { 0, 0, 1000, 600 })
    {
        processor = std::make_unique<QelAudioProcessor>();
        root = juce::File (processor->getDefaultPresetDirectory());
        window.setBounds (size);
        window.setOpaque (true);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
    }

    ~BrowserFixture()
    {
        browsers.clear();
        window.removeFromDesktop();
    }

    juce::File writeUserPreset (const juce::String& relativePath, const std::map<juce::String, juce::String>& attributes = {})
    {
        return writePresetFile (root, relativePath, attributes);
    }

    // Opens a browser the way the toolbar does: added, laid out, presets read, current program
    // selected once the scan is in.
    QelPresetBrowserComponent& open (juce::Component* parent = nullptr)
    {
        auto& owner = parent != nullptr ? *parent : window;
        auto* browser = browsers.add (new QelPresetBrowserComponent (owner, *processor, *processor->properties,
                                                                      processor->getDefaultPresetDirectory()));
        owner.addAndMakeVisible (browser);
        browser->resized();
        if (browser->presetsNeedReading)
        {
            browser->readAllPresets (false);
            browser->presetsNeedReading = false;
        }
        EXPECT_TRUE (waitForScan (*browser));
        return *browser;
    }

    static bool waitForScan (QelPresetBrowserComponent& browser)
    {
        return runMessageLoopUntil ([&browser] { return ! browser.scanPending.load(); });
    }

    static void pump (int milliseconds = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    static juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> position, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), juce::ModifierKeys(),
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position.toFloat(), now, clicks,
                                 false);
    }

    // A click on a cell of the table, through the row's own mouse handling.
    static void clickCell (QelPresetListBox& list, int row, int columnId, bool doubleClick = false,
                           juce::ModifierKeys mods = {})
    {
        list.table.scrollToEnsureRowIsOnscreen (row);
        auto* rowComponent = list.table.getComponentForRowNumber (row);
        ASSERT_NE (rowComponent, nullptr) << "row " << row;
        const auto columnArea = list.table.getHeader().getColumnPosition (list.table.getHeader().getIndexOfColumnId (columnId, true));
        const juce::Point<int> position (columnArea.getCentreX(), rowComponent->getHeight() / 2);
        auto event = mouseAt (*rowComponent, position, doubleClick ? 2 : 1);
        if (! mods.isAnyModifierKeyDown())
        {
            rowComponent->mouseDown (event);
            rowComponent->mouseUp (event);
        }
        else
        {
            const juce::MouseEvent withMods (event.source, event.position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, rowComponent,
                                             rowComponent, event.eventTime, event.position, event.eventTime, 1, false);
            rowComponent->mouseDown (withMods);
            rowComponent->mouseUp (withMods);
        }
        if (doubleClick)
            rowComponent->mouseDoubleClick (event);
        pump();
    }

    static int rowOf (const QelPresetListBox& list, const juce::String& name)
    {
        for (int row = 0; row < list.shownPresets.size(); ++row)
            if (list.shownPresets[row].name == name)
                return row;
        return -1;
    }

    static void selectByName (QelPresetBrowserComponent& browser, const juce::String& name)
    {
        const auto row = rowOf (*browser.presetList, name);
        ASSERT_GE (row, 0) << name.toStdString();
        clickCell (*browser.presetList, row, 2);
    }

    // A press and release of a momentary button, as the mouse does it.
    static void press (juce::Button& button)
    {
        const auto event = mouseAt (button, button.getLocalBounds().getCentre());
        juce::Component& target = button; // the mouse reaches a button through its component
        target.mouseDown (event);
        pump();
        target.mouseUp (event);
        pump();
    }

    // A click of a text button or the star (the framework's click path).
    static void click (juce::Button& button)
    {
        button.triggerClick();
        pump();
    }

    static void type (juce::TextEditor& editor, const juce::String& text, bool replace = true)
    {
        editor.grabKeyboardFocus();
        if (replace)
            editor.selectAll();
        editor.insertTextAtCaret (text);
        pump();
    }

    // Presses a button of the open dialog ("CANCEL", "YES", "OK").
    static bool answer (QelDialogComponent* dialog, const juce::String& buttonText)
    {
        if (dialog == nullptr || dialog->getParentComponent() == nullptr)
            return false;
        for (auto* button : dialog->buttons)
        {
            if (button->getButtonText() == buttonText)
            {
                press (*button);
                return true;
            }
        }
        return false;
    }

    static bool isShowingMessage (QelPresetBrowserComponent& browser)
    {
        return browser.messageDialog != nullptr && browser.messageDialog->getParentComponent() == &browser;
    }

    // Every file below the preset folder (relative), so a test can see exactly what changed.
    juce::StringArray listing() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
            names.add (entry.getFile().getRelativePathFrom (root));
        names.sort (false);
        return names;
    }

    // Everything below HOME outside the preset folder and the settings file: must never change.
    juce::StringArray filesOutsidePresetFolder() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (home.path(), true, "*", juce::File::findFiles | juce::File::findDirectories))
            if (! entry.getFile().isAChildOf (root) && entry.getFile() != root)
                names.add (entry.getFile().getRelativePathFrom (home.path()));
        names.sort (false);
        return names;
    }

    TempHome home;
    std::unique_ptr<QelAudioProcessor> processor;
    juce::File root;
    juce::Component window;
    juce::OwnedArray<QelPresetBrowserComponent> browsers;
};
