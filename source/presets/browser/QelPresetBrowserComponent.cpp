/*
 * Builds and lays out the preset browser: a left column with the selected preset's name and info
 * fields, a search field, a favourites star and two chip views, and on the right the preset list
 * above a row of zoom and action buttons. readAllPresets starts a scan, and the 200 ms timer
 * finishes it once the list reports loaded, either rebuilding the chips or reapplying the filters.
 * Selection changes and chip toggles arrive in changeListenerCallback. While scanPending is set,
 * button actions are ignored. Save, rename, duplicate and delete go through PresetFileCommands and
 * then rescan, keeping the filters.
 */
#include "presets/browser/QelPresetBrowserComponent.h"

#include "engine/documents/PresetFileConstants.h"
#include "presets/browser/BrowserScale.h"
#include "presets/PresetFolderWalk.h"
#include "presets/StringSetIgnoringCase.h"
#include "presets/commands/PresetFileCommands.h"
#include "ui/RecolouredSvg.h"

#include <BinaryData.h>

namespace
{
    const juce::Colour backgroundColour { 0xff181818 };
    const juce::Colour panelColour { 0xff202020 };

    // Shared by the list's failure callback and saveSelected, so that addIfNotAlreadyThere can
    // keep it from showing twice in one dialog.
    const juce::String favoritesNotSavedMessage { "The favourites could not be saved." };

    // Reads the embedded SVG bytes as UTF-8 text of the given length.
    juce::String svgText (const char* data, int size) { return juce::String::fromUTF8 (data, size); }

    // The chip values: values of at least two characters, each lower-case form once, first
    // form met wins. A preset may carry hundreds of thousands of tags, so the forms taken are
    // looked up in a set.
    bool isNewChipValue (const juce::String& value, StringSetOfLowerCaseForms& lowerCaseTaken)
    {
        // The length test runs first, so a value that is too short is rejected without being
        // recorded in the set.
        return value.length() >= 2 && lowerCaseTaken.add (value);
    }

    // The order of juce::StringArray::sort (true), which compares the texts character by
    // character after upper-casing: here each text is upper-cased once, not in every one of the
    // comparisons (hundreds of thousands of tags make millions of them).
    void sortIgnoringCase (juce::StringArray& texts)
    {
        // Each key pairs the upper-cased text with its index in the input.
        std::vector<std::pair<juce::String, int>> keys;
        keys.reserve (static_cast<size_t> (texts.size()));
        for (int i = 0; i < texts.size(); ++i)
            keys.emplace_back (texts[i].toUpperCase(), i);

        std::sort (keys.begin(), keys.end(), [] (const auto& a, const auto& b)
        {
            const auto order = a.first.compare (b.first);
            // Ties on the upper-cased text fall back to the input index, so "pad" at 3 and "PAD"
            // at 7 keep that order, as in a stable sort.
            return order != 0 ? order < 0 : a.second < b.second;
        });

        juce::StringArray sorted;
        sorted.ensureStorageAllocated (texts.size());
        for (const auto& key : keys)
            sorted.add (texts[key.second]);
        // The swap replaces the caller's contents without copying every string again.
        texts.swapWith (sorted);
    }
}

