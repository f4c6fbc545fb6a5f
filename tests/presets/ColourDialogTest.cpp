/*
 * Tests the colour-theme dialog from outside, through its buttons, its colour editor, its parser
 * and its save and load calls. Each test gets a fresh fixture with a temporary home, a settings
 * object, a parent component and a recording panel, then opens the dialog inside the parent. The
 * panel implements IColourChanged, so every theme the dialog announces is both recorded in order
 * and written into a look-and-feel. That lets tests compare what was sent with what the colour ids
 * now hold. Stored settings are read back under the "Colors" key, and after actions that post
 * messages the tests call deliverPendingMessages so updates land before the checks.
 */
#include "presets/DialogText.h"
#include "presets/PresetTestSupport.h"
#include "presets/colours/QelColourDialog.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

#include <sys/stat.h>

namespace
{
    using Theme = juce::Array<juce::Colour>;

    // Builds a theme from raw ARGB values in the order given; comparisons with what the dialog
    // sends are element by element, so the order of the values matters.
    Theme themeOf (std::initializer_list<juce::uint32> argb)
    {
        Theme t;
        for (auto v : argb)
            t.add (juce::Colour (v));
        return t;
    }

    // The panel's part: receives each theme and puts it into the look-and-feel's colour ids.
    struct Panel : IColourChanged
    {
        juce::LookAndFeel_V4 lookAndFeel;
        // Every theme handed to updateColours, in arrival order; tests use its size to count
        // notifications and its first entry to see what building the dialog sent.
        juce::Array<Theme> received;

        void updateColours (juce::Array<juce::Colour> colours) override
        {
            received.add (colours);
            // Applying the colours through the dialog's own static helper means ids() shows
            // exactly what the dialog would set on a look-and-feel.
            QelColourDialog::setThemeColourIds (lookAndFeel, colours);
        }

        // Reads the colour ids back in ascending order from background to lcdText, so the result
        // lines up with the five-colour themes it is compared with.
        Theme ids()
        {
            Theme t;
            for (int id = QelColourId::background; id <= QelColourId::lcdText; ++id)
                t.add (lookAndFeel.findColour (id));
            return t;
        }
    };

    class ColourDialog : public ::testing::Test
    {
    protected:
        // Declared first so it is destroyed last, after the settings, dialog and folder that refer
        // to paths inside it.
        TempHome home;
        // The dialog gets this object by pointer, so it reads and writes the same settings that
        // stored() inspects.
        QelProperties settings{"QEL-Vesk-X", "qelvesk", nullptr, 0};
        juce::Component editorPanel;
        Panel panel;
        // Held by pointer so open() can build a new dialog within one test; declared after panel
        // and editorPanel, so it is destroyed before them.
        std::unique_ptr<QelColourDialog> dialog;
        juce::File folder;

        ColourDialog()
        {
            // A themes folder inside the temporary home keeps saved files apart from the home
            // itself, which the chooser test checks for a Documents entry.
            folder = home.path().getChildFile ("themes");
            folder.createDirectory();
        }

        QelColourDialog& open()
        {
            // Each call replaces any earlier dialog, and building it is what applies the stored
            // theme, so settings must be changed before calling.
            dialog = std::make_unique<QelColourDialog> (&settings, &editorPanel, &panel);
            dialog->setBounds (0, 0, 600, 400);
            editorPanel.addAndMakeVisible (*dialog);
            // Lets any messages posted while the dialog was built and shown run before the test
            // inspects the panel.
            deliverPendingMessages();
            return *dialog;
        }

        juce::String stored() { return settings.getProperty ("Colors", "<none>"); }
    };

    // Expected for an empty setting, for text that does not yield exactly five colours, and for
    // files that cannot be used.
    const Theme defaultTheme = themeOf ({0xff887766, 0xff232323, 0xff232323, 0xff667777, 0xff232323});
} // namespace

