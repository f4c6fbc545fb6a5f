#include "presets/commands/PresetFileCommands.h"

#include "engine/documents/CheckedFileWriter.h"
#include "engine/documents/FileBytes.h"
#include "engine/documents/FileNames.h"
#include "engine/documents/PresetDocument.h"
#include "engine/documents/PresetFileConstants.h"
#include "presets/StringSetIgnoringCase.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace PresetFileCommands
{
namespace
{
    // Far beyond any preset (the reader takes PresetDocument::maximumTextBytes); only bounds the
    // memory a copy takes.
    constexpr juce::int64 maximumCopiedBytes = juce::int64 (1) << 26;

    bool isControlCharacter (juce::juce_wchar c)
    {
        return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
    }

    // Copies source into a new file at target, which appears there only once the copy is whole
    // on disk and never replaces an entry of that name: a copy cut short, or a process killed
    // while it ran, leaves no empty or partial preset to be listed.
    bool copyWithoutReplacing (const juce::File& source, const juce::File& target)
    {
        juce::MemoryBlock bytes;
        if (FileBytes::read (source, maximumCopiedBytes, bytes) != FileBytes::Outcome::read)
            return false;
        return CheckedFileWriter::createWithoutReplacing (target, bytes.getData(), bytes.getSize());
    }

    bool isPlainFileInside (const juce::File& file, const juce::File& presetRoot)
    {
        return file.existsAsFile() && isInsidePresetFolder (file, presetRoot);
    }

    // A child of the folder named stem + tail, the stem shortened (on a character boundary) as
    // far as the name needs to fit the file system; juce::File() when not even the tail fits.
    juce::File fittingChild (const juce::File& folder, const juce::String& stem, const juce::String& tail)
    {
        const auto room = FileNames::maximumNameBytes - static_cast<int> (tail.getNumBytesAsUTF8());
        const auto kept = FileNames::cutToUtf8Bytes (stem, room);
        if (room <= 0 || (kept.isEmpty() && stem.isNotEmpty()))
            return {};
        return folder.getChildFile (kept + tail);
    }

    // The first free name of stem + before + after (when unnumberedFirst), then of
    // stem + before + "_000" + after up to "_999"; each name that would pass the file system's
    // limit is made from a shortened stem. juce::File() when all of them are taken.
    juce::File firstFreeName (const juce::File& folder, const juce::String& stem, const juce::String& before,
                              const juce::String& after, bool unnumberedFirst)
    {
        if (unnumberedFirst)
        {
            const auto candidate = fittingChild (folder, stem, before + after);
            if (candidate != juce::File() && ! candidate.exists())
                return candidate;
        }

        for (int i = 0; i < 1000; ++i)
        {
            const auto candidate = fittingChild (folder, stem, before + "_" + juce::String (i).paddedLeft ('0', 3) + after);
            if (candidate != juce::File() && ! candidate.exists())
                return candidate;
        }
        return {};
    }
}

juce::String quotedName (const juce::String& name)
{
    // The dialog shows four lines: a long name would fill them and hide what went wrong.
    constexpr int longestShownName = 40;
    const auto ellipsis = juce::String::charToString (0x2026);
    const auto shown = name.length() <= longestShownName
                           ? name
                           : name.substring (0, longestShownName - 1).trimEnd() + ellipsis;
    return "\"" + shown + "\"";
}

juce::String makeLegalPresetName (const juce::String& typedName)
{
    juce::String kept;
    for (auto p = typedName.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (! isControlCharacter (c) && c != '/' && c != '\\')
            kept += juce::String::charToString (c);
    }

    kept = kept.trim();
    while (kept.startsWithChar ('.') || kept.startsWithChar ('~'))
        kept = kept.substring (1).trimStart();

    return FileNames::cutToUtf8Bytes (kept, maximumNameBytes).trimEnd();
}

bool isInsidePresetFolder (const juce::File& file, const juce::File& presetRoot)
{
    return presetRoot != juce::File() && file.isAChildOf (presetRoot);
}

Result duplicatePreset (const juce::File& source, const juce::File& presetRoot)
{
    if (! isPlainFileInside (source, presetRoot))
        return Result::failure ("The preset file no longer exists.");

    const auto target = firstFreeName (source.getParentDirectory(), source.getFileNameWithoutExtension(), {},
                                       source.getFileExtension(), false);
    if (target == juce::File() || target == source || target.getParentDirectory() != source.getParentDirectory())
        return Result::failure ("There is no free name left for a copy of " + quotedName (source.getFileNameWithoutExtension()) + ".");

    if (! copyWithoutReplacing (source, target))
        return Result::failure ("The copy of " + quotedName (source.getFileNameWithoutExtension()) + " could not be written.");

    return Result::success (target);
}

Result deletePreset (const juce::File& source, const juce::File& presetRoot)
{
    if (! isPlainFileInside (source, presetRoot))
        return Result::failure ("The preset file no longer exists.");

    const auto target = firstFreeName (source.getParentDirectory(), source.getFileNameWithoutExtension(),
                                       source.getFileExtension(), ".deleted", true);
    if (target == juce::File() || target.getParentDirectory() != source.getParentDirectory())
        return Result::failure ("There is no free name left to keep " + quotedName (source.getFileNameWithoutExtension()) + " as deleted.");

    if (! CheckedFileWriter::moveWithoutReplacing (source, target))
        return Result::failure (quotedName (source.getFileNameWithoutExtension()) + " could not be deleted.");

    return Result::success (target);
}

Result renamePreset (const juce::File& source, const juce::String& typedName, const juce::File& presetRoot)
{
    if (! isPlainFileInside (source, presetRoot))
        return Result::failure ("The preset file no longer exists.");

    const auto stem = makeLegalPresetName (typedName);
    if (stem.isEmpty())
        return Result::failure (quotedName (typedName.trim()) + " cannot be used as a preset name.");

    const auto folder = source.getParentDirectory();
    const auto target = folder.getChildFile (stem + source.getFileExtension());
    if (target.getParentDirectory() != folder || ! isInsidePresetFolder (target, presetRoot))
        return Result::failure (quotedName (typedName.trim()) + " cannot be used as a preset name.");

    if (target == source)
        return Result::success (source);

    if (target.exists() || target.isSymbolicLink())
        return Result::failure ("A preset named " + quotedName (stem) + " already exists in this folder.");

    if (! CheckedFileWriter::moveWithoutReplacing (source, target))
        return Result::failure (quotedName (source.getFileNameWithoutExtension()) + " could not be renamed to " + quotedName (stem) + ".");

    return Result::success (target);
}

Result writeDescriptiveAttributes (const juce::File& preset, const DescriptiveFields& fields, const juce::File& presetRoot)
{
    if (! isPlainFileInside (preset, presetRoot))
        return Result::failure ("The preset file no longer exists.");

    auto xml = PresetDocument::readFile (preset);
    if (xml == nullptr)
        return Result::failure (quotedName (preset.getFileNameWithoutExtension()) + " is not a readable preset file.");

    if (fields.authorChanged)
        xml->setAttribute (AuthorXmlName, fields.author.trim());
    if (fields.soundbankChanged)
        xml->setAttribute (SoundbankXmlName, fields.soundbank.trim());
    if (fields.tagsChanged)
        xml->setAttribute (TagsXmlName, normaliseTags (fields.tags));
    if (fields.descriptionChanged)
        xml->setAttribute (DescriptionXmlName, fields.description);

    // The reader takes documents up to a limit; one beyond it would never load again.
    const auto text = PresetDocument::toFileText (*xml);
    if (static_cast<juce::int64> (text.getNumBytesAsUTF8()) > PresetDocument::maximumTextBytes)
        return Result::failure (quotedName (preset.getFileNameWithoutExtension()) + " was not saved: its texts are too long.");

    if (! PresetDocument::writeFile (preset, text))
        return Result::failure (quotedName (preset.getFileNameWithoutExtension()) + " could not be written.");

    return Result::success (preset);
}

juce::String normaliseTags (const juce::String& typedTags)
{
    // A pasted list can hold hundreds of thousands of tags, so the text is gone through once:
    // split at blanks, commas and semicolons alike (they all separate tags), with no text made
    // for the empty pieces between two separators, and duplicates found in a set.
    const auto isSeparator = [] (char c) { return c == ' ' || c == ',' || c == ';'; };
    const auto* const begin = typedTags.toRawUTF8();
    const auto* const end = begin + typedTags.getNumBytesAsUTF8();

    int numPieces = 0;
    for (auto* p = begin; p != end; ++p)
        if (! isSeparator (*p) && (p == begin || isSeparator (p[-1])))
            ++numPieces;

    juce::StringArray kept;
    kept.ensureStorageAllocated (numPieces);
    StringSetIgnoringCase seen;
    seen.reserve (numPieces);
    for (auto* start = begin; start != end;)
    {
        const auto* const stop = std::find_if (start, end, isSeparator);
        if (stop != start)
        {
            const auto tag = juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (stop)).trim();
            if (tag.isNotEmpty() && seen.add (tag))
                kept.add (tag);
        }
        start = stop == end ? end : stop + 1;
    }
    return kept.joinIntoString (" ");
}