QelPresetBrowserComponent::QelPresetBrowserComponent (juce::Component& parent, IQelLoadPresetBrowser& processorToUse,
                                                      QelPropertiesBase& settingsToUse, const juce::String& presetRootPath)
    : launchProcess (PresetFileCommands::launchDetached),
      processor (processorToUse),
      parentComponent (parent),
      settings (settingsToUse),
      presetRoot (presetRootPath),
      fileExtension (presetFileNameExtension)
{
    // Set on the browser itself, so children that have no look-and-feel of their own use this one.
    setLookAndFeel (&browserLookAndFeel);
    // Opaque because paint fills the whole area.
    setOpaque (true);

    // Shared set-up for the flat buttons. Clicking toggles the state, and flashOnClick keeps the
    // button on for 200 ms; that on-state is what the zoom handlers and buttonClicked test.
    const auto setUpTextButton = [this] (QelFileBrowserTextButtonComponent& button, const juce::String& text)
    {
        button.text = text;
        button.flashOnClick = true;
        // scale is read before setScaling runs below; setScaling updates these buttons again
        // later.
        button.scale = scale;
        button.setClickingTogglesState (true);
        button.setWantsKeyboardFocus (false);
        button.setToggleState (false, juce::dontSendNotification);
    };

    setUpTextButton (zoomInButton, "+");
    setUpTextButton (zoomOutButton, "-");
    // Acts only while the button is on, which the click flash provides.
    zoomInButton.onClick = [this]
    {
        if (zoomInButton.getToggleState())
            setScaling (scale * BrowserScale::zoomInFactor);
    };
    zoomOutButton.onClick = [this]
    {
        if (zoomOutButton.getToggleState())
            setScaling (scale * BrowserScale::zoomOutFactor);
    };
    addAndMakeVisible (zoomInButton);
    addAndMakeVisible (zoomOutButton);

    // These three report through buttonClicked rather than through onClick.
    for (auto [button, text] : { std::pair { &closeButton, "CLOSE" }, std::pair { &openFolderButton, "OPEN FOLDER..." },
                                 std::pair { &reloadButton, "RELOAD" } })
    {
        setUpTextButton (*button, text);
        button->addListener (this);
        addAndMakeVisible (button);
    }

    searchField = std::make_unique<juce::TextEditor>();
    searchField->addListener (this);
    searchField->setTextToShowWhenEmpty ("Search...", juce::Colour (0x80aaaaaa));
    searchField->setFont (font);
    searchField->setJustification (juce::Justification::centredLeft);
    searchField->setBorder ({ 0, 0, 0, 0 });
    addAndMakeVisible (*searchField);

    auto starSvg = svgText (BinaryData::star_filled_24dp_svg, BinaryData::star_filled_24dp_svgSize);
    favoritesButton = std::make_unique<QelIconButtonComponent> (starSvg, juce::Colour (0xff0ba9e3), juce::Colour (0xff3d3d3d), false);
    favoritesButton->addListener (this);
    addAndMakeVisible (*favoritesButton);

    presetList = std::make_unique<QelPresetListBox> (presetRoot, scale);
    addAndMakeVisible (*presetList);
    presetList->addChangeListener (this);
    // When the list fails to write the favourites, a message dialog opens over the browser.
    presetList->onFavoritesNotSaved = [this] { showMessage (favoritesNotSavedMessage); };

    searchIcon = recolouredSvg (BinaryData::search24px_svg, BinaryData::search24px_svgSize,
                               browserLookAndFeel.findColour (juce::Label::textColourId));
    // recolouredSvg may return null; every later use of searchIcon checks for that.
    if (searchIcon != nullptr)
        addAndMakeVisible (*searchIcon);

    favoritesOnly = false;
    // The browser listens to both chip views, so chip toggles arrive in changeListenerCallback as
    // non-list sources.
    soundbankFilterView = std::make_unique<QelFilterView> (this, scale);
    tagFilterView = std::make_unique<QelFilterView> (this, scale);
    addAndMakeVisible (*soundbankFilterView);
    addAndMakeVisible (*tagFilterView);

    // The name text is 60 percent of the list's header height.
    nameEditor.setFont (font.withHeight (0.6f * (float) presetList->table.getHeaderHeight()));
    nameEditor.setJustification (juce::Justification::centred);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00121212));
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00121212));
    nameEditor.setBorder ({ 0, 0, 0, 0 });
    nameEditor.addListener (this);
    addAndMakeVisible (nameEditor);

    const juce::Colour iconColour (0xffaaaaaa), iconOffColour (0xff888888);
    auto copySvg = svgText (BinaryData::file_copy_24dp__svg, BinaryData::file_copy_24dp__svgSize);
    auto deleteSvg = svgText (BinaryData::delete_24dp__svg, BinaryData::delete_24dp__svgSize);
    auto saveSvg = svgText (BinaryData::save24px_svg, BinaryData::save24px_svgSize);
    copyButton = std::make_unique<QelIconButtonComponent> (copySvg, iconColour, iconOffColour, true);
    deleteButton = std::make_unique<QelIconButtonComponent> (deleteSvg, iconColour, iconOffColour, true);
    saveButton = std::make_unique<QelIconButtonComponent> (saveSvg, iconColour, iconOffColour, true);
    for (auto* button : { copyButton.get(), deleteButton.get(), saveButton.get() })
    {
        button->addListener (this);
        // Added hidden; they become visible once changeListenerCallback finds a selected preset
        // whose file exists.
        addChildComponent (button);
    }
    // Half alpha means that no name edit has been typed yet; textEditorTextChanged raises it to
    // full.
    saveButton->setAlpha (0.5f);

    // Created after the save button, because it keeps a reference to that button and dims it.
    presetInfo = std::make_unique<PresetInfoComponent> (*presetList, font, scale, *saveButton, *this);
    addAndMakeVisible (*presetInfo);

    // Runs only after every child exists, since setScaling touches them all. The stored zoom is
    // text, with "99" used when none is stored.
    setScaling (BrowserScale::fromSetting (settings.getProperty (browserScaleProperty, "99")));

    presetAccess = std::make_unique<PresetAccessUtility> ("PreviousSampleSavePathKey", &processor, &parentComponent, &settings,
                                                          presetRoot, fileExtension);

    // The timer polls for a finished scan; see timerCallback.
    startTimer (200);
    presetsNeedReading = true;
}