TEST_F (ColourDialog, BuiltInThemesSetTheColourIdsTheFieldAndTheStoredText)
{
    struct Case
    {
        const char* button;
        Theme colours;
        juce::String storedText;
    } cases[] = {
        {"GRAY", themeOf ({0xff222222, 0xffcccccc, 0xffcccccc, 0xff667777, 0xff232323}),
         "ff222222;ffcccccc;ffcccccc;ff667777;ff232323;"},
        {"BLACK", themeOf ({0xff111111, 0xffcccccc, 0xffcccccc, 0xff667788, 0xff232323}),
         "ff111111;ffcccccc;ffcccccc;ff667788;ff232323;"},
        {"YELLOW", themeOf ({0xff121212, 0xffcccccc, 0xffbb9900, 0xff337755, 0xff232323}),
         "ff121212;ffcccccc;ffbb9900;ff337755;ff232323;"},
        {"WHITE", themeOf ({0xffcccccc, 0xff323232, 0xff343434, 0xffaa5544, 0xff232323}),
         "ffcccccc;ff323232;ff343434;ffaa5544;ff232323;"},
        {"DEFAULT", defaultTheme, "ff887766;ff232323;ff232323;ff667777;ff232323;"},
    };

    auto& d = open();
    EXPECT_EQ (panel.ids(), defaultTheme) << "an empty setting gives the Default theme";
    std::map<juce::String, QelTextButton*> buttons{{"GRAY", d.grayButton.get()},
                                                   {"BLACK", d.blackButton.get()},
                                                   {"YELLOW", d.yellowButton.get()},
                                                   {"WHITE", d.whiteButton.get()},
                                                   {"DEFAULT", d.defaultButton.get()}};
    for (const auto& c : cases)
    {
        // Buttons are looked up by the case's name; every name in cases must be in the map, since
        // operator[] would otherwise insert a null pointer.
        Mouse::click (*buttons[c.button]);
        deliverPendingMessages();
        EXPECT_EQ (panel.ids(), c.colours) << c.button;
        // The stored form is lower-case eight-digit hex with a semicolon after each colour, the
        // last one included.
        EXPECT_EQ (d.getActualColoursAsString(), c.storedText) << c.button;
        // Set as lines ending in CR LF; the framework's editor reads them back with LF.
        EXPECT_EQ (d.colourEditor.getText(), c.storedText.toUpperCase().replace (";", "\n")) << c.button;

        // Closing takes the dialog off its parent and writes the current theme to the settings;
        // the dialog is added back at the end of each pass so the next button can be clicked.
        Mouse::click (*d.closeButton);
        EXPECT_FALSE (d.isVisible()) << c.button;
        EXPECT_EQ (d.getParentComponent(), nullptr) << c.button;
        EXPECT_EQ (stored(), c.storedText) << c.button;
        editorPanel.addAndMakeVisible (d);
    }
}

TEST_F (ColourDialog, ChoosingTheThemeAlreadyShownSendsNoFurtherChange)
{
    auto& d = open();
    Mouse::click (*d.yellowButton);
    deliverPendingMessages();
    // Counts notifications after the first click, so the second identical click can be checked for
    // adding none.
    const auto count = panel.received.size();
    Mouse::click (*d.yellowButton);
    deliverPendingMessages();
    EXPECT_EQ (panel.received.size(), count);
}

TEST_F (ColourDialog, AnyTextGivesFiveColoursOrTheDefaultTheme)
{
    struct Case
    {
        const char* description;
        juce::String text;
        Theme expected;
    } cases[] = {
        {"five pieces", "ff000000;ffffffff;ff0000ff;ff00ff00;ffff0000;",
         themeOf ({0xff000000, 0xffffffff, 0xff0000ff, 0xff00ff00, 0xffff0000})},
        {"no final separator", "1;2;3;4;5", themeOf ({1, 2, 3, 4, 5})},
        {"four pieces", "ff000000;ffffffff;ff0000ff;ff00ff00;", defaultTheme},
        {"six pieces", "1;2;3;4;5;6;", defaultTheme},
        {"blank pieces do not count", " ; 1;\r\n;2;\t;3;4;  ;5;;", themeOf ({1, 2, 3, 4, 5})},
        {"non-hex characters are skipped", "f-f x1 2;g;zz10;A b C;#ffEEddCC;",
         themeOf ({0xff12, 0, 0x10, 0xabc, 0xffeeddcc})},
        {"only the last eight digits count", "123456789abcdef0;1;2;3;4;", themeOf ({0x9abcdef0, 1, 2, 3, 4})},
        {"text between slashes is not split", "/1;2/;3;4;5;6;", themeOf ({0x12, 3, 4, 5, 6})},
        {"an unclosed slash runs to the end", "1;2;3;4;/5;6", themeOf ({1, 2, 3, 4, 0x56})},
        {"an unclosed slash that leaves four pieces", "1;2;3;/4;5;6", defaultTheme},
        {"empty text", "", defaultTheme},
        {"binary noise", juce::String::fromUTF8 ("\xff\xfe\x00\x01", 4), defaultTheme},
    };

    // Worked examples: "f-f x1 2" keeps f, f, 1, 2 and gives 0xff12; "g" has no hex digit and
    // gives 0; "123456789abcdef0" keeps its last eight digits, 0x9abcdef0. Between slashes "1;2"
    // stays one piece, 0x12, leaving five pieces; "1;2;3;/4;5;6" gives 1, 2, 3, 0x456, only four,
    // so Default.
    auto& d = open();
    for (const auto& c : cases)
    {
        // The parser is called directly, without clicks; each case must give its result regardless
        // of what the case before left in actualColours.
        d.textToActualColours (c.text);
        EXPECT_EQ (d.actualColours, c.expected) << c.description;
    }
}

