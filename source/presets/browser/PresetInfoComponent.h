#pragma once

#include "ui/widgets/QelButton.h"
#include "presets/browser/QelPresetListBox.h"

// Author, soundbank, tags and description of the selected preset, editable. An edit raises its
// field's flag, which tells the browser's save what to write; refilling clears the flags.
class PresetInfoComponent : public juce::Component,
                            public juce::TextEditor::Listener
{
public:
    PresetInfoComponent (QelPresetListBox& listToShow, const juce::Font& fontToUse, float zoom, juce::Button& saveButtonToDim,
                         juce::Component& owner);
    ~PresetInfoComponent() override;

    void resized() override;
    void textEditorTextChanged (juce::TextEditor&) override;

    // Refills the fields from the selected record (an empty record when none is selected).
    void updateData();

    // Empties the fields and clears the flags (a rescan).
    void clearData();

    // The font of labels and fields, at the current zoom.
    void applyFont();

    QelPresetListBox& list;
    juce::Label authorLabel, soundbankLabel, tagsLabel, descriptionLabel;
    juce::TextEditor authorEditor, soundbankEditor, tagsEditor, descriptionEditor;
    juce::String presetPath;
    juce::Font font;
    float scale;
    juce::Button& saveButton;
    juce::Component& parent;
    bool authorChanged = false, soundbankChanged = false, tagsChanged = false, descriptionChanged = false;

private:
    JUCE_DECLARE_NON_COPYABLE (PresetInfoComponent)
};

// A dimming overlay with a message and a row of buttons; reports the pressed button's index and
// then removes itself from the component it covers.
class QelDialogComponent : public juce::Component,
                           public juce::Button::Listener
{
public:
    QelDialogComponent (juce::Component* parentToCover, const juce::String& messageText, const juce::StringArray& buttonTexts,
                        float zoom, float fontHeightToUse);
    ~QelDialogComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::Component* parent;
    juce::String message;
    int dialogWidth, dialogHeight;
    juce::OwnedArray<QelButton> buttons;
    juce::Rectangle<int> dialogBounds;
    float fontHeight;
    int buttonHeight;
    std::function<void (int)> onButtonClicked;

private:
    JUCE_DECLARE_NON_COPYABLE (QelDialogComponent)
};
