/*
 * Shows and edits the selected preset's author, soundbank, tags and description, and also hosts
 * QelDialogComponent, the message box ReplaceDialog uses. The info panel loads the list's selected
 * record in updateData. As the user types it marks each edited field and brightens the shared save
 * button; a press of that button dims it again. QelDialogComponent adds itself over its parent on
 * construction, puts its buttons in one row along the dialog's bottom, and leaves the parent after
 * a button press or when destroyed.
 */
#include "presets/browser/PresetInfoComponent.h"

#include "ui/lookandfeel/QelLookAndFeel.h"

PresetInfoComponent::PresetInfoComponent (QelPresetListBox& listToShow, const juce::Font& fontToUse, float zoom,
                                          juce::Button& saveButtonToDim, juce::Component& owner)
    : list (listToShow), font (fontToUse), scale (zoom), saveButton (saveButtonToDim), parent (owner)
{
    // The labels and editors are always plain, whatever style the passed font had.
    font.setStyleFlags (juce::Font::plain);

    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor })
        editor->setBorder ({ 0, 0, 0, 0 });
    // The description wraps at word boundaries, and Return inserts a new line instead of ending
    // the edit.
    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setReturnKeyStartsNewLine (true);

    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
    {
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x66121212));
        editor->setJustification (juce::Justification::topLeft);
        editor->addListener (this);
    }

    authorLabel.setText ("Author:", juce::dontSendNotification);
    soundbankLabel.setText ("Soundbank:", juce::dontSendNotification);
    tagsLabel.setText ("Tags:", juce::dontSendNotification);
    descriptionLabel.setText ("Description:", juce::dontSendNotification);
    for (auto* label : { &authorLabel, &soundbankLabel, &tagsLabel, &descriptionLabel })
        label->setJustificationType (juce::Justification::centredLeft);

    applyFont();

    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
        addAndMakeVisible (editor);
    for (auto* label : { &authorLabel, &soundbankLabel, &tagsLabel, &descriptionLabel })
        addAndMakeVisible (label);

    // onClick is a single slot on a button owned elsewhere, and this lambda captures `this`.
    saveButton.onClick = [this]
    {
        if (saveButton.getToggleState())
            saveButton.setAlpha (0.5f);
    };
}

PresetInfoComponent::~PresetInfoComponent()
{
    // Clearing the lambda keeps a later click on the still-existing button from reaching a
    // destroyed panel.
    saveButton.onClick = nullptr;
}

void PresetInfoComponent::applyFont()
{
    for (auto* label : { &authorLabel, &soundbankLabel, &tagsLabel, &descriptionLabel })
        if (label->getFont() != font)
            label->setFont (font);
    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
    {
        editor->setFont (font);
        // setFont affects only text typed afterwards; applyFontToAllText restyles the text already
        // there.
        editor->applyFontToAllText (font);
    }
}

void PresetInfoComponent::updateData()
{
    // Save is dimmed and the flags are reset first; setText with false sends no change message, so
    // loading a record marks nothing as changed.
    saveButton.setAlpha (0.5f);
    authorChanged = soundbankChanged = tagsChanged = descriptionChanged = false;

    const auto record = list.getSelectedRecord();
    presetPath = record.fullPath;
    authorEditor.setText (record.author, false);
    soundbankEditor.setText (record.soundbank, false);
    // Tags are shown as one line joined by single spaces.
    tagsEditor.setText (record.tags.joinIntoString (" "), false);
    descriptionEditor.setText (record.description, false);

    // Show each text from its start; a long one would otherwise appear scrolled to its end.
    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
        editor->setCaretPosition (0);
}

void PresetInfoComponent::clearData()
{
    for (auto* editor : { &authorEditor, &soundbankEditor, &tagsEditor, &descriptionEditor })
        editor->setText ({}, false);
    authorChanged = soundbankChanged = tagsChanged = descriptionChanged = false;
}

void PresetInfoComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    const auto path = list.getSelectedRecord().fullPath;
    // Edits count only while the selected record names an existing file; otherwise no flag is set
    // and save stays dim.
    if (path.isEmpty() || ! juce::File (path).existsAsFile())
        return;

    if (&editor == &authorEditor)
        authorChanged = true;
    else if (&editor == &soundbankEditor)
        soundbankChanged = true;
    else if (&editor == &tagsEditor)
        tagsChanged = true;
    else if (&editor == &descriptionEditor)
        descriptionChanged = true;
    saveButton.setAlpha (1.0f);
}