TEST_F (ColourDialog, TypedTextFallsBackToDefaultUntilItHoldsFivePiecesAndIsNotRewritten)
{
    auto& d = open();
    Mouse::click (*d.blackButton);
    deliverPendingMessages();

    // Only four lines, so the panel falls back to Default, while the editor keeps the text as
    // typed except that CR LF comes back as LF.
    d.colourEditor.setText ("FF000000\r\nFFFFFFFF\r\nFFFFFFFF\r\nFF000000\r\n", true);
    deliverPendingMessages();
    EXPECT_EQ (panel.ids(), defaultTheme);
    EXPECT_EQ (d.colourEditor.getText(), "FF000000\nFFFFFFFF\nFFFFFFFF\nFF000000\n");

    d.colourEditor.moveCaretToEnd();
    // A fifth line completes the theme; the editor keeps this line in lower case as typed rather
    // than rewriting it in upper case.
    d.colourEditor.insertTextAtCaret ("ff00ff00\n");
    deliverPendingMessages();
    EXPECT_EQ (panel.ids(), themeOf ({0xff000000, 0xffffffff, 0xffffffff, 0xff000000, 0xff00ff00}));
    EXPECT_EQ (d.colourEditor.getText(), "FF000000\nFFFFFFFF\nFFFFFFFF\nFF000000\nff00ff00\n");
}

TEST_F (ColourDialog, StoredThemeIsAppliedWhenTheDialogIsBuilt)
{
    struct Case
    {
        juce::String setting;
        Theme expected;
    } cases[] = {
        {"ff121212;ffcccccc;ffbb9900;ff337755;ff232323;",
         themeOf ({0xff121212, 0xffcccccc, 0xffbb9900, 0xff337755, 0xff232323})},
        {"not a theme", defaultTheme},
        {"1;2;3;", defaultTheme},
    };
    for (const auto& c : cases)
    {
        settings.setProperty ("Colors", c.setting);
        // Cleared so that the first entry after open() is the theme sent while this build ran.
        panel.received.clear();
        open();
        ASSERT_FALSE (panel.received.isEmpty()) << c.setting;
        EXPECT_EQ (panel.received.getFirst(), c.expected) << c.setting;
        EXPECT_EQ (panel.ids(), c.expected) << c.setting;
        // An unusable setting is left as it was rather than replaced by the Default text.
        EXPECT_EQ (stored(), c.setting) << "building the dialog writes nothing";
    }
}

TEST_F (ColourDialog, SavedThemeLoadsBackUnderTheNameChosen)
{
    auto& d = open();
    Mouse::click (*d.whiteButton);
    deliverPendingMessages();
    const auto file = folder.getChildFile ("mine");
    // The file is given as a chooser would return it, and the name is used exactly.
    d.saveColoursTo (file);
    EXPECT_EQ (file.loadFileAsString(), "ffcccccc;ff323232;ff343434;ffaa5544;ff232323;");
    EXPECT_FALSE (folder.getChildFile ("mine.qelveskcolor").exists()) << "no extension is added";

    // Default is applied first, so a passing check shows the load set the colours and not the
    // earlier click.
    Mouse::click (*d.defaultButton);
    deliverPendingMessages();
    d.loadColoursFrom (file);
    deliverPendingMessages();
    EXPECT_EQ (panel.ids(), themeOf ({0xffcccccc, 0xff323232, 0xff343434, 0xffaa5544, 0xff232323}));
}

