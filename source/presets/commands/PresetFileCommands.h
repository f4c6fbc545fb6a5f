#pragma once

#include <juce_core/juce_core.h>

// The file operations behind the browser's buttons. Each works inside the preset folder only,
// checks its result and never replaces or removes a file it was not asked to touch; on failure
// nothing changed on disk and `message` says why, in words for the user.
namespace PresetFileCommands
{
    struct Result
    {
        bool ok = false;
        juce::File file;      // the file the command made or moved to
        juce::String message; // empty when ok

        static Result success (const juce::File& f) { return { true, f, {} }; }
        static Result failure (const juce::String& why) { return { false, {}, why }; }
    };

    // A file name stem for a typed preset name: control characters and path separators removed,
    // blanks trimmed, leading dots and "~" removed (no hidden files, no "..", no home folder),
    // cut to a length every file system takes. Empty when nothing usable is left.
    juce::String makeLegalPresetName (const juce::String& typedName);

    // True when the file lies below the preset folder (by path; links inside the folder count
    // as inside).
    bool isInsidePresetFolder (const juce::File& file, const juce::File& presetRoot);

    // Copies the preset to the first free numbered name beside it (Echo -> Echo_000, Echo_001...).
    // A name that would pass the file system's limit keeps only as much of the stem as fits.
    Result duplicatePreset (const juce::File& source, const juce::File& presetRoot);

    // Keeps the preset under its file name plus ".deleted" (numbered when taken), out of the
    // preset pattern; the file itself is never destroyed. A name that would pass the file
    // system's limit keeps only as much of the stem as fits.
    Result deletePreset (const juce::File& source, const juce::File& presetRoot);

    // Moves the preset to the typed name in its own folder. Refuses names that cannot be a file
    // name and names of files that already exist.
    Result renamePreset (const juce::File& source, const juce::String& typedName, const juce::File& presetRoot);

    // The descriptive attributes to write; a field is written only when its flag is set.
    struct DescriptiveFields
    {
        juce::String author, soundbank, tags, description;
        bool authorChanged = false, soundbankChanged = false, tagsChanged = false, descriptionChanged = false;
    };

    // Reads the preset through the hardened reader, sets the edited attributes (author and
    // soundbank trimmed, tags normalised, description as typed) and writes it back through the
    // safe writer. A file that does not read as a document, or would grow beyond what the
    // reader takes, is left untouched (a failure).
    Result writeDescriptiveAttributes (const juce::File& preset, const DescriptiveFields& fields,
                                       const juce::File& presetRoot);

    // "Pad, pad;Dark  dark , Wide" -> "Pad Dark Wide": commas and semicolons are blanks, pieces
    // trimmed, duplicates dropped ignoring case (the first stays), empty pieces dropped.
    juce::String normaliseTags (const juce::String& typedTags);

    // A preset name in straight double quotes for a message, cut and ended with an ellipsis
    // when long, so that the message's reason still shows in the dialog.
    juce::String quotedName (const juce::String& name);

    // The command line that shows a folder in the desktop's file manager: the program and the
    // folder as one argument each, never a shell text.
    juce::StringArray openFolderCommand (const juce::File& folder);

    // Starts a program from its argument array without a shell, fully detached (no zombie is
    // left behind). False when it could not be started.
    bool launchDetached (const juce::StringArray& arguments);

    // The longest stem we make, in UTF-8 bytes; leaves room for "_000", the extension and
    // ".deleted" within the usual 255-byte name limit.
    constexpr int maximumNameBytes = 200;
}
