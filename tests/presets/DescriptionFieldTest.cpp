/*
 * Checks the preset browser's description field with descriptions that hold no blank at all,
 * typing into it key by key and saving through the browser. It then reads the field and the file
 * written on disk back. Every test sets up a HangGuard before anything else, so a frozen message
 * thread ends the program rather than stalling the suite. All presets are written through the
 * fixture before the browser opens, then selected one at a time by name. The last test paints the
 * field into an image and measures the lit columns of each line to see that the run wraps inside
 * the text width.
 */
#include "BrowserFixture.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace description_field
{
    // Longer than a 16-bit count of characters, and long enough that laying the rest of the run
    // out again for every line it wraps would keep the test from ending.
    constexpr int longRun = 200000;

    // A description without a single blank: letters, digits, a few signs, and characters of two
    // UTF-8 bytes, so that a byte or a character lost or added on the way shows.
    juce::String runWithoutBlanks (int length)
    {
        // The pattern holds 41 one-byte characters and four two-byte ones, so pattern.length() is
        // 45 characters.
        const auto pattern = juce::String::fromUTF8 ("abcdefghijklmnopqrstuvwxyz0123456789-_./&"
                                                     "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f");
        // Whole copies plus a cut piece give exactly `length` characters. For 300, that is 6
        // copies (270) plus the first 30. For longRun, it is 4444 copies (199980) plus the first
        // 20.
        return juce::String::repeatedString (pattern, length / pattern.length())
               + pattern.substring (0, length % pattern.length());
    }

    // Reads the file afresh from disk rather than trusting the field. A file that cannot be read
    // gives "(no document)", which matches no expected description, so the test fails with a
    // readable value.
    juce::String savedDescription (const juce::File& preset)
    {
        const auto document = PresetDocument::readFile (preset);
        return document != nullptr ? document->getStringAttribute ("description") : juce::String ("(no document)");
    }

    // Sends the key straight to the editor's keyPressed rather than through a window. It then lets
    // the fixture pump messages, so each key's effects are handled before the next key or the
    // save.
    void pressKey (juce::TextEditor& field, const juce::KeyPress& key)
    {
        field.keyPressed (key);
        BrowserFixture::pump();
    }

    // The ctrl shortcuts carry text character 0, so the editor treats them as commands and inserts
    // nothing.
    juce::KeyPress ctrlEnd() { return { juce::KeyPress::endKey, juce::ModifierKeys::ctrlModifier, 0 }; }
    juce::KeyPress ctrlHome() { return { juce::KeyPress::homeKey, juce::ModifierKeys::ctrlModifier, 0 }; }
    juce::KeyPress ctrlA() { return { 'a', juce::ModifierKeys::ctrlModifier, 0 }; }
    juce::KeyPress ctrlZ() { return { 'z', juce::ModifierKeys::ctrlModifier, 0 }; }
    juce::KeyPress backspace() { return { juce::KeyPress::backspaceKey, {}, 0 }; }
    // Key code and text character are both the character, which the editor inserts as typed text.
    juce::KeyPress typed (juce::juce_wchar character) { return { (int) character, {}, character }; }

    // Ends the test program when a test is still running after a very generous time: a field
    // that freezes the message thread would otherwise hang the suite instead of failing. No
    // test depends on how long anything takes.
    class HangGuard
    {
    public:
        // The watcher thread starts at once and waits at most two minutes for `finished`. The
        // predicate covers both early wake-ups and a notification sent before the wait began. On
        // timeout it writes to stderr and calls _Exit, which ends the process without running
        // destructors, since the stuck message thread would block an orderly shutdown.
        HangGuard()
            : watcher ([this]
                       {
                           std::unique_lock<std::mutex> lock (mutex);
                           if (! ended.wait_for (lock, std::chrono::minutes (2), [this] { return finished; }))
                           {
                               std::fputs ("The test hung: the message thread is still busy after two minutes.\n",
                                           stderr);
                               std::_Exit (1);
                           }
                       })
        {
        }

        // `finished` is set under the lock, so the watcher cannot check it between its test and
        // going to sleep and miss the notification. join then waits for the thread to return
        // before the members it uses are destroyed.
        ~HangGuard()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                finished = true;
            }
            ended.notify_all();
            watcher.join();
        }

    private:
        std::mutex mutex;
        std::condition_variable ended;
        bool finished = false;
        // Declared last, because members are built in declaration order: the thread starts in the
        // constructor and uses mutex, ended and finished at once.
        std::thread watcher;
    };

    // The first and last column of the area holding text ink (close to the fields' 0xcccccc),
    // or an empty range.
    juce::Range<int> inkedColumns (const juce::Image& image, juce::Rectangle<int> area)
    {
        // -1 marks "no ink seen yet". Only pixels with some alpha count, because the image starts
        // fully transparent.
        int first = -1, last = -1;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // A brightness above one half picks the light text pixels over the field's darker
                // background.
                if (c.getAlpha() > 0 && c.getBrightness() > 0.5f)
                {
                    first = first < 0 ? x : juce::jmin (first, x);
                    last = juce::jmax (last, x);
                }
            }
        // The range is half-open: ink seen at columns 5 and 9 gives Range (5, 10).
        return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
    }
}