QelPresetBrowserComponent::~QelPresetBrowserComponent()
{
    // The timer is stopped and the list's listeners removed before the scan is stopped, so no
    // callback reaches the browser while it is being destroyed.
    stopTimer();
    presetList->removeAllChangeListeners();
    presetList->stopScan();
    deleteDialog.reset();
    messageDialog.reset();
    presetInfo.reset(); // it holds the save button, which goes before it
    browserLookAndFeel.detachFrom (*this);
}

//==============================================================================
void QelPresetBrowserComponent::setScaling (float newScale)
{
    // BrowserScale::limit bounds the zoom, so repeated "+" or "-" clicks stop at its limits.
    const auto z = BrowserScale::limit (newScale);
    scale = z;

    font = QelBrowserLookAndFeel::textFont (z);
    searchField->setFont (font);

    for (auto* button : { &closeButton, &openFolderButton, &reloadButton, &zoomInButton, &zoomOutButton })
    {
        button->scale = z;
        button->repaint();
    }

    // The list gets the same zoom and font, then rebuilds its table sizes and lays itself out
    // again.
    presetList->scale = z;
    presetList->font = QelBrowserLookAndFeel::textFont (z);
    presetList->scaleTable();
    presetList->resized();

    presetInfo->scale = z;
    presetInfo->font = QelBrowserLookAndFeel::textFont (z);
    presetInfo->applyFont();
    presetInfo->resized();

    soundbankFilterView->setScaling (z);
    tagFilterView->setScaling (z);

    // Stored as text; the constructor reads it back through BrowserScale::fromSetting.
    settings.setProperty (browserScaleProperty, juce::String (z));

    // Every size in resized depends on scale, so the whole layout is run again.
    resized();
    repaint();
}