TEST_F (ColourDialog, SavingOverAnExistingThemeFileAsksFirst)
{
    auto& d = open();
    juce::Array<juce::File> asked;
    bool answer = false;
    // Replacing the confirmation hook lets the test answer at once and record which file was asked
    // about; the reply decides whether writing goes ahead.
    d.askToReplace = [&] (const juce::File& existing, std::function<void (bool)> reply)
    {
        asked.add (existing);
        reply (answer);
    };

    const auto existing = folder.getChildFile ("old.qelveskcolor");
    existing.replaceWithText ("1;2;3;4;5;");
    d.saveColoursTo (existing);
    EXPECT_EQ (asked, juce::Array<juce::File> ({existing}));
    EXPECT_EQ (existing.loadFileAsString(), "1;2;3;4;5;") << "no: the file stays";

    answer = true;
    d.saveColoursTo (existing);
    EXPECT_EQ (existing.loadFileAsString(), "ff887766;ff232323;ff232323;ff667777;ff232323;") << "yes: replaced";

    const auto fresh = folder.getChildFile ("fresh.qelveskcolor");
    d.saveColoursTo (fresh);
    EXPECT_EQ (asked.size(), 2) << "a new file is written without asking";
    EXPECT_TRUE (fresh.existsAsFile());

    d.saveColoursTo (juce::File()); // a cancelled chooser
    // The count is unchanged: an empty file neither prompts nor writes.
    EXPECT_EQ (asked.size(), 2);
}

TEST_F (ColourDialog, LoadingAnyFileGivesFiveColoursOrTheDefaultTheme)
{
    auto& d = open();
    const auto opposite = folder.getChildFile ("opposite.qelveskcolor");
    opposite.replaceWithText ("ff000000;ffffffff;ffffffff;ff000000;ffffffff;");
    // Five colours and then blanks: without the size limit this would give a theme of its own.
    const auto big = folder.getChildFile ("big.qelveskcolor");
    // The five colours take 45 bytes; adding one space per allowed byte pushes the file past
    // maximumThemeFileBytes, so it must be refused whole even though dropping blanks would leave
    // five colours.
    big.replaceWithText ("ff000000;ffffffff;ffffffff;ff000000;ffffffff;"
                         + juce::String::repeatedString (" ", (int) QelColourDialog::maximumThemeFileBytes));
    const auto noise = folder.getChildFile ("noise.qelveskcolor");
    {
        // A fixed seed makes the noise the same on every run.
        juce::Random random (7);
        juce::MemoryBlock bytes (3000);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        noise.replaceWithData (bytes.getData(), bytes.getSize());
    }
    const auto fifo = folder.getChildFile ("pipe.qelveskcolor");
    // Opening a FIFO with no writer for reading blocks, so this case checks that loading returns
    // anyway with the Default theme.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        const char* description;
        juce::File file;
        Theme expected;
    } cases[] = {
        {"black, white, white, black, white", opposite,
         themeOf ({0xff000000, 0xffffffff, 0xffffffff, 0xff000000, 0xffffffff})},
        {"missing file", folder.getChildFile ("missing"), defaultTheme},
        {"a folder", folder, defaultTheme},
        {"a pipe nobody writes to", fifo, defaultTheme},
        {"a device", juce::File ("/dev/zero"), defaultTheme},
        {"a very large file", big, defaultTheme},
    };

    for (const auto& c : cases)
    {
        // Yellow is applied before each load so that a fallback to Default is a visible change.
        Mouse::click (*d.yellowButton);
        deliverPendingMessages();
        d.loadColoursFrom (c.file);
        deliverPendingMessages();
        EXPECT_EQ (panel.ids(), c.expected) << c.description;
        // The editor shows the theme actually in use, upper-cased with one colour per line, even
        // when the file gave nothing usable.
        EXPECT_EQ (d.colourEditor.getText(), d.getActualColoursAsString().replace (";", "\n").toUpperCase())
            << c.description;
    }

    // Random bytes may or may not parse into five colours, so only the count is checked: either
    // the file's five or the Default five.
    d.loadColoursFrom (noise);
    EXPECT_EQ (d.actualColours.size(), 5);
}

