/*
 * Runs the colour-theme dialog: theme buttons, a read-only column of colour names beside an
 * editable column of hexadecimal values, and choosers that save and load theme files.
 * actualColours is the one piece of state: theme buttons, typed text and loaded files all set it,
 * setActualColourAsText mirrors it into the editor, and the editor's change callback parses the
 * text back and sends the colours to the receiver. The constructor starts from the stored setting
 * and close writes it back. Chooser callbacks hold SafePointers, so a dialog deleted while a
 * chooser is open is never touched.
 */
#include "presets/colours/QelColourDialog.h"

#include "engine/documents/PresetDocument.h"
#include "presets/ReplaceDialog.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

namespace
{
    // The colours keep the order of the literals, which is the order the colour text uses.
    juce::Array<juce::Colour> theme (std::initializer_list<juce::uint32> argb)
    {
        juce::Array<juce::Colour> colours;
        for (auto value : argb)
            colours.add (juce::Colour (value));
        return colours;
    }

    const juce::String colourFilePattern{"*.qelveskcolor"};

    // Gives -1 for anything that is not a hexadecimal digit, and textToActualColours skips such
    // characters.
    int hexDigitValue (juce::juce_wchar c)
    {
        if (c >= '0' && c <= '9')
            return (int) (c - '0');
        if (c >= 'a' && c <= 'f')
            return (int) (c - 'a') + 10;
        if (c >= 'A' && c <= 'F')
            return (int) (c - 'A') + 10;
        return -1;
    }
} // namespace

const juce::Array<juce::Colour> QelColourDialog::DefaultColours =
    theme ({0xff887766, 0xff232323, 0xff232323, 0xff667777, 0xff232323});
const juce::Array<juce::Colour> QelColourDialog::GrayColours =
    theme ({0xff222222, 0xffcccccc, 0xffcccccc, 0xff667777, 0xff232323});
const juce::Array<juce::Colour> QelColourDialog::BlackColours =
    theme ({0xff111111, 0xffcccccc, 0xffcccccc, 0xff667788, 0xff232323});
const juce::Array<juce::Colour> QelColourDialog::YellowColours =
    theme ({0xff121212, 0xffcccccc, 0xffbb9900, 0xff337755, 0xff232323});
const juce::Array<juce::Colour> QelColourDialog::WhiteColours =
    theme ({0xffcccccc, 0xff323232, 0xff343434, 0xffaa5544, 0xff232323});

QelColourDialog::QelColourDialog (QelPropertiesBase* settingsToUse, juce::Component* parentToUse,
                                  IColourChanged* colourChangedToUse)
    : settings (settingsToUse)
    , parent (parentToUse)
    , colourChanged (colourChangedToUse)
{
    auto makeButton = [] (const juce::String& text) { return std::make_unique<QelTextButton> (text, true); };
    closeButton = makeButton ("X");
    defaultButton = makeButton ("DEFAULT");
    grayButton = makeButton ("GRAY");
    blackButton = makeButton ("BLACK");
    yellowButton = makeButton ("YELLOW");
    whiteButton = makeButton ("WHITE");
    saveColoursButton = makeButton ("SAVE");
    loadColoursButton = makeButton ("LOAD");

    // The momentary buttons report the press and the release: the theme and close buttons act on
    // both (the second time changes nothing), SAVE and LOAD only on the press.
    closeButton->onClick = [this] { close(); };
    defaultButton->onClick = [this] { chooseTheme (DefaultColours); };
    grayButton->onClick = [this] { chooseTheme (GrayColours); };
    blackButton->onClick = [this] { chooseTheme (BlackColours); };
    yellowButton->onClick = [this] { chooseTheme (YellowColours); };
    whiteButton->onClick = [this] { chooseTheme (WhiteColours); };
    saveColoursButton->onClick = [this]
    {
        if (saveColoursButton->getToggleState())
            saveColours();
    };
    loadColoursButton->onClick = [this]
    {
        if (loadColoursButton->getToggleState())
            loadColours();
    };

    for (auto* button : {defaultButton.get(), grayButton.get(), blackButton.get(), yellowButton.get(),
                         whiteButton.get(), closeButton.get(), saveColoursButton.get(), loadColoursButton.get()})
        addAndMakeVisible (button);

    // Both editors use this font and share a top edge in resized, so each name lines up with its
    // value.
    const auto font = QelLookAndFeelBase::getFont (15.0f, juce::Font::plain, QelLookAndFeelBase::QelDefaultFontName);

    namesEditor.setMultiLine (true, true);
    namesEditor.setReadOnly (true);
    namesEditor.setFont (font);
    // Joined with CR LF like the colour text, one name per line.
    namesEditor.setText (colourNames.joinIntoString ("\r\n"), false);
    addAndMakeVisible (namesEditor);

    colourEditor.setMultiLine (true, true);
    colourEditor.setReadOnly (false);
    colourEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xff121212));
    colourEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff121212));
    colourEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff898989));
    colourEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff8989ff));
    colourEditor.setFont (font);
    // Every edit of the values reaches textEditorTextChanged; the destructor removes this
    // listener.
    colourEditor.addListener (this);
    colourEditor.setScrollbarsShown (false);
    addAndMakeVisible (colourEditor);

    // Tests may put another question in place of this default one.
    askToReplace = [this] (const juce::File& existing, std::function<void (bool)> answer)
    {
        // A chooser can finish after "X" closed the dialog: a question inside the hidden dialog
        // would wait unseen and pop up at the next opening, so the file is left as it is.
        if (! isOpen())
            return;
        ReplaceDialog::show (replaceDialog, *this, existing, std::move (answer));
    };

    // Without settings the empty text is not five pieces, so the dialog starts with the Default
    // theme.
    textToActualColours (settings != nullptr ? settings->getProperty (colorsKey, {}) : juce::String());
    setActualColourAsText();
    // Sends the colours to the receiver now, without waiting for the editor's change notification.
    applyColours();
}

