/*
 * Tests that preset files are written and read through the processor's savePreset and loadPreset,
 * and how the readers in PresetDocument, QelPropertiesBase and FavoritesFile treat files they are
 * given. Each test gets a temporary home with an empty "presets" folder and a fresh processor.
 * Small helpers read and set normalised parameter values. Another helper prints the current preset
 * element without its presetName on one line, so two states can be compared as text. The tests pin
 * down the exact saved bytes, round trips into a second processor, replacement of existing files,
 * unusable files, named pipes, paths written inside documents, and UTF-16 input.
 */
#include "engine/plugin/PluginProcessor.h"
#include "engine/documents/PresetDocument.h"
#include "engine/documents/QelProperties.h"
#include "presets/catalogue/FavoritesFile.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
    class DocumentsFiles : public ::testing::Test
    {
    protected:
        // Declared before processor, so it is constructed first and destroyed last; folder below
        // is built from its path, which relies on this member order.
        TempHome home;
        QelAudioProcessor processor;
        juce::File folder { home.path().getChildFile ("presets") };

        // Tests count the files in this folder afterwards, so it has to start out empty and hold
        // only what each test writes.
        void SetUp() override { folder.createDirectory(); }

        // Returns the normalised value in the range 0 to 1, as a host would read it.
        float value (const juce::String& id) { return processor.params->getParameter (id)->getValue(); }

        void set (const juce::String& id, float normalised)
        {
            // Goes through the same path as host automation, so listeners and the host are told
            // about the change.
            processor.params->getParameter (id)->setValueNotifyingHost (normalised);
        }

        // Drops presetName so that two states which differ only in their program name still
        // compare equal, and prints on one line so line wrapping cannot affect the comparison.
        juce::String parametersAndMap()
        {
            auto element = processor.getPresetXml();
            element->removeAttribute ("presetName");
            return element->toString (juce::XmlElement::TextFormat().singleLine());
        }
    };
}

TEST_F (DocumentsFiles, SavedFileHasTheDefaultTextFormAndTheFileNameAsPresetName)
{
    const auto file = folder.getChildFile ("My Echo.qelvesk");
    processor.savePreset (file);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    // The attribute list wraps and is indented under the tag, and the trailing empty entry makes
    // the file end with a line break once the lines are joined.
    const juce::StringArray expectedLines {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "",
        "<QEL-Vesk-X version=\"5\" presetName=\"My Echo\" drive=\"0.5\" dryWet=\"0.5\" volume=\"0.5\"",
        "            timeL=\"0.5\" timeR=\"0.5\" timeSync=\"1.0\" timeOffset=\"0.5\" timeLink=\"1.0\"",
        "            timeRate=\"0.5\" timeWidth=\"0.0\" timeDepth=\"0.0\" filterCutoff=\"1.0\"",
        "            filterResonance=\"0.0\" filterHighPass=\"0.0\" filterDepth=\"0.0\"",
        "            feedbackL=\"0.0\" feedbackR=\"0.0\" feedbackLink=\"1.0\" optionFx=\"0.0\"",
        "            optionPingPong=\"0.0\" optionMidiLearn=\"0.0\" optionMidiClear=\"0.0\"",
        "            bypass=\"0.0\" veskMode=\"0.0\" loFiBitDepth=\"1.0\" loFiSampleRate=\"1.0\"",
        "            lfophase=\"0.0\" lfosync=\"0.0\" duckingamount=\"0.0\" sidechainenabled=\"0.0\"",
        "            lfowaveform=\"0.0\" tab=\"0.0\">",
        "  <midimap/>",
        "</QEL-Vesk-X>",
        "",
    };
    // Line endings must be CR LF throughout, the header included.
    EXPECT_EQ (text, expectedLines.joinIntoString ("\r\n"));
    // A UTF-8 byte-order mark would begin with 0xEF; the expected text above already starts at
    // "<?xml", and this states the rule on its own.
    EXPECT_NE ((unsigned char) bytes[0], 0xef) << "no byte-order mark";

    // The program name comes from the file name without its extension.
    EXPECT_EQ (processor.getProgramNameInternal(), "My Echo");
    EXPECT_EQ (processor.getProgramFullPath(), "") << "saving does not change the current path";

    // Nothing but the preset is left in the folder.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
}