TEST_F (ColourDialog, ChildrenAndLayout)
{
    auto& d = open();
    const std::map<juce::Component*, juce::String> names{
        {d.defaultButton.get(), "DEFAULT"},  {d.grayButton.get(), "GRAY"},        {d.blackButton.get(), "BLACK"},
        {d.yellowButton.get(), "YELLOW"},    {d.whiteButton.get(), "WHITE"},      {d.closeButton.get(), "X"},
        {d.saveColoursButton.get(), "SAVE"}, {d.loadColoursButton.get(), "LOAD"}, {&d.namesEditor, "names"},
        {&d.colourEditor, "colours"}};
    juce::StringArray order;
    // getChildren lists children in z-order from back to front, so the expected order is the order
    // they were added.
    for (auto* child : d.getChildren())
    {
        EXPECT_TRUE (child->isVisible());
        // Unknown children are named "?" so that any extra child fails the order check.
        order.add (names.count (child) != 0 ? names.at (child) : "?");
    }
    EXPECT_EQ (order, juce::StringArray (
                          {"DEFAULT", "GRAY", "BLACK", "YELLOW", "WHITE", "X", "SAVE", "LOAD", "names", "colours"}));

    struct Case
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    } cases[] = {
        {d.closeButton.get(), {568, 2, 30, 30}},          {&d.namesEditor, {40, 52, 160, 300}},
        {&d.colourEditor, {220, 52, 120, 300}},           {d.defaultButton.get(), {360, 52, 100, 30}},
        {d.grayButton.get(), {360, 86, 100, 30}},         {d.blackButton.get(), {360, 120, 100, 30}},
        {d.yellowButton.get(), {360, 154, 100, 30}},      {d.whiteButton.get(), {360, 188, 100, 30}},
        {d.loadColoursButton.get(), {360, 242, 100, 30}}, {d.saveColoursButton.get(), {360, 276, 100, 30}},
    };
    // In a 600-wide dialog the close button ends 2 from the right edge (568 + 30 = 598). Preset
    // buttons step down by 34 from y 52, and Load starts 24 below White's bottom (218 to 242).
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.component->getName();

    EXPECT_TRUE (d.namesEditor.isReadOnly());
    EXPECT_EQ (d.namesEditor.getText(), "Background\nText\nTitle\nLCD Background\nLCD Text");
    EXPECT_FALSE (d.colourEditor.isReadOnly());
    EXPECT_TRUE (d.colourEditor.isMultiLine());
    EXPECT_EQ (d.colourEditor.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff898989));
}

TEST_F (ColourDialog, AThemeThatCannotBeWrittenIsReportedInTheDialog)
{
    auto& d = open();
    const auto target = folder.getChildFile ("gone/mine.qelveskcolor"); // its folder is missing
    d.saveColoursTo (target);
    ASSERT_NE (d.messageDialog, nullptr);
    EXPECT_EQ (d.messageDialog->getParentComponent(), &d);
    EXPECT_EQ (d.messageDialog->message, "The File \"mine.qelveskcolor\" could not be written.");
    EXPECT_FALSE (target.exists());

    // Pressing the first button takes the message off the dialog, while messageDialog still points
    // at it.
    Mouse::press (*d.messageDialog->buttons[0]);
    EXPECT_EQ (d.messageDialog->getParentComponent(), nullptr);

    d.saveColoursTo (folder.getChildFile ("fine.qelveskcolor"));
    // messageDialog may still hold the old message, so the check is on its parent rather than on
    // null.
    EXPECT_EQ (d.messageDialog->getParentComponent(), nullptr) << "a save that works says nothing";
}

TEST_F (ColourDialog, NoReplaceQuestionOpensOrStaysInAClosedDialog)
{
    auto& d = open();
    const auto existing = folder.getChildFile ("old.qelveskcolor");
    existing.replaceWithText ("1;2;3;4;5;");
    // True only while a replace question exists and is shown in the given parent.
    const auto questionShownIn = [&d] (juce::Component& parent)
    { return d.replaceDialog != nullptr && d.replaceDialog->getParentComponent() == &parent; };

    // A question open when "X" closes the dialog goes with it, unanswered.
    d.saveColoursTo (existing);
    ASSERT_TRUE (questionShownIn (d));
    Mouse::click (*d.closeButton);
    EXPECT_FALSE (questionShownIn (d));
    editorPanel.addAndMakeVisible (d);
    EXPECT_FALSE (questionShownIn (d)) << "the question does not come back with the dialog";

    // A chooser that finishes after "X" asks nothing and replaces nothing.
    Mouse::click (*d.closeButton);
    d.saveColoursTo (existing);
    EXPECT_FALSE (questionShownIn (d));
    EXPECT_EQ (existing.loadFileAsString(), "1;2;3;4;5;");
    editorPanel.addAndMakeVisible (d);
    // Showing the dialog again must not bring a question back either.
    d.setVisible (true);
    EXPECT_FALSE (questionShownIn (d));
}