void PresetInfoComponent::resized()
{
    // Example: at scale 0.75 with width 600, h is 24, g is 1 and labelWidth is 97; there are two
    // columns, and fieldWidth is 600 / 2 - 97 = 203.
    const auto h = (int) (32.0f * scale);
    const auto g = (int) (2.0f * scale);
    const auto labelWidth = (int) (130.0f * scale);
    const auto twoColumns = getWidth() > 350;
    const auto fieldWidth = (int) ((float) getWidth() / (twoColumns ? 2.0f : 1.0f) - (float) labelWidth);

    // The same size, moved down one row height plus the gap.
    const auto below = [h, g] (const juce::Component& above) { return above.getBounds().translated (0, h + g); };

    soundbankLabel.setBounds (0, 0, labelWidth, h);
    tagsLabel.setBounds (below (soundbankLabel));
    soundbankEditor.setBounds (labelWidth, 0, fieldWidth, h);
    tagsEditor.setBounds (below (soundbankEditor));

    // In two columns, author and description sit to the right, 4 × scale past soundbank and tags;
    // in one column they follow tags downward.
    if (twoColumns)
    {
        authorLabel.setBounds (soundbankEditor.getRight() + (int) (4.0f * scale), 0, labelWidth, h);
        descriptionLabel.setBounds (below (authorLabel));
        authorEditor.setBounds (authorLabel.getRight(), 0, fieldWidth, h);
        descriptionEditor.setBounds (below (authorEditor));
    }
    else
    {
        authorLabel.setBounds (below (tagsLabel));
        descriptionLabel.setBounds (below (authorLabel));
        authorEditor.setBounds (below (tagsEditor));
        descriptionEditor.setBounds (below (authorEditor));
    }
}

//==============================================================================
namespace
{
    // A momentary dialog button whose text has the dialog's font height.
    class DialogButton : public QelButton
    {
    public:
        // Momentary, so buttonClicked hears both the press and the release.
        DialogButton (const juce::String& buttonText, float textSize) : QelButton (buttonText, true) { fontSize = textSize; }
    };
}

QelDialogComponent::QelDialogComponent (juce::Component* parentToCover, const juce::String& messageText,
                                        const juce::StringArray& buttonTexts, float zoom, float fontHeightToUse)
    : parent (parentToCover),
      message (messageText),
      dialogWidth ((int) (600.0f * zoom)),
      dialogHeight ((int) (300.0f * zoom)),
      fontHeight (fontHeightToUse),
      buttonHeight ((int) (fontHeightToUse * 2.4f))
{
    for (const auto& text : buttonTexts)
    {
        auto* button = buttons.add (new DialogButton (text, fontHeight));
        button->addListener (this);
        addAndMakeVisible (button);
    }

    // With a parent, the dialog covers it fully and adds itself as its child; with none, it stays
    // unattached.
    if (parent != nullptr)
    {
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
        parent->addAndMakeVisible (this);
    }
}

QelDialogComponent::~QelDialogComponent()
{
    if (parent != nullptr)
        parent->removeChildComponent (this);
}

void QelDialogComponent::paint (juce::Graphics& g)
{
    // A translucent veil over the whole parent, with the opaque dialog box drawn on top.
    g.fillAll (juce::Colour (0x66000000));
    g.setColour (juce::Colour (0xff121212));
    g.fillRoundedRectangle (dialogBounds.toFloat(), 1.0f);
    g.setColour (juce::Colour (0xffaaaaaa));
    g.setFont (QelLookAndFeelBase::getFont (fontHeight, juce::Font::plain, QelLookAndFeelBase::QelDefaultFontName));
    auto textArea = dialogBounds.reduced (40);
    // Keeps the text area's width and height at zero or more for a very small dialog; the message
    // is fitted in at most 4 lines.
    textArea.setSize (juce::jmax (0, textArea.getWidth()), juce::jmax (0, textArea.getHeight()));
    g.drawFittedText (message, textArea, juce::Justification::centredTop, 4);
}

void QelDialogComponent::resized()
{
    // The dialog box is centred in the covered area.
    dialogBounds = { (getWidth() - dialogWidth) / 2, (getHeight() - dialogHeight) / 2, dialogWidth, dialogHeight };
    if (buttons.isEmpty())
        return;
    // The buttons share the dialog width equally, each 1 narrower to leave a gap: 600 wide with
    // two buttons gives x 0 and 300, each 299 wide.
    const auto bw = (int) ((float) dialogWidth / (float) buttons.size());
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (dialogBounds.getX() + i * bw, dialogBounds.getBottom() - buttonHeight, bw - 1, buttonHeight);
}

void QelDialogComponent::buttonClicked (juce::Button* button)
{
    // The release of a momentary button is ignored, so each press answers once.
    if (! button->getToggleState())
        return;

    // The index follows the order of buttonTexts, which is what ReplaceDialog::yesButton relies
    // on; a button of another type gives -1.
    const auto index = buttons.indexOf (dynamic_cast<QelButton*> (button));
    // The callback may destroy this dialog, for example by replacing its holder; the SafePointer
    // shows whether the dialog still exists before it removes itself.
    juce::Component::SafePointer<QelDialogComponent> self (this);
    if (onButtonClicked != nullptr)
        onButtonClicked (index);
    // The dialog leaves the parent but stays owned by whoever holds it.
    if (self != nullptr && parent != nullptr)
        parent->removeChildComponent (this);
}