TEST_F (DocumentsFiles, SavedPresetLoadsBackExactlyWithTheFileNameAsProgramName)
{
    // A fixed seed gives the same parameter values on every run.
    juce::Random random (99);
    for (auto& id : Params::layoutOrder())
        set (id, random.nextFloat());
    {
        auto element = juce::parseXML ("<QEL-Vesk-X><midimap><map param=\"timeL\" controllernumber=\"74\"/></midimap></QEL-Vesk-X>");
        processor.loadPresetXml (nullptr);
        // The map is merged while midiMapLock is held, and it is published only after this scope
        // has released the lock.
        const juce::ScopedLock lock (processor.midiMapLock);
        PresetDocument::mergeMidiMap (*element, processor.midiMap);
    }
    processor.publishMidiMap();
    const auto file = folder.getChildFile ("Round Trip.qelvesk");
    processor.savePreset (file);
    // Captured before the file is edited, so the comparison below shows that the edited presetName
    // had no effect on what gets loaded.
    const auto saved = parametersAndMap();

    // The "presetName" inside is informative only.
    file.replaceWithText (file.loadFileAsString().replace ("presetName=\"Round Trip\"", "presetName=\"Edited\""));

    // The second processor has its own temporary home, so nothing it reads can come from the first
    // one's settings.
    TempHome otherHome;
    QelAudioProcessor other;
    other.loadPreset (file);
    auto element = other.getPresetXml();
    element->removeAttribute ("presetName");
    EXPECT_EQ (element->toString (juce::XmlElement::TextFormat().singleLine()), saved);
    // The name comes from the file name "Round Trip", not from the "Edited" attribute inside the
    // file.
    EXPECT_EQ (other.getProgramNameInternal(), "Round Trip");
    EXPECT_EQ (other.getProgramFullPath(), file.getFullPathName());
}

TEST_F (DocumentsFiles, SavingReplacesAnExistingPresetWhole)
{
    const auto file = folder.getChildFile ("Existing.qelvesk");
    // The old file holds attributes that the processor never writes and is over 10000 bytes long,
    // which is more than a fresh save produces.
    file.replaceWithText ("<QEL-Vesk-X version=\"5\" author=\"someone\" tags=\"old\"/>" + juce::String::repeatedString (" ", 10000));

    processor.savePreset (file);

    auto element = juce::parseXML (file);
    ASSERT_NE (element, nullptr);
    EXPECT_FALSE (element->hasAttribute ("author"));
    EXPECT_FALSE (element->hasAttribute ("tags"));
    // Less than 5000 bytes means the file was cut to the new content, not overwritten in place
    // with the old padding left at the end.
    EXPECT_LT (file.getSize(), 5000);
}

TEST_F (DocumentsFiles, UnusableFilesBecomeTheCurrentProgramWithoutChangingTheState)
{
    // Moves drive away from its default of 0.5, so a load that reset the state to defaults would
    // show up in the comparison.
    set ("drive", 0.8f);
    const auto before = parametersAndMap();

    const auto foreign = folder.getChildFile ("Foreign.qelvesk");
    foreign.replaceWithText ("<programs version=\"5\" drive=\"0.1\"/>");
    const auto empty = folder.getChildFile ("Empty.qelvesk");
    empty.create();
    const auto malformed = folder.getChildFile ("Malformed.qelvesk");
    // The midimap and root elements are never closed.
    malformed.replaceWithText ("<QEL-Vesk-X version=\"5\" drive=\"0.1\"><midimap>");
    const auto random = folder.getChildFile ("Random.qelvesk");
    {
        // 4096 bytes of noise from seed 5, the same bytes on every run.
        juce::MemoryBlock noise (4096);
        juce::Random generator (5);
        for (size_t i = 0; i < noise.getSize(); ++i)
            noise[i] = (char) generator.nextInt (256);
        random.replaceWithData (noise.getData(), noise.getSize());
    }
    const auto oversized = folder.getChildFile ("Oversized.qelvesk");
    // The description value alone is maximumTextBytes long, so the whole file is larger than that
    // limit.
    oversized.replaceWithText ("<QEL-Vesk-X version=\"5\" drive=\"0.1\" description=\""
                               + juce::String::repeatedString ("y", PresetDocument::maximumTextBytes) + "\"/>");
    const auto deep = folder.getChildFile ("Deep.qelvesk");
    // 200000 opening tags that are never closed.
    deep.replaceWithText (juce::String::repeatedString ("<a>", 200000));
    const auto subFolder = folder.getChildFile ("Folder.qelvesk");
    subFolder.createDirectory();
    const auto missing = folder.getChildFile ("Missing.qelvesk");

    // Every file must leave the parameters and the map as they were, but each one still becomes
    // the current program, both its path and its name.
    for (const auto& file : { foreign, empty, malformed, random, oversized, deep, subFolder, missing })
    {
        processor.loadPreset (file);
        EXPECT_EQ (parametersAndMap(), before) << file.getFileName();
        EXPECT_EQ (processor.getProgramFullPath(), file.getFullPathName());
        EXPECT_EQ (processor.getProgramNameInternal(), file.getFileNameWithoutExtension());
    }
}