QelColourDialog::~QelColourDialog() { colourEditor.removeListener (this); }

void QelColourDialog::setThemeColourIds (juce::LookAndFeel& lookAndFeel, const juce::Array<juce::Colour>& colours)
{
    // Stops at five colours, and at fewer when the array is shorter; the ids follow
    // QelColourId::background one by one.
    for (int i = 0; i < colours.size() && i < 5; ++i)
        lookAndFeel.setColour (QelColourId::background + i, colours[i]);
}

juce::String QelColourDialog::getActualColoursAsString()
{
    juce::String text;
    for (const auto& colour : actualColours)
        text << juce::String::toHexString (colour.getARGB()) << ";";
    return text;
}

void QelColourDialog::setActualColourAsText()
{
    // The framework's editor keeps a CR LF line end as LF, so the text set would never equal the
    // text read back: compare in its form, so that the theme already shown changes nothing.
    const auto text = getActualColoursAsString().replace (";", "\r\n").toUpperCase();
    if (colourEditor.getText() != text.replace ("\r\n", "\n"))
        colourEditor.setText (text, true);
}

void QelColourDialog::textToActualColours (juce::String text)
{
    juce::StringArray pieces;
    // removeEmptyStrings drops the empty piece after the final ";" and any blank lines, so
    // "ff232323;ff887766;" counts as two pieces.
    pieces.addTokens (text, ";", "/");
    pieces.removeEmptyStrings (true);

    // Any count other than five replaces the whole theme with Default rather than keeping the
    // colours that did parse.
    if (pieces.size() != DefaultColours.size())
    {
        actualColours = DefaultColours;
        return;
    }

    juce::Array<juce::Colour> colours;
    for (const auto& piece : pieces)
    {
        juce::uint32 argb = 0;
        // Characters that are not hexadecimal digits are skipped, so a piece of none gives 0; with
        // more than eight digits the earlier ones are shifted out and the last eight count.
        for (auto p = piece.getCharPointer(); !p.isEmpty(); ++p)
            if (const auto digit = hexDigitValue (*p); digit >= 0)
                argb = (argb << 4) | (juce::uint32) digit;
        colours.add (juce::Colour (argb));
    }
    actualColours = colours;
}

void QelColourDialog::textEditorTextChanged (juce::TextEditor&)
{
    // The editor's text holds LF line ends; a CR left before a ";" is skipped during parsing as a
    // character that is not a digit.
    textToActualColours (colourEditor.getText().replace ("\n", ";").replace ("\r\n", ";"));
    applyColours();
}

void QelColourDialog::applyColours()
{
    // A dialog without a receiver only keeps the colours.
    if (colourChanged != nullptr)
        colourChanged->updateColours (actualColours);
}