// Every case is run on a short run of a few lines and on the long run, against ten preset files in
// all.
TEST (DescriptionField, AnEditTypedIntoARunWithoutBlanksLandsWhereItWasTypedAndIsSaved)
{
    using namespace description_field;
    // Declared before the fixture, so it is destroyed after it and still covers the fixture's
    // teardown.
    const HangGuard guard;
    BrowserFixture fixture;

    // Keys are pressed in order. `expected` maps the original description to what both the field
    // and the saved file must hold.
    struct Case
    {
        const char* what;
        std::vector<juce::KeyPress> keys;
        std::function<juce::String (const juce::String&)> expected;
    };
    using Text = const juce::String&;
    const Case cases[] {
        { "a character typed at the end", { ctrlEnd(), typed ('!') }, [] (Text s) { return s + "!"; } },
        { "a character typed at the start", { ctrlHome(), typed ('!') }, [] (Text s) { return "!" + s; } },
        { "the last character deleted", { ctrlEnd(), backspace() }, [] (Text s) { return s.dropLastCharacters (1); } },
        { "everything selected and typed over", { ctrlA(), typed ('x') }, [] (Text) { return juce::String ("x"); } },
        { "a character typed and taken back", { ctrlEnd(), typed ('!'), ctrlZ() }, [] (Text s) { return s; } },
    };
    const int lengths[] { 300, longRun };

    std::vector<std::tuple<const Case*, int, juce::File>> presets;
    for (const auto& c : cases)
        for (const auto length : lengths)
        {
            // Naming by the current count gives each preset its own file, Case0 to Case9.
            const auto name = "User/Case" + juce::String ((int) presets.size()) + ".qelvesk";
            const auto file = fixture.writeUserPreset (name, { { "description", runWithoutBlanks (length) } });
            presets.emplace_back (&c, length, file);
        }

    // The browser opens only after every preset exists, so all of them are there to select.
    auto& browser = fixture.open();
    auto& field = browser.presetInfo->descriptionEditor;

    for (const auto& [c, length, preset] : presets)
    {
        const auto original = runWithoutBlanks (length);
        const auto context = juce::String (c->what) + ", " + juce::String (length) + " characters";
        BrowserFixture::selectByName (browser, preset.getFileNameWithoutExtension());
        // ASSERT stops the test here: if another preset were shown, the keys would edit and save
        // the wrong file.
        ASSERT_EQ (browser.presetInfo->presetPath, preset.getFullPathName()) << context;

        field.grabKeyboardFocus();
        for (const auto& key : c->keys)
            pressKey (field, key);
        // The save button writes whatever the keys left in the field.
        BrowserFixture::press (*browser.saveButton);

        const auto expected = c->expected (original);
        // The save must not have raised a message in the browser.
        EXPECT_FALSE (BrowserFixture::isShowingMessage (browser)) << context;
        EXPECT_EQ (field.getText(), expected) << context << ": the field after saving";
        const auto saved = savedDescription (preset);
        // The lengths are compared on their own so a failure prints the two counts. The full
        // comparison below uses EXPECT_TRUE, so a mismatch does not print strings of up to 200000
        // characters.
        EXPECT_EQ (saved.length(), expected.length()) << context;
        EXPECT_TRUE (saved == expected) << context << ": the saved description differs";
    }
}