void QelPresetBrowserComponent::resized()
{
    // While the browser is a child of parentComponent it always fills it. The second resized call,
    // which setBounds causes, finds matching bounds and lays out.
    if (getBounds() != parentComponent.getLocalBounds() && getParentComponent() == &parentComponent)
    {
        setBounds (parentComponent.getLocalBounds()); // runs the layout again at the final size
        return;
    }

    const auto z = scale;
    const auto w = getWidth();
    const auto h = getHeight();
    const auto headerHeight = presetList->table.getHeaderHeight();

    margin = (int) (20.0f * z);
    const auto b = (int) (40.0f * z);
    // Left column width is 10·z + margin + w/2.2, at least 360·z. At zoom 1 and width 1100 that is
    // 10 + 20 + 500 = 530.
    leftColumnWidth = (int) juce::jmax (10.0f * z + ((float) margin + (float) w / 2.2f), 360.0f * z);
    const auto l = leftColumnWidth;

    // The height of 10 is temporary. setBounds lets the info panel lay out its editors at this
    // width, and the next line sizes the panel to 20·z past the description editor's bottom.
    presetInfo->setBounds (margin, headerHeight + margin / 2, l - 2 * margin, 10);
    presetInfo->setSize (presetInfo->getWidth(), (int) (20.0f * z + (float) presetInfo->descriptionEditor.getBottom()));

    // searchX leaves 64·z on the left for the search icon placed further down.
    const auto searchX = (int) (34.0f * z + 30.0f * z);
    searchField->setBounds (searchX, presetInfo->getBottom() + margin / 2, (int) ((float) (l - searchX) - 74.0f * z),
                            (int) (36.0f * z));

    // The soundbank view starts 40·z below the search field plus a margin, which leaves room for
    // the caption that paint draws 32·z above it.
    soundbankFilterTop = (int) (40.0f * z + (float) (searchField->getBottom() + margin));
    // The remaining height is halved, with soundbanks above and tags below. With h 800 and a top
    // of 200, half is 300 and the tags start at 500.
    const auto half = (h - soundbankFilterTop) / 2;
    tagFilterTop = soundbankFilterTop + half;
    soundbankFilterView->setBounds (margin, soundbankFilterTop, l - margin, half - 2 * margin);
    tagFilterView->setBounds (margin, tagFilterTop, l - margin, (int) ((float) (h - tagFilterTop) - 8.0f * z));

    presetList->setBounds (l, 0, w - l, h - b);

    const auto zoomWidth = (int) (40.0f * z);
    const auto rowTop = h - b - 1;
    zoomOutButton.setBounds (l, rowTop, zoomWidth, b);
    zoomInButton.setBounds (zoomOutButton.getRight() + 1, rowTop, zoomWidth, b);
    // The three wide buttons share what is left after the left column, the two zoom buttons and a
    // 2-pixel allowance. At w 1100, l 530 and z 1: (1100 − 80 − 530 − 2) / 3 = 162.
    const auto w3 = (w - 2 * zoomWidth - l - 2) / 3;
    reloadButton.setBounds (zoomInButton.getRight() + 1, rowTop, w3, b);
    openFolderButton.setBounds (reloadButton.getRight() + 1, rowTop, w3, b);
    closeButton.setBounds (openFolderButton.getRight() + 1, rowTop, w3, b);

    const auto starSize = (int) (34.0f * z);
    favoritesButton->setBounds (searchField->getRight() + margin, searchField->getY(), starSize, starSize);

    if (searchIcon != nullptr)
    {
        // The icon keeps fixed 12-pixel bounds, and a transform scales it into a centred 38·z
        // square level with the search field.
        searchIcon->setBounds (6, 0, 12, 12);
        const auto side = 38.0f * z;
        if (side > 0.0f)
            searchIcon->setTransformToFit ({ 12.0f, (float) searchField->getY(), side, side }, juce::RectanglePlacement::centred);
    }

    // Save, copy and delete sit in one row that ends near the left column's right edge, 10·z from
    // the top.
    const juce::Rectangle<float> saveArea ((float) l - 96.0f * z, 10.0f * z, 30.0f * z, 30.0f * z);
    saveButton->setBounds (saveArea.toNearestInt());
    auto copyArea = saveArea.translated ((float) saveButton->getWidth() + 6.0f * z, 0.0f).reduced (2.0f);
    // reduced (2) can give a negative size at a very small zoom; this clamps it to zero.
    copyArea.setSize (juce::jmax (0.0f, copyArea.getWidth()), juce::jmax (0.0f, copyArea.getHeight()));
    copyButton->setBounds (copyArea.toNearestInt());
    deleteButton->setBounds (copyButton->getBounds().translated ((int) ((float) copyButton->getWidth() + 6.0f * z), 0).expanded (2));

    // applyFontToAllText restyles text already in the editor, while setFont affects only text
    // typed later.
    nameEditor.applyFontToAllText (font.withHeight (0.6f * (float) headerHeight));
    nameEditor.setFont (font.withHeight (0.6f * (float) headerHeight));
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setBounds ((int) (18.0f * z), 0, l, (int) ((float) headerHeight - 2.0f * z));

    // Called for the side effect: the chips are laid out again at the views' new widths. The
    // returned values are dropped.
    soundbankFilterView->filterList->getFilterStrings();
    tagFilterView->filterList->getFilterStrings();

    // An open dialog is resized to cover the browser again, but only while it is still attached to
    // the browser.
    if (deleteDialog != nullptr && deleteDialog->getParentComponent() == this)
        deleteDialog->setBounds (getLocalBounds());
    if (messageDialog != nullptr && messageDialog->getParentComponent() == this)
        messageDialog->setBounds (getLocalBounds());
}

