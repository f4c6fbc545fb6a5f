#pragma once

#include "engine/documents/QelProperties.h"
#include "engine/plugin/QelInterfaces.h"
#include "presets/PresetAccessUtility.h"
#include "presets/browser/PresetInfoComponent.h"
#include "presets/browser/QelBrowserLookAndFeel.h"
#include "presets/browser/QelFilterView.h"
#include "presets/browser/QelPresetListBox.h"
#include "ui/widgets/QelIconButtonComponent.h"

#include <atomic>

// The preset browser: the preset table with its button row on the right; the name field with
// save, duplicate and delete, the info panel, the search field with the favourites star, and the
// soundbank and tag chips on the left. It fills its parent and removes itself to close.
//
// Everything runs on the message thread; the list's worker thread scans, and the 200 ms timer
// takes the results over.
class QelPresetBrowserComponent : public juce::Component,
                                  public juce::Button::Listener,
                                  public juce::ChangeListener,
                                  public juce::TextEditor::Listener,
                                  public juce::Timer
{
public:
    QelPresetBrowserComponent (juce::Component& parent, IQelLoadPresetBrowser& processorToUse, QelPropertiesBase& settingsToUse,
                               const juce::String& presetRootPath);
    ~QelPresetBrowserComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;

    void setScaling (float newScale);
    void readAllPresets (bool keepFilters);
    void filterChanged();

    // Starts the desktop's file manager from an argument array (never through a shell); tests
    // replace it to see what would be started.
    std::function<bool (const juce::StringArray&)> launchProcess;

    QelBrowserLookAndFeel browserLookAndFeel;
    int margin = 20;
    int soundbankFilterTop = 200;
    int tagFilterTop = 440;
    bool presetsNeedReading = false;
    IQelLoadPresetBrowser& processor;
    juce::Component& parentComponent;
    QelPropertiesBase& settings;
    std::unique_ptr<QelPresetListBox> presetList;
    std::unique_ptr<juce::TextEditor> searchField;
    std::unique_ptr<QelIconButtonComponent> favoritesButton;
    QelFileBrowserTextButtonComponent closeButton, openFolderButton, reloadButton, zoomInButton, zoomOutButton;
    juce::String presetRoot;
    juce::String fileExtension;
    std::unique_ptr<QelFilterView> soundbankFilterView;
    std::unique_ptr<QelFilterView> tagFilterView;
    std::unique_ptr<PresetInfoComponent> presetInfo;
    std::unique_ptr<juce::Drawable> searchIcon;
    std::unique_ptr<QelIconButtonComponent> copyButton, deleteButton, saveButton;
    std::unique_ptr<QelDialogComponent> deleteDialog;
    // Tells the user why a command did nothing.
    std::unique_ptr<QelDialogComponent> messageDialog;
    std::unique_ptr<PresetAccessUtility> presetAccess;
    juce::TextEditor nameEditor;
    juce::Font font { 14.0f, juce::Font::plain };
    float scale = 0.75f;
    bool favoritesOnly = false;
    int leftColumnWidth = 0;
    bool keepFiltersAfterScan = false;
    std::atomic<bool> scanPending { false };
    // Set only by typing into the name field; a rename happens only then, never because the
    // field was filled from somewhere else.
    bool nameEdited = false;

private:
    void selectCurrentProgram();
    // Empties the name field and the info panel and forgets their edits: nothing is selected,
    // or the selected preset has gone.
    void clearSelectedFields();
    void rebuildChips();
    void showMessage (const juce::String& text);
    void closeBrowser();

    void duplicateSelected();
    void askToDeleteSelected();
    void deleteConfirmed (const PresetData& record);
    void saveSelected();
    void openPresetFolder();

    JUCE_DECLARE_NON_COPYABLE (QelPresetBrowserComponent)
};