// Only the author is edited, so the description must go back to the file exactly as it was read.
TEST (DescriptionField, ARunWithoutBlanksIsHeldWholeAndSavedBackByteForByteWhenAnotherFieldIsEdited)
{
    using namespace description_field;
    const HangGuard guard;
    BrowserFixture fixture;

    // The third entry mixes words, a blank and a line break with the long run.
    const std::pair<const char*, juce::String> descriptions[] {
        { "a run of a few lines", runWithoutBlanks (300) },
        { "a long run", runWithoutBlanks (longRun) },
        { "words, a long run and words on a new line", "Fed from " + runWithoutBlanks (longRun) + "\nat the end" },
    };

    std::vector<juce::File> presets;
    for (const auto& [what, description] : descriptions)
        presets.push_back (fixture.writeUserPreset ("User/Text" + juce::String ((int) presets.size()) + ".qelvesk",
                                                    { { "author", "Bo" }, { "description", description } }));

    auto& browser = fixture.open();
    auto& field = browser.presetInfo->descriptionEditor;

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& [what, description] = descriptions[i];
        BrowserFixture::selectByName (browser, presets[i].getFileNameWithoutExtension());
        ASSERT_EQ (browser.presetInfo->presetPath, presets[i].getFullPathName()) << what;

        // Selecting all of it selects every character the file holds.
        field.grabKeyboardFocus();
        // Select-all must reach the last of up to 200000 characters, and selecting must not count
        // as a change to the description.
        pressKey (field, ctrlA());
        EXPECT_TRUE (field.getHighlightedText() == description)
            << what << ": " << field.getHighlightedText().length() << " of " << description.length() << " selected";
        EXPECT_FALSE (browser.presetInfo->descriptionChanged) << what;

        // Editing another field gives the save something to write while the description stays
        // unedited.
        BrowserFixture::type (browser.presetInfo->authorEditor, "Ann");
        BrowserFixture::press (*browser.saveButton);

        EXPECT_FALSE (BrowserFixture::isShowingMessage (browser)) << what;
        EXPECT_EQ (PresetDocument::readFile (presets[i])->getStringAttribute ("author"), "Ann") << what;
        const auto saved = savedDescription (presets[i]);
        // Comparing UTF-8 byte counts catches a two-byte character lost, doubled or changed into
        // single bytes.
        EXPECT_EQ (saved.getNumBytesAsUTF8(), description.getNumBytesAsUTF8()) << what;
        EXPECT_TRUE (saved == description) << what << ": the saved description differs";
    }
}

// The preset is loaded into the processor before the browser opens, so the browser must select the
// current program on its own.
TEST (DescriptionField, OpeningTheBrowserOnAPresetWithALongRunShowsTheRunWrappedInsideTheField)
{
    using namespace description_field;
    const HangGuard guard;
    BrowserFixture fixture;
    const auto description = runWithoutBlanks (longRun);
    const auto preset = fixture.writeUserPreset ("User/Long.qelvesk", { { "description", description } });
    fixture.processor->loadPreset (preset.getFullPathName());

    auto& browser = fixture.open();
    // The selection may arrive only after some messages have run, so the loop runs until the path
    // matches.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return browser.presetInfo->presetPath == preset.getFullPathName(); }))
        << "the browser selects the current program";
    auto& field = browser.presetInfo->descriptionEditor;
    EXPECT_TRUE (field.getText() == description);

    // The text is no wider than the field, and the run goes on over many lines.
    EXPECT_LE (field.getTextWidth(), field.getWidth());
    const auto lineHeight = field.getFont().getHeight();
    // At 45 characters per line, 200000 characters would still make over 4000 lines, so 100 lines
    // is a low bar for a run that wraps.
    EXPECT_GT ((float) field.getTextHeight(), 100.0f * lineHeight);

    // The field is one row high; made a few lines taller, it shows a line of the run on each,
    // full from the left to near the right edge of the text and not beyond it.
    field.setSize (field.getWidth(), juce::roundToInt (5.0f * lineHeight));
    // The last argument clears the image to transparent, so only what the field paints has alpha.
    juce::Image image (juce::Image::ARGB, field.getWidth(), field.getHeight(), true);
    {
        juce::Graphics g (image);
        field.paintEntireComponent (g, false);
    }
    const auto textLeft = field.getBorder().getLeft();
    // Text starts below the border plus the editor's top indent.
    const auto textTop = field.getBorder().getTop() + field.getTopIndent();
    const auto textWidth = field.getTextWidth();
    // Only four of the five lines are checked, because the fifth may be cut by the field's bottom
    // edge.
    for (int line = 0; line < 4; ++line)
    {
        const auto top = textTop + (int) std::ceil ((float) line * lineHeight);
        const auto bottom = textTop + (int) std::floor ((float) (line + 1) * lineHeight);
        const auto ink = inkedColumns (image, { 0, top, field.getWidth(), bottom - top });
        ASSERT_FALSE (ink.isEmpty()) << "line " << line << " shows nothing";
        // Each line must start within three pixels of the text's left edge and indent.
        EXPECT_LT (ink.getStart(), textLeft + field.getLeftIndent() + 3) << "line " << line;
        // A line must reach past three quarters of the text width, so it is filled rather than
        // broken short.
        EXPECT_GT (ink.getEnd(), textLeft + textWidth * 3 / 4) << "line " << line << " is not full";
        EXPECT_LE (ink.getEnd(), textLeft + textWidth) << "line " << line << " goes beyond the text's width";
    }
}