void QelPresetBrowserComponent::paint (juce::Graphics& g)
{
    const auto headerHeight = presetList->table.getHeaderHeight();
    g.fillAll (backgroundColour);
    g.setColour (panelColour);
    // Panels behind the info area and the search row; the search panel reaches half a margin above
    // and below the field.
    g.fillRect (0, headerHeight, leftColumnWidth, presetInfo->getHeight());
    g.fillRect (0, searchField->getY() - (int) (0.5f * (float) margin), leftColumnWidth, searchField->getHeight() + margin);

    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (font.withHeight (0.6f * (float) headerHeight));
    // Each caption sits 32·scale above its filter view's top, inside the gap that resized leaves.
    g.drawText ("SOUNDBANKS:", margin, (int) ((float) soundbankFilterTop - 32.0f * scale), getWidth(), (int) (30.0f * scale),
                juce::Justification::centredLeft, true);
    g.drawText ("TAGS:", margin, (int) ((float) tagFilterTop - 32.0f * scale), getWidth(), (int) (30.0f * scale),
                juce::Justification::centredLeft, true);
}

//==============================================================================
void QelPresetBrowserComponent::timerCallback()
{
    // Waits until the browser is showing and the list has loaded; clearing loaded means each
    // finished scan is handled once.
    if (! isShowing() || ! presetList->loaded)
        return;

    presetList->loaded = false;

    // After a save, rename, duplicate or delete, the chips are kept as they are and only the
    // filters are reapplied, so chip selections carry over.
    if (keepFiltersAfterScan)
    {
        filterChanged();
        presetList->table.resized();
        presetList->repaint();
        scanPending = false;
        return;
    }

    // A full reload rebuilds the chips from the records, then selects the row of the preset the
    // processor has loaded.
    rebuildChips();
    presetList->table.resized();
    presetList->table.updateContent();
    presetList->repaint();
    selectCurrentProgram();
    scanPending = false;
}

void QelPresetBrowserComponent::rebuildChips()
{
    struct Soundbank
    {
        juce::String value, text;
    };
    std::vector<Soundbank> soundbanks;
    juce::StringArray tags;
    StringSetOfLowerCaseForms takenSoundbanks, takenTags;

    // A soundbank's value and display text are kept together so that sorting by text keeps them
    // paired; the first record with a given lower-case form supplies the text.
    for (const auto& record : presetList->allPresets)
    {
        if (isNewChipValue (record.soundbank, takenSoundbanks))
            soundbanks.push_back ({ record.soundbank, record.soundbankDisplayName });
        for (const auto& tag : record.tags)
            if (isNewChipValue (tag, takenTags))
                tags.add (tag);
    }

    // stable_sort keeps soundbanks whose texts compare equal in the order they were met.
    std::stable_sort (soundbanks.begin(), soundbanks.end(),
                      [] (const Soundbank& a, const Soundbank& b) { return a.text.compareIgnoreCase (b.text) < 0; });
    sortIgnoringCase (tags);

    juce::StringArray values, texts;
    for (const auto& soundbank : soundbanks)
    {
        values.add (soundbank.value);
        texts.add (soundbank.text);
    }
    soundbankFilterView->filterList->initializeAllComponents (values, texts);
    // Tag chips show their own value as their text.
    tagFilterView->filterList->initializeAllComponents (tags, tags);
}

void QelPresetBrowserComponent::selectCurrentProgram()
{
    presetList->selectPath (processor.getProgramFullPath());
}

void QelPresetBrowserComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Broadcasts that arrive while the list is hidden are ignored.
    if (! presetList->isVisible())
        return;

    // Any other broadcaster is a chip view, so the filters are reapplied.
    if (source != presetList.get())
    {
        filterChanged();
        return;
    }

    // A double click counts only for the callback it came with; a mark left over from a row
    // whose file had gone must not turn the next single click into load-and-close.
    const auto closeAfterLoading = presetList->doubleClicked;
    presetList->doubleClicked = false;

    // The fields always belong to the selected preset: when there is none any more (a search, a
    // filter or a rescan dropped it) or its file has gone, they are emptied, so that a save can
    // never write their texts into another preset.
    const auto record = presetList->getSelectedRecord();
    if (record.fullPath.isEmpty())
        clearSelectedFields();
    else
    {
        // When the selected preset's file has gone, the fields are emptied and the method returns
        // before any load, so a pending double click does not close the browser.
        if (! juce::File (record.fullPath).existsAsFile())
        {
            clearSelectedFields();
            return;
        }

        // Only a different preset is loaded, so selecting the current program's row, as
        // selectCurrentProgram does after each filter, does not reload it.
        if (processor.getProgramFullPath() != record.fullPath)
            processor.loadPreset (record.fullPath);

        presetInfo->updateData();
        // With false, setText sends no change message, so filling in the name does not count as an
        // edit.
        nameEditor.setText (record.name, false);
        nameEdited = false;

        for (auto* button : { saveButton.get(), deleteButton.get(), copyButton.get() })
            button->setVisible (true);
    }

    if (closeAfterLoading)
        closeBrowser();
}

void QelPresetBrowserComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == searchField.get())
    {
        // Each keystroke searches the list again.
        presetList->searchFor (searchField->getText());
    }
    else if (&editor == &nameEditor)
    {
        // Marks the name for renaming on the next save; full alpha on the save button shows there
        // is something to save.
        nameEdited = true;
        if (saveButton->getAlpha() < 1.0f)
            saveButton->setAlpha (1.0f);
    }
}

void QelPresetBrowserComponent::clearSelectedFields()
{
    presetInfo->clearData();
    nameEditor.setText ({}, false);
    nameEdited = false;
}

void QelPresetBrowserComponent::filterChanged()
{
    // The star and both chip selections are pushed into the list, the search runs again with the
    // current text, and the loaded preset's row is selected again.
    presetList->showFavoritesOnly = favoritesOnly;
    presetList->soundbankFilter = soundbankFilterView->filterList->getFilterStrings();
    presetList->tagFilter = tagFilterView->filterList->getFilterStrings();
    presetList->searchFor (searchField->getText());
    selectCurrentProgram();
}

void QelPresetBrowserComponent::readAllPresets (bool keepFilters)
{
    // scanPending makes buttonClicked ignore actions until timerCallback sees the list loaded.
    scanPending = true;
    keepFiltersAfterScan = keepFilters;

    const auto files = PresetFolderWalk::listPresetFiles (juce::File (presetRoot), fileExtension, true);

    clearSelectedFields();

    // A full reload clears the star and empties both chip views. Because initializeAllComponents
    // keeps only selections of chips that already exist, the rebuilt chips start unselected.
    if (! keepFilters)
    {
        favoritesOnly = false;
        presetList->showFavoritesOnly = false;
        favoritesButton->setToggleState (false, juce::dontSendNotification);
        soundbankFilterView->filterList->initializeAllComponents ({}, {});
        tagFilterView->filterList->initializeAllComponents ({}, {});
    }

    presetList->loadList (files);
}

//==============================================================================
void QelPresetBrowserComponent::closeBrowser()
{
    // The browser removes itself from its parent; the object is not deleted here.
    parentComponent.removeChildComponent (parentComponent.getIndexOfChildComponent (this));
}

void QelPresetBrowserComponent::showMessage (const juce::String& text)
{
    // Assigning a new dialog releases any previous message dialog.
    messageDialog = std::make_unique<QelDialogComponent> (this, text, juce::StringArray { "OK" }, scale, font.getHeight());
    // OK needs no action; the dialog removes itself when a button is pressed.
    messageDialog->onButtonClicked = [] (int) {};
    messageDialog->resized();
}