TEST_F (DocumentsFiles, APipeNamedLikeAPresetIsNotWaitedOn)
{
    const auto pipe = folder.getChildFile ("Pipe.qelvesk");
    // Mode 0600 lets only the test user use the pipe; the test stops here if mkfifo fails.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    processor.loadPreset (pipe.getFullPathName()); // would block forever if it were opened for reading
    // The path is recorded even though the pipe's content is never read.
    EXPECT_EQ (processor.getProgramFullPath(), pipe.getFullPathName());
}

// Opening a pipe for reading releases a writer waiting on it, however briefly it stays open; the
// readers of presets, settings and favourites must look at the type first and not open it at all.
TEST_F (DocumentsFiles, APipeIsNeverOpenedByAnyReaderOfOutsideFiles)
{
    const auto pipe = folder.getChildFile ("Pipe.qelvesk");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // A label for the trace output together with a call that hands the pipe to one reader.
    struct Reader
    {
        const char* name;
        std::function<void()> read;
    } readers[] = {
        { "the document reader",
          [&]
          {
              juce::MemoryBlock bytes;
              // Reading must fail rather than block or return bytes.
              EXPECT_FALSE (PresetDocument::readFileBytes (pipe, bytes));
          } },
        { "the settings guard",
          [&]
          {
              EXPECT_EQ (QelPropertiesBase::inspectSettingsFile (pipe),
                         QelPropertiesBase::SettingsFileState::unreadable);
          } },
        { "the favourites reader", [&] { EXPECT_FALSE (FavoritesFile::tryReadLines (pipe).has_value()); } },
        { "the preset loader", [&] { processor.loadPreset (pipe); } },
    };

    for (const auto& reader : readers)
    {
        // Labels every failure inside this loop with the name of the reader under test.
        SCOPED_TRACE (reader.name);

        // A writer that opens the pipe waits until a reader opens it: it stays asleep exactly as
        // long as nobody opens the pipe for reading.
        std::atomic<pid_t> writerThread { 0 };
        std::atomic<bool> writerReleased { false };
        std::thread writer ([&]
        {
            // The kernel thread id is needed to find this thread under /proc/self/task.
            writerThread = static_cast<pid_t> (::syscall (SYS_gettid));
            // Opening a FIFO for writing without O_NONBLOCK blocks until some reader opens it, so
            // writerReleased turns true only once the pipe has been opened for reading.
            const int descriptor = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
            writerReleased = true;
            if (descriptor >= 0)
                ::close (descriptor);
        });

        const auto isAsleep = [&]
        {
            // Until the writer has stored its id this path ends in "0", which reads as empty text,
            // so the check below also tests the id before trusting the state.
            const auto task = juce::File ("/proc/self/task/" + juce::String (writerThread.load()));
            // The state letter follows the last ")" because the thread name before it is in
            // parentheses and may itself contain spaces or parentheses.
            const auto state = task.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false);
            // "S" is the interruptible sleep in which the blocked open waits.
            return writerThread.load() != 0 && state.trimStart().startsWith ("S");
        };
        // Polls every 2 ms for up to 500 rounds, about one second, before giving up.
        for (int i = 0; i < 500 && ! isAsleep(); ++i)
            juce::Thread::sleep (2);
        EXPECT_TRUE (isAsleep()) << "the writer never began to wait";

        reader.read();
        // Leaves 50 ms for a writer released by the read to set its flag before the check.
        juce::Thread::sleep (50);
        EXPECT_FALSE (writerReleased.load()) << "the pipe was opened";

        // Let the writer go.
        const int release = ::open (pipe.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer.join();
        if (release >= 0)
            ::close (release);
    }
}

TEST_F (DocumentsFiles, DocumentContentNeverChoosesWhereFilesAreWritten)
{
    const auto outside = home.path().getChildFile ("outside.qelvesk");
    const auto file = folder.getChildFile ("Safe.qelvesk");
    // The document names a preset that points up out of the folder and a path outside it; neither
    // may decide where the next save goes.
    file.replaceWithText ("<QEL-Vesk-X version=\"5\" presetName=\"../../outside\" path=\"" + outside.getFullPathName() + "\"/>");

    processor.loadPreset (file);
    // Saves to the program path that loadPreset took from the file's own location.
    processor.savePreset (juce::File (processor.getProgramFullPath()));

    EXPECT_FALSE (outside.exists());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    // The name still comes from the file name, not from the presetName attribute.
    EXPECT_EQ (processor.getProgramNameInternal(), "Safe");
}

TEST_F (DocumentsFiles, UtfSixteenFilesAreReadAsText)
{
    const auto file = folder.getChildFile ("Wide.qelvesk");
    // With asUnicode and writeUnicodeHeaderBytes set, JUCE writes the text as UTF-16 with a
    // byte-order mark.
    file.replaceWithText ("<?xml version=\"1.0\"?>\n<QEL-Vesk-X version=\"5\" drive=\"0.25\"/>\n", true, true);

    processor.loadPreset (file);
    EXPECT_FLOAT_EQ (value ("drive"), 0.25f);
}