// A theme file name of the longest length a file may have: the question and the failure message
// shorten it, so that what is asked or what went wrong still shows in the lines drawn.
TEST_F (ColourDialog, MessagesShortenALongFileNameAndStillShowTheQuestionAndTheReason)
{
    auto& d = open();
    // The 30-character phrase repeated nine times gives 270 characters, cut to 255.
    const auto name = juce::String::repeatedString ("A Very Long Colour Theme Name ", 9).substring (0, 255);
    const auto existing = folder.getChildFile (name);
    // Written under a short name and moved: a temporary file beside it could not be named.
    const auto written = folder.getChildFile ("short");
    ASSERT_TRUE (written.replaceWithText ("1;2;3;4;5;") && written.moveFileTo (existing));
    const auto ellipsis = juce::String::charToString (0x2026);

    // Both checks look at the end of the drawn text: the name is cut with an ellipsis, so the
    // closing quote and the question or reason still show.
    d.saveColoursTo (existing);
    ASSERT_NE (d.replaceDialog, nullptr);
    EXPECT_TRUE (drawnText (*d.replaceDialog).endsWith (ellipsis + "\"?")) << drawnText (*d.replaceDialog);
    Mouse::press (*d.replaceDialog->buttons[0]);
    EXPECT_EQ (existing.loadFileAsString(), "1;2;3;4;5;");

    d.saveColoursTo (folder.getChildFile ("gone").getChildFile (name));
    ASSERT_NE (d.messageDialog, nullptr);
    EXPECT_TRUE (drawnText (*d.messageDialog).endsWith (ellipsis + "\"couldnotbewritten.")) << drawnText (*d.messageDialog);
}

// The choosers open in a folder that exists, so that they suggest no file: in a home without
// ~/Documents the home itself. A chooser that hands back where it started writes nothing there,
// and nothing named Documents ever appears.
TEST_F (ColourDialog, ChoosersStartInAFolderThatExistsAndNoFileNamedDocumentsIsWritten)
{
    auto& d = open();
    const auto documents = home.path().getChildFile ("Documents");
    ASSERT_FALSE (documents.exists());

    // With no Documents folder the start is the home folder itself.
    const auto start = QelColourDialog::getChooserStart();
    EXPECT_EQ (start, home.path());
    EXPECT_TRUE (start.isDirectory());

    // The start folder is passed as if a chooser had returned it: saving must refuse because a
    // folder has that name, and loading must give Default.
    d.saveColoursTo (start);
    d.loadColoursFrom (start);
    deliverPendingMessages();
    EXPECT_FALSE (documents.exists()) << "a theme file took the documents folder's name";
    EXPECT_EQ (panel.ids(), defaultTheme);
    ASSERT_NE (d.messageDialog, nullptr);
    EXPECT_EQ (d.messageDialog->getParentComponent(), &d);
    EXPECT_TRUE (d.messageDialog->message.endsWith (" was not written: a folder of that name exists."))
        << d.messageDialog->message;

    ASSERT_TRUE (documents.createDirectory());
    EXPECT_EQ (QelColourDialog::getChooserStart(), documents) << "the documents folder once it exists";
}

TEST_F (ColourDialog, SavingOverAFolderOfTheSameNameWritesNothingAndSaysAFolderExists)
{
    auto& d = open();
    const auto themeFolder = folder.getChildFile ("mine.qelveskcolor");
    ASSERT_TRUE (themeFolder.createDirectory());
    // Replacing is always approved here, so the refusal can only come from the target being a
    // folder.
    d.askToReplace = [] (const juce::File&, std::function<void (bool)> reply) { reply (true); };

    d.saveColoursTo (themeFolder);
    EXPECT_TRUE (themeFolder.isDirectory());
    // Nothing was written inside the folder either.
    EXPECT_EQ (themeFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    ASSERT_NE (d.messageDialog, nullptr);
    EXPECT_EQ (d.messageDialog->message, "The File \"mine.qelveskcolor\" was not written: a folder of that name exists.");
}