void QelColourDialog::chooseTheme (const juce::Array<juce::Colour>& chosen)
{
    // The receiver hears of the new theme only through the editor's change callback, which comes
    // when the shown text changes.
    actualColours = chosen;
    setActualColourAsText();
}

void QelColourDialog::close()
{
    // Leaving the parent makes isOpen false, which the chooser and write callbacks check before
    // showing anything.
    if (auto* p = getParentComponent())
        p->removeChildComponent (this);
    setVisible (false);
    // An open question or message goes with the dialog; an unanswered question writes nothing.
    replaceDialog.reset();
    messageDialog.reset();
    // The theme is stored only here, so a theme in use when the dialog is deleted without "X" is
    // not saved.
    if (settings != nullptr)
        settings->setProperty (colorsKey, getActualColoursAsString());
}

void QelColourDialog::saveColours()
{
    // The chooser is held in a member for as long as it is open; opening another replaces it.
    fileChooser = std::make_unique<juce::FileChooser> ("Save colors", getChooserStart(), colourFilePattern, true);
    juce::Component::SafePointer<QelColourDialog> self (this);
    FileDialogs::launch (*fileChooser,
                         juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                         [self] (const juce::FileChooser& chooser)
                         {
                             if (self != nullptr)
                                 self->saveColoursTo (chooser.getResult());
                         });
}

void QelColourDialog::loadColours()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Load colors", getChooserStart(), colourFilePattern, true);
    juce::Component::SafePointer<QelColourDialog> self (this);
    FileDialogs::launch (*fileChooser,
                         juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [self] (const juce::FileChooser& chooser)
                         {
                             if (self != nullptr)
                                 self->loadColoursFrom (chooser.getResult());
                         });
}

void QelColourDialog::saveColoursTo (const juce::File& file)
{
    // An empty path is what a cancelled chooser gives back.
    if (file.getFullPathName().isEmpty())
        return;
    // The text is taken now: the theme may change while the question is open.
    const auto text = getActualColoursAsString();
    juce::Component::SafePointer<QelColourDialog> self (this);
    FileDialogs::writeAfterAsking (
        file, askToReplace,
        [self, file, text]
        {
            // The write runs whether or not the dialog still exists; only the failure message
            // needs it open.
            if (! PresetDocument::writeFile (file, text) && self != nullptr && self->isOpen())
                ReplaceDialog::showWriteFailure (self->messageDialog, *self, file);
        },
        [self, file]
        {
            if (self != nullptr && self->isOpen())
                ReplaceDialog::showFolderInTheWay (self->messageDialog, *self, file);
        });
}

juce::File QelColourDialog::getChooserStart()
{
    // A chooser given a path that is no folder opens in its parent with its name as the file to
    // save: a missing ~/Documents would be suggested as a theme file named "Documents", and once
    // saved there, that folder could never be made.
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (documents.isDirectory())
        return documents;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (home.isDirectory())
        return home;
    // Falls back to the file system's root, so a folder is always returned.
    return juce::File ("/");
}

bool QelColourDialog::isOpen() const { return isVisible() && getParentComponent() != nullptr; }

void QelColourDialog::loadColoursFrom (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;
    // Whatever text comes back goes through the five-piece rule, so a file that is not a theme
    // gives the Default theme.
    textToActualColours (FileDialogs::readSmallTextFile (file, maximumThemeFileBytes));
    setActualColourAsText();
    applyColours();
}

void QelColourDialog::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff121212)); }

void QelColourDialog::resized()
{
    // The close button sits in the top-right corner; the two editors stand side by side below it,
    // each 300 pixels tall.
    closeButton->setBounds (getWidth() - 32, 2, 30, 30);
    namesEditor.setBounds (40, closeButton->getBottom() + 20, 160, 300);
    colourEditor.setBounds (namesEditor.getRight() + 20, namesEditor.getY(), 120, 300);

    juce::Rectangle<int> button (colourEditor.getRight() + 20, colourEditor.getY(), 100, 30);
    defaultButton->setBounds (button);
    for (auto* next : {grayButton.get(), blackButton.get(), yellowButton.get(), whiteButton.get()})
    {
        button.setY (button.getBottom() + 4);
        next->setBounds (button);
    }
    // A 24-pixel gap sets LOAD and SAVE apart from the theme buttons, which are 4 pixels apart.
    button.setY (button.getBottom() + 24);
    loadColoursButton->setBounds (button);
    button.setY (button.getBottom() + 4);
    saveColoursButton->setBounds (button);
}