void QelPresetBrowserComponent::buttonClicked (juce::Button* button)
{
    if (scanPending)
    {
        // The star switches itself on a click; a click that changes nothing must not change its
        // look either.
        if (button == favoritesButton.get())
            favoritesButton->setToggleState (favoritesOnly, juce::dontSendNotification);
        return;
    }

    // Each action also requires its button to be on; for the flat text buttons the click flash
    // provides that.
    if (button == &closeButton && closeButton.getToggleState())
        closeBrowser();
    else if (button == &reloadButton && reloadButton.getToggleState())
        readAllPresets (false);
    else if (button == saveButton.get() && saveButton->getToggleState())
        saveSelected();
    else if (button == deleteButton.get() && deleteButton->getToggleState())
        askToDeleteSelected();
    else if (button == copyButton.get() && copyButton->getToggleState())
        duplicateSelected();
    else if (button == &openFolderButton && openFolderButton.getToggleState())
        openPresetFolder();
    else if (button == favoritesButton.get())
    {
        // The star's own toggle state becomes the favourites filter.
        favoritesOnly = favoritesButton->getToggleState();
        filterChanged();
    }
}

void QelPresetBrowserComponent::openPresetFolder()
{
    const juce::File folder (presetRoot);
    // If the preset folder does not exist, nothing happens and no message is shown.
    if (! folder.exists())
        return;
    // A null launchProcess or a failed start shows a message.
    if (launchProcess == nullptr || ! launchProcess (PresetFileCommands::openFolderCommand (folder)))
        showMessage ("The file manager could not be started.");
}

void QelPresetBrowserComponent::duplicateSelected()
{
    const auto record = presetList->getSelectedRecord();
    if (record.fullPath.isEmpty())
        return;

    const auto result = PresetFileCommands::duplicatePreset (juce::File (record.fullPath), juce::File (presetRoot));
    if (! result.ok)
    {
        showMessage (result.message);
        return;
    }

    // Rescans keeping the filters, then loads the copy.
    readAllPresets (true);
    processor.loadPreset (result.file.getFullPathName());
}

void QelPresetBrowserComponent::askToDeleteSelected()
{
    const auto record = presetList->getSelectedRecord();
    if (record.fullPath.isEmpty())
        return;

    deleteDialog = std::make_unique<QelDialogComponent> (this, "Delete the Preset \"" + record.name + "\" ?",
                                                         juce::StringArray { "CANCEL", "YES" }, scale, font.getHeight());
    // The record is captured now: the selection may change while the question is open, and
    // "YES" must delete the preset that was named.
    deleteDialog->onButtonClicked = [this, record] (int index)
    {
        // Index 0 is CANCEL and 1 is YES.
        if (index >= 1)
            deleteConfirmed (record);
    };
    deleteDialog->resized();
}

void QelPresetBrowserComponent::deleteConfirmed (const PresetData& record)
{
    const auto result = PresetFileCommands::deletePreset (juce::File (record.fullPath), juce::File (presetRoot));
    if (! result.ok)
    {
        showMessage (result.message);
        return;
    }

    auto& table = presetList->table;
    int row = -1;
    // Finds the deleted preset's row among the shown presets.
    for (int i = 0; i < presetList->shownPresets.size(); ++i)
        if (presetList->shownPresets.getReference (i).fullPath == record.fullPath)
            row = i;

    // Selects the row above, or row 1 when the deleted preset was first, provided at least two
    // rows exist. The neighbour is then loaded, so selectCurrentProgram finds it after the rescan.
    if (row >= 0 && presetList->getNumRows() >= 2)
        table.selectRow (row > 0 ? row - 1 : 1);

    const auto neighbour = presetList->getSelectedRecord();
    // The neighbour is loaded only if a different preset is now selected.
    if (neighbour.fullPath.isNotEmpty() && neighbour.fullPath != record.fullPath)
        processor.loadPreset (neighbour.fullPath);

    readAllPresets (true);
}

