#pragma once

#include "engine/documents/QelProperties.h"
#include "presets/FileDialogs.h"
#include "presets/browser/PresetInfoComponent.h"
#include "ui/QelUiInterfaces.h"
#include "ui/widgets/QelTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The colour-theme dialog: five built-in themes, the five colours as editable hexadecimal text,
// and themes saved to and loaded from small text files. Every change goes at once to the
// receiver (the editor panel); "X" hides the dialog and stores the theme under "Colors".
//
// The colour text: each colour's ARGB value in lower-case hexadecimal without leading zeros,
// followed by ";", in the order Background, Text, Title, LCD Background, LCD Text. Any text
// (setting, typed, or a theme file, which is outside input) gives five colours: a text that is
// not exactly five pieces gives the Default theme. Message thread only.
class QelColourDialog : public juce::Component, public juce::TextEditor::Listener
{
public:
    QelColourDialog (QelPropertiesBase* settingsToUse, juce::Component* parentToUse,
                     IColourChanged* colourChangedToUse);
    ~QelColourDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void textEditorTextChanged (juce::TextEditor& editor) override;

    void setActualColourAsText();
    juce::String getActualColoursAsString();
    void textToActualColours (juce::String text);

    // What the save and load choosers do with the file chosen (also called by tests, which do
    // not open the choosers). Saving over an existing file asks first (askToReplace), and only
    // while the dialog is open; a folder of the chosen name is never replaced, and that and a
    // failed write are said in the project's dialog.
    void saveColoursTo (const juce::File& file);
    void loadColoursFrom (const juce::File& file);

    // Where the save and load choosers open: the documents folder when it exists, else the home
    // folder (the file system's root without one). Always a folder, so no file name is suggested.
    static juce::File getChooserStart();

    // Writes the theme into a look-and-feel's custom colour ids 94001 to 94005.
    static void setThemeColourIds (juce::LookAndFeel& lookAndFeel, const juce::Array<juce::Colour>& colours);

    static const juce::Array<juce::Colour> DefaultColours;
    static const juce::Array<juce::Colour> GrayColours;
    static const juce::Array<juce::Colour> BlackColours;
    static const juce::Array<juce::Colour> YellowColours;
    static const juce::Array<juce::Colour> WhiteColours;

    // Theme files are a few dozen bytes; a larger file is not one.
    static constexpr juce::int64 maximumThemeFileBytes = 64 * 1024;

    const juce::String colorsKey{"Colors"};
    std::unique_ptr<QelTextButton> closeButton, defaultButton, grayButton, blackButton, yellowButton, whiteButton,
        saveColoursButton, loadColoursButton;
    QelPropertiesBase* settings;
    juce::Component* parent;
    IColourChanged* colourChanged;
    juce::TextEditor colourEditor;
    juce::TextEditor namesEditor;
    juce::StringArray colourNames{"Background", "Text", "Title", "LCD Background", "LCD Text"};
    juce::Array<juce::Colour> actualColours;
    std::unique_ptr<juce::FileChooser> fileChooser;

    // Asked before a theme file is replaced; by default the question is shown over the dialog
    // and held in replaceDialog, so it never answers after the dialog is gone.
    FileDialogs::ReplaceQuestion askToReplace;
    std::unique_ptr<QelDialogComponent> replaceDialog;
    std::unique_ptr<QelDialogComponent> messageDialog;

    // Shown in its parent and not closed with "X".
    bool isOpen() const;

private:
    void close();
    void chooseTheme (const juce::Array<juce::Colour>& theme);
    void saveColours();
    void loadColours();
    void applyColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelColourDialog)
};