juce::StringArray openFolderCommand (const juce::File& folder)
{
    return { "xdg-open", folder.getFullPathName() };
}

bool launchDetached (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    // Everything the children need is prepared before fork: after it only async-signal-safe
    // calls follow.
    std::vector<std::string> storage;
    for (const auto& argument : arguments)
        storage.emplace_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& argument : storage)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    int errorPipe[2];
    if (::pipe2 (errorPipe, O_CLOEXEC) != 0)
        return false;

    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close (errorPipe[0]);
        ::close (errorPipe[1]);
        return false;
    }

    if (child == 0)
    {
        ::close (errorPipe[0]);
        ::setsid();
        if (::fork() == 0)
        {
            const int devNull = ::open ("/dev/null", O_RDWR);
            if (devNull >= 0)
            {
                ::dup2 (devNull, STDIN_FILENO);
                ::dup2 (devNull, STDOUT_FILENO);
                ::dup2 (devNull, STDERR_FILENO);
            }
            ::execvp (argv[0], argv.data());
            const int error = errno;
            [[maybe_unused]] auto written = ::write (errorPipe[1], &error, sizeof (error));
            ::_exit (127);
        }
        ::_exit (0);
    }

    ::close (errorPipe[1]);
    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

    // The pipe closes without data when the program started (close-on-exec), and carries the
    // error when it could not.
    int error = 0;
    ssize_t got;
    while ((got = ::read (errorPipe[0], &error, sizeof (error))) < 0 && errno == EINTR) {}
    ::close (errorPipe[0]);
    return got == 0;
}
}