void QelPresetBrowserComponent::saveSelected()
{
    auto selected = presetList->getSelectedRecord();
    if (selected.fullPath.isEmpty())
        return;

    juce::StringArray problems;
    const auto typedName = nameEditor.getText().trim();

    // Renames only when a name was typed and it differs after trimming, so typing a trailing space
    // alone renames nothing.
    if (nameEdited && typedName != selected.name.trim())
    {
        const juce::File oldFile (selected.fullPath);
        const auto result = PresetFileCommands::renamePreset (oldFile, typedName, juce::File (presetRoot));
        if (! result.ok)
        {
            showMessage (result.message);
            return;
        }

        const auto newFile = result.file;
        // Both lists are updated in place so the table shows the new name before any rescan; only
        // the first matching record in each list changes.
        for (auto* list : { &presetList->allPresets, &presetList->shownPresets })
        {
            for (auto& record : *list)
            {
                if (record.fullPath == oldFile.getFullPathName())
                {
                    record.fullPath = newFile.getFullPathName();
                    record.relativePath = presetList->getRelativePresetPath (newFile);
                    record.name = newFile.getFileNameWithoutExtension();
                    break;
                }
            }
        }
        presetList->repaint();
        // A favourite's key holds its name. Should this write fail, the renamed preset keeps its
        // star and the closing write below stores it, or says that it could not.
        presetList->saveRelativeFavoritePresetPaths();

        // The processor's path follows the rename when it pointed to the old file or was empty.
        if (processor.getProgramFullPath() == oldFile.getFullPathName() || processor.getProgramFullPath().isEmpty()
            || processor.getProgramFullPath() == selected.fullPath)
        {
            processor.setProgramFullPath (newFile.getFullPathName());
            processor.setProgramNameInternal (newFile.getFileNameWithoutExtension());
        }
        nameEditor.setText (newFile.getFileNameWithoutExtension(), false);
        nameEdited = false;
    }

    PresetFileCommands::DescriptiveFields fields;
    fields.author = presetInfo->authorEditor.getText();
    fields.soundbank = presetInfo->soundbankEditor.getText();
    fields.tags = presetInfo->tagsEditor.getText();
    fields.description = presetInfo->descriptionEditor.getText();
    fields.authorChanged = presetInfo->authorChanged;
    fields.soundbankChanged = presetInfo->soundbankChanged;
    fields.tagsChanged = presetInfo->tagsChanged;
    fields.descriptionChanged = presetInfo->descriptionChanged;

    // Files are written only when some field was edited; the flags passed in fields tell the
    // command which fields to write.
    if (fields.authorChanged || fields.soundbankChanged || fields.tagsChanged || fields.descriptionChanged)
    {
        // Every selected row receives the same fields, so one edit can apply to several presets.
        const auto rows = presetList->table.getSelectedRows();
        for (int i = 0; i < rows.size(); ++i)
        {
            const auto row = rows[i];
            // A selected row index outside the shown list is skipped.
            if (! juce::isPositiveAndBelow (row, presetList->shownPresets.size()))
                continue;

            auto& shown = presetList->shownPresets.getReference (row);
            const juce::File file (shown.fullPath);
            // A row whose file has gone is skipped; the others are still written.
            if (! file.existsAsFile())
            {
                problems.add (PresetFileCommands::quotedName (shown.name) + " no longer exists.");
                continue;
            }

            const auto result = PresetFileCommands::writeDescriptiveAttributes (file, fields, juce::File (presetRoot));
            if (! result.ok)
            {
                problems.add (result.message);
                continue;
            }

            // Both the shown and the stored record are read back from the file, so the table and
            // chips built later from allPresets match what was written.
            shown.readFromFile();
            for (auto& record : presetList->allPresets)
            {
                if (record.fullPath == shown.fullPath)
                {
                    record.readFromFile();
                    break;
                }
            }
        }
    }

    // A failure here is reported in the same dialog as the other problems.
    if (! presetList->saveRelativeFavoritePresetPaths())
        problems.addIfNotAlreadyThere (favoritesNotSavedMessage);
    // The flags are cleared before updateData refills the fields from the selected record.
    presetInfo->authorChanged = presetInfo->soundbankChanged = presetInfo->tagsChanged = presetInfo->descriptionChanged = false;
    presetInfo->updateData();
    presetList->repaint();

    // The selection is read again, because a rename changes its path, and loaded so the processor
    // holds the saved file's contents.
    selected = presetList->getSelectedRecord();
    if (selected.fullPath.isNotEmpty())
        processor.loadPreset (selected.fullPath);

    // All problems appear in one dialog, one per line.
    if (! problems.isEmpty())
        showMessage (problems.joinIntoString ("\n"));
}
