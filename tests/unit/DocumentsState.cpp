/*
 * Tests the processor's saved state: the binary block from getStateInformation and
 * setStateInformation, preset elements applied through loadPresetXml, conversion of older
 * versions, and how MIDI maps merge and are ordered. stateBlockOf builds a block by hand in the
 * layout pinned down by the first test (marker, text length, UTF-8 text, zero byte), so tests can
 * feed in damaged or hostile blocks. snapshot records every parameter's float bits, the program
 * name and the saved map, so "unchanged" means bit for bit. The last tests restore states while
 * another thread reads the name or renders audio, and count the parameter changes the host is told
 * about.
 */
#include "engine/plugin/PluginProcessor.h"
#include "engine/documents/PresetDocument.h"
#include "support/RenderedSignal.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
    class DocumentsState : public ::testing::Test
    {
    protected:
        TempHome home;
        QelAudioProcessor processor;

        float value (const juce::String& id) { return processor.params->getParameter (id)->getValue(); }

        void set (const juce::String& id, float normalised)
        {
            processor.params->getParameter (id)->setValueNotifyingHost (normalised);
        }

        // The ASSERT returns only from this helper, so a text that fails to parse records a
        // failure but the calling test still runs on.
        void applyText (const juce::String& text)
        {
            auto element = juce::parseXML (text);
            ASSERT_NE (element, nullptr) << text;
            processor.loadPresetXml (element.get());
        }

        // JUCE's writeInt stores little-endian, so the marker and the length come out in the byte
        // order the default block is checked against below.
        static juce::MemoryBlock stateBlockOf (const juce::String& text)
        {
            juce::MemoryBlock block;
            juce::MemoryOutputStream out (block, false);
            out.writeInt (0x21324356);
            // The length counts the UTF-8 bytes and leaves out the zero byte that follows.
            out.writeInt ((int) text.getNumBytesAsUTF8());
            out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
            out.writeByte (0);
            return block;
        }

        // Keyed by controller number, so comparing two maps ignores the order of the entries; a
        // document with no midimap gives an empty map.
        std::map<int, juce::String> savedMidiMap()
        {
            std::map<int, juce::String> entries;
            auto element = processor.getPresetXml();
            if (auto* map = element->getChildByName ("midimap"))
                for (auto* entry : map->getChildIterator())
                    entries[entry->getIntAttribute ("controllernumber")] = entry->getStringAttribute ("param");
            return entries;
        }

        // Keeps the order of the entries in the document; it expects getPresetXml to always write
        // a midimap child.
        std::vector<int> savedControllerOrder()
        {
            std::vector<int> order;
            auto element = processor.getPresetXml();
            for (auto* entry : element->getChildByName ("midimap")->getChildIterator())
                order.push_back (entry->getIntAttribute ("controllernumber"));
            return order;
        }

        // Everything a state block restores: every parameter bit for bit, the name and the map.
        struct Snapshot
        {
            // Each float is copied into a 32-bit integer, so comparing snapshots is bit exact
            // instead of using floating-point equality.
            std::vector<juce::uint32> bits;
            juce::String name;
            std::map<int, juce::String> midiMap;
            bool operator== (const Snapshot& other) const
            {
                return bits == other.bits && name == other.name && midiMap == other.midiMap;
            }
        };

        Snapshot snapshot()
        {
            Snapshot s;
            for (auto& id : Params::layoutOrder())
            {
                const auto v = value (id);
                juce::uint32 b;
                std::memcpy (&b, &v, sizeof (b));
                s.bits.push_back (b);
            }
            s.name = processor.getProgramNameInternal();
            s.midiMap = savedMidiMap();
            return s;
        }
    };
}

TEST_F (DocumentsState, DefaultStateBlockIsMagicLengthSingleLineElementAndZeroByte)
{
    // In single-line form the header and the element are separated by one space.
    const juce::String expectedText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QEL-Vesk-X version=\"5\" presetName=\"Default\""
        " drive=\"0.5\" dryWet=\"0.5\" volume=\"0.5\" timeL=\"0.5\" timeR=\"0.5\" timeSync=\"1.0\""
        " timeOffset=\"0.5\" timeLink=\"1.0\" timeRate=\"0.5\" timeWidth=\"0.0\" timeDepth=\"0.0\""
        " filterCutoff=\"1.0\" filterResonance=\"0.0\" filterHighPass=\"0.0\" filterDepth=\"0.0\""
        " feedbackL=\"0.0\" feedbackR=\"0.0\" feedbackLink=\"1.0\" optionFx=\"0.0\" optionPingPong=\"0.0\""
        " optionMidiLearn=\"0.0\" optionMidiClear=\"0.0\" bypass=\"0.0\" veskMode=\"0.0\" loFiBitDepth=\"1.0\""
        " loFiSampleRate=\"1.0\" lfophase=\"0.0\" lfosync=\"0.0\" duckingamount=\"0.0\" sidechainenabled=\"0.0\""
        " lfowaveform=\"0.0\" tab=\"0.0\"><midimap/></QEL-Vesk-X>";

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    const auto textBytes = expectedText.getNumBytesAsUTF8();
    // 8 header bytes, then the text, then one zero byte; the length field counts only the text.
    ASSERT_EQ (block.getSize(), 8 + textBytes + 1);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    // The marker written with writeInt as a little-endian integer, shown as the bytes that appear
    // in the block.
    const unsigned char magic[] = { 0x56, 0x43, 0x32, 0x21 };
    EXPECT_EQ (std::memcmp (bytes, magic, 4), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) textBytes);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes + 8, (int) textBytes), expectedText);
    EXPECT_EQ (bytes[8 + textBytes], 0);
}

TEST_F (DocumentsState, ParameterValuesAreWrittenInTheFrameworksDoubleForm)
{
    struct Case
    {
        float normalised;
        const char* text;
    };
    // Values exact in binary print short, with whole numbers keeping ".0"; others show the float's
    // rounding error once widened to double, for example 0.3f prints as "0.300000011920929".
    const Case cases[] = {
        { 0.3f, "0.300000011920929" },
        { 1.0f, "1.0" },
        { 0.0f, "0.0" },
        { 0.5f, "0.5" },
        { 0.25f, "0.25" },
        { 0.05f, "0.05000000074505806" },
    };

    for (const auto& c : cases)
    {
        set ("drive", c.normalised);
        EXPECT_EQ (processor.getPresetXml()->getStringAttribute ("drive"), c.text) << c.normalised;
    }
}

TEST_F (DocumentsState, VersionFiveStateRoundTripsEveryParameterBitExactly)
{
    // A fixed seed gives the same values on every run.
    juce::Random random (1234);
    for (auto& id : Params::layoutOrder())
        set (id, random.nextFloat());
    // Quotes, ampersand and angle brackets in the name test the escaping on the way out and back
    // in.
    processor.setProgramNameInternal ("Round & \"trip\" <1>");
    {
        // One entry names something that is no parameter; it is merged into the map along with the
        // real one.
        auto element = juce::parseXML ("<QEL-Vesk-X><midimap><map param=\"drive\" controllernumber=\"7\"/>"
                                       "<map param=\"nonsense\" controllernumber=\"200\"/></midimap></QEL-Vesk-X>");
        PresetDocument::mergeMidiMap (*element, processor.midiMap);
        processor.publishMidiMap();
    }
    const auto before = snapshot();

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // A separate temporary home for the second processor.
    TempHome otherHome;
    QelAudioProcessor other;
    other.setStateInformation (block.getData(), (int) block.getSize());

    for (size_t i = 0; i < (size_t) Params::layoutOrder().size(); ++i)
    {
        const auto& id = Params::layoutOrder()[(int) i];
        const auto restored = other.params->getParameter (id)->getValue();
        juce::uint32 b;
        std::memcpy (&b, &restored, sizeof (b));
        EXPECT_EQ (b, before.bits[i]) << id;
    }
    EXPECT_EQ (other.getProgramNameInternal(), before.name);
    juce::MemoryBlock again;
    other.getStateInformation (again);
    // Saving the restored state gives back the same block byte for byte, MIDI map included, so a
    // restore followed by a save changes nothing.
    EXPECT_EQ (again, block);
}

TEST_F (DocumentsState, OlderVersionsAreConverted)
{
    struct Case
    {
        const char* description;
        const char* attributes;
        std::vector<std::pair<const char*, float>> expected;
    };
    // The cases run one after another on the same processor; each element resets the attributes it
    // leaves out to their defaults, so one case cannot leak into the next.
    const Case cases[] = {
        { "v4 mode 1.0 is model 3", "version=\"4\" veskMode=\"1.0\"", { { "veskMode", 0.75f } } },
        { "v4 mode 1/3 is model 1", "version=\"4\" veskMode=\"0.3333333\"", { { "veskMode", 0.25f } } },
        { "v5 mode is kept", "version=\"5\" veskMode=\"0.75\"", { { "veskMode", 0.75f } } },
        { "v3 vesk2 picks model 2", "version=\"3\" vesk2=\"1.0\" vesk1=\"0.0\"", { { "veskMode", 0.5f } } },
        { "v3 vesk1 wins over vesk2", "version=\"3\" vesk2=\"1.0\" vesk1=\"1.0\"", { { "veskMode", 0.25f } } },
        { "v3 vekX picks model 0", "version=\"3\" vekX=\"1.0\" veskMode=\"1.0\"", { { "veskMode", 0.0f } } },
        { "v3 without switches keeps old-range mode", "version=\"3\" veskMode=\"0.6666667\"", { { "veskMode", 0.5f } } },
        { "v2 linked feedback copies left", "version=\"2\" feedbackLink=\"1.0\" feedbackL=\"0.4\" feedbackR=\"0.1\"",
          { { "feedbackR", 0.4f }, { "feedbackL", 0.4f } } },
        { "v2 unlinked feedback stays", "version=\"2\" feedbackLink=\"0.0\" feedbackL=\"0.4\" feedbackR=\"0.1\"",
          { { "feedbackR", 0.1f } } },
        { "v2 linked time copies left", "version=\"2\" timeLink=\"1.0\" timeL=\"0.2\" timeR=\"0.9\"", { { "timeR", 0.2f } } },
        { "v2 missing link attributes count as unlinked", "version=\"2\" timeL=\"0.2\" timeR=\"0.9\"", { { "timeR", 0.9f } } },
        { "v3 keeps right-hand values", "version=\"3\" feedbackLink=\"1.0\" feedbackL=\"0.4\" feedbackR=\"0.1\"",
          { { "feedbackR", 0.1f } } },
        { "v1 balance 0.5 and wet 1", "version=\"1\" dryWet=\"0.5\" volume=\"1.0\"", { { "dryWet", 0.5f }, { "volume", 0.5f } } },
        { "v1 balance 0 gives silence", "version=\"1\" dryWet=\"0.0\" volume=\"1.0\"", { { "dryWet", 0.0f }, { "volume", 0.0f } } },
        { "missing version is version 1", "dryWet=\"0.5\" volume=\"1.0\" veskMode=\"1.0\"",
          { { "dryWet", 0.5f }, { "volume", 0.5f }, { "veskMode", 0.75f } } },
        { "v2 keeps its dry and wet levels", "version=\"2\" dryWet=\"0.5\" volume=\"1.0\"", { { "dryWet", 0.5f }, { "volume", 1.0f } } },
        { "version text reads like an integer", "version=\" +5abc\" dryWet=\"0.5\" volume=\"1.0\" veskMode=\"1.0\"",
          { { "dryWet", 0.5f }, { "volume", 1.0f }, { "veskMode", 1.0f } } },
    };

    for (const auto& c : cases)
    {
        applyText (juce::String ("<QEL-Vesk-X ") + c.attributes + "/>");
        for (const auto& [id, expected] : c.expected)
            EXPECT_FLOAT_EQ (value (id), expected) << c.description << " / " << id;
    }
}

TEST_F (DocumentsState, SparseElementResetsEverythingElseToDefaults)
{
    for (auto& id : Params::layoutOrder())
        set (id, 0.123f);
    processor.setProgramNameInternal ("Before");

    // The unknown attribute is ignored, and the missing presetName sets the name to "Default".
    applyText ("<QEL-Vesk-X version=\"5\" drive=\"0.1\" unknownThing=\"0.7\"/>");

    for (auto& id : Params::layoutOrder())
    {
        const auto expected = id == "drive" ? 0.1f : processor.params->getParameter (id)->getDefaultValue();
        EXPECT_FLOAT_EQ (value (id), expected) << id;
    }
    EXPECT_EQ (processor.getProgramNameInternal(), "Default");
}

TEST_F (DocumentsState, AttributeNamesAreCaseSensitiveButTheRootTagIsNot)
{
    // The lower-case root is still accepted, but "DRIVE" does not match "drive", so drive falls
    // back to its default of 0.5; an empty presetName gives an empty name, not "Default".
    applyText ("<qel-vesk-x version=\"5\" DRIVE=\"0.9\" volume=\"0.2\" presetName=\"\"/>");
    EXPECT_FLOAT_EQ (value ("volume"), 0.2f);
    EXPECT_FLOAT_EQ (value ("drive"), 0.5f);
    EXPECT_EQ (processor.getProgramNameInternal(), "");
}

TEST_F (DocumentsState, ValuesThatAreNoNumbersOrOutOfRangeStayInsideZeroToOne)
{
    // Text that is not a number and "nan" give 0, 7 is clamped to 1, -3 to 0, and 1e999, too large
    // for any float, gives 1.
    applyText ("<QEL-Vesk-X version=\"5\" drive=\"abc\" volume=\"nan\" timeL=\"7\" timeR=\"-3\" dryWet=\"1e999\"/>");
    EXPECT_EQ (value ("drive"), 0.0f);
    EXPECT_EQ (value ("volume"), 0.0f);
    EXPECT_EQ (value ("timeL"), 1.0f);
    EXPECT_EQ (value ("timeR"), 0.0f);
    EXPECT_EQ (value ("dryWet"), 1.0f);

    // Version 1 conversion fed out-of-range values must still end finite and inside 0 to 1 for
    // every parameter.
    applyText ("<QEL-Vesk-X version=\"1\" dryWet=\"5\" volume=\"1e30\"/>");
    for (auto& id : Params::layoutOrder())
    {
        EXPECT_TRUE (std::isfinite (value (id))) << id;
        EXPECT_GE (value (id), 0.0f) << id;
        EXPECT_LE (value (id), 1.0f) << id;
    }
}

TEST_F (DocumentsState, ForeignRootChangesNothing)
{
    set ("drive", 0.8f);
    processor.setProgramNameInternal ("Mine");
    const auto before = snapshot();

    // The foreign root carries a map entry as well, which must not be merged either.
    applyText ("<programs version=\"5\" drive=\"0.1\"><midimap><map param=\"drive\" controllernumber=\"1\"/></midimap></programs>");
    // A null element must change nothing too.
    processor.loadPresetXml (nullptr);

    EXPECT_EQ (snapshot(), before);
}

TEST_F (DocumentsState, RejectedStateBlocksLeaveTheStateUnchanged)
{
    set ("drive", 0.8f);
    processor.setProgramNameInternal ("Mine");
    const auto before = snapshot();

    const auto good = stateBlockOf ("<QEL-Vesk-X version=\"5\" drive=\"0.1\" presetName=\"Theirs\"/>");
    auto wrongMagic = good;
    // Only the first marker byte is replaced.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = good;
    // Zeroes the whole length field.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    // The midimap and the root are never closed.
    const auto unparseable = stateBlockOf ("<QEL-Vesk-X version=\"5\" drive=\"0.1\"><midimap><map param=\"drive\" controllernumber=\"1\"/>");
    const auto foreign = stateBlockOf ("<programs drive=\"0.1\"/>");

    struct Case
    {
        const char* description;
        const void* data;
        int size;
    };
    const Case cases[] = {
        { "nothing", nullptr, 0 },
        { "header only", good.getData(), 8 },
        { "too short", good.getData(), 5 },
        { "negative size", good.getData(), -1 },
        { "wrong magic", wrongMagic.getData(), (int) wrongMagic.getSize() },
        { "zero length", zeroLength.getData(), (int) zeroLength.getSize() },
        { "unparseable", unparseable.getData(), (int) unparseable.getSize() },
        { "foreign root", foreign.getData(), (int) foreign.getSize() },
    };

    for (const auto& c : cases)
    {
        processor.setStateInformation (c.data, c.size);
        EXPECT_EQ (snapshot(), before) << c.description;
    }

    // The same good block these damaged copies came from does apply, so the refusals above are due
    // to the damage itself.
    processor.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_FLOAT_EQ (value ("drive"), 0.1f);
    EXPECT_EQ (processor.getProgramNameInternal(), "Theirs");
}

TEST_F (DocumentsState, StoredLengthBeyondTheDataIsReadToTheEnd)
{
    auto block = stateBlockOf ("<QEL-Vesk-X version=\"5\" drive=\"0.1\"/>");
    // swapIfBigEndian keeps the stored length little-endian on any host; 0xfffffff0 is far larger
    // than the data.
    juce::uint32 huge = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0xfffffff0u);
    std::memcpy (static_cast<char*> (block.getData()) + 4, &huge, 4);

    // Leaving out the zero byte as well means the reader has to stop at the end of the data rather
    // than at a terminator.
    processor.setStateInformation (block.getData(), (int) block.getSize() - 1); // without the zero byte
    EXPECT_FLOAT_EQ (value ("drive"), 0.1f);
}

TEST_F (DocumentsState, HostileStateBlocksAreRefusedWithoutHarm)
{
    set ("drive", 0.8f);
    const auto before = snapshot();

    // 100000 nested roots, none of them closed.
    const auto deep = juce::String::repeatedString ("<QEL-Vesk-X>", 100000);

    // An entity that refers to itself twice over, inside the name.
    juce::String entities ("<!DOCTYPE QEL-Vesk-X [<!ENTITY a \"&a;&a;\">]><QEL-Vesk-X version=\"5\" presetName=\"&a;\"/>");

    juce::MemoryOutputStream attributes;
    attributes << "<QEL-Vesk-X version=\"5\"";
    for (int i = 0; i < 20000; ++i)
        attributes << " a" << i << "=\"\"";
    attributes << "/>";
    const auto manyAttributes = attributes.toString();

    juce::String oversized ("<QEL-Vesk-X version=\"5\" presetName=\"");
    // The name alone is maximumTextBytes long, so the whole text is over the limit.
    oversized << juce::String::repeatedString ("x", PresetDocument::maximumTextBytes) << "\"/>";

    // The framework's parser would loop forever on this one.
    const juce::String instructionBeforeText ("<QEL-Vesk-X version=\"5\" drive=\"0.1\"><?x?>text</QEL-Vesk-X>");

    for (const juce::String* text : std::initializer_list<const juce::String*> { &deep, &entities, &manyAttributes, &oversized,
                                                                                  &instructionBeforeText })
    {
        const auto block = stateBlockOf (*text);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (snapshot(), before) << text->substring (0, 40);
    }
}

TEST_F (DocumentsState, StateBlocksWithBrokenUtf8AreRefused)
{
    set ("drive", 0.8f);
    const auto before = snapshot();

    const char* texts[] = {
        "<QEL-Vesk-X version=\"5\" drive=\"0.1\" presetName=\"\xff\xff\"/>",
        "<QEL-Vesk-X version=\"5\" drive=\"0.1\" presetName=\"\xc3\"/>",
        "<QEL-Vesk-X version=\"5\" drive=\"0.1\" presetName=\"\xe0\x80\xaf\"/>",
        "<QEL-Vesk-X version=\"5\" drive=\"0.1\" presetName=\"\xf0\x9f\x8e",
    };
    for (const auto* text : texts)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        // These blocks have no zero byte; the last text also has no closing quote and no end of
        // tag.
        out.writeInt ((int) std::strlen (text));
        out.write (text, std::strlen (text));
        // flush trims the block to the bytes written while the stream is still alive, so the size
        // read on the next line leaves out spare capacity.
        out.flush();
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (snapshot(), before) << text;
    }

    // A valid two-byte and four-byte character are accepted, showing that the refusals above come
    // from the malformed bytes only.
    const auto accepted = stateBlockOf (juce::String::fromUTF8 ("<QEL-Vesk-X version=\"5\" presetName=\"\xc3\xa9" "cho \xf0\x9f\x8e\xb8\"/>"));
    processor.setStateInformation (accepted.getData(), (int) accepted.getSize());
    EXPECT_EQ (processor.getProgramNameInternal(), juce::String::fromUTF8 ("\xc3\xa9" "cho \xf0\x9f\x8e\xb8"));
}

TEST_F (DocumentsState, MidiMapsOfTwoLoadsMerge)
{
    applyText ("<QEL-Vesk-X version=\"5\"><midimap><map param=\"drive\" controllernumber=\"1\"/></midimap></QEL-Vesk-X>");
    applyText ("<QEL-Vesk-X version=\"5\"><midimap><map param=\"volume\" controllernumber=\"7\"/></midimap></QEL-Vesk-X>");
    // A document with no midimap keeps the map as it is, so the entries from both earlier loads
    // remain.
    applyText ("<QEL-Vesk-X version=\"5\"/>");

    const std::map<int, juce::String> expected { { 1, "drive" }, { 7, "volume" } };
    EXPECT_EQ (savedMidiMap(), expected);
}

TEST_F (DocumentsState, MidiMapEntriesAreSavedInAscendingControllerOrder)
{
    // The names are no parameters, yet the entries are kept and sorted by controller number.
    applyText ("<QEL-Vesk-X><midimap><map param=\"a\" controllernumber=\"200\"/><map param=\"b\" controllernumber=\"3\"/>"
               "<map param=\"c\" controllernumber=\"64\"/><map param=\"d\" controllernumber=\"0\"/></midimap></QEL-Vesk-X>");
    EXPECT_EQ (savedControllerOrder(), (std::vector<int> { 0, 3, 64, 200 }));

    auto element = processor.getPresetXml();
    auto* first = element->getChildByName ("midimap")->getChildElement (0);
    EXPECT_EQ (first->getAttributeName (0), "param");
    // Each entry writes param before controllernumber.
    EXPECT_EQ (first->getAttributeName (1), "controllernumber");
}

TEST_F (DocumentsState, MidiMapReadingIgnoresNumbersOutsideTheControllerRange)
{
    // The first map element is found regardless of the case of its name; the second midimap
    // element is not read, so "second" on 9 is missing below.
    applyText ("<QEL-Vesk-X><MIDIMAP>"
               "<map param=\"a\" controllernumber=\"256\"/>"
               "<map param=\"b\" controllernumber=\"-1\"/>"
               "<map param=\"c\" controllernumber=\"4294967296\"/>"
               "<map param=\"d\" controllernumber=\"255\"/>"
               "<entry param=\"e\" controllernumber=\" 12x\"/>"
               "<map/>"
               "</MIDIMAP><midimap><map param=\"second\" controllernumber=\"9\"/></midimap></QEL-Vesk-X>");

    // 256, -1 and 2 to the power 32 are dropped and 255 is kept; a child named "entry" still
    // counts, " 12x" reads as 12, and an empty map element gives controller 0 with an empty name.
    const std::map<int, juce::String> expected { { 0, "" }, { 12, "e" }, { 255, "d" } };
    EXPECT_EQ (savedMidiMap(), expected);
}

TEST_F (DocumentsState, ProgramNameReadWhileAHostThreadRestoresStatesIsAlwaysAWholeName)
{
    // Names long enough to live on the heap: a copy taken while the other thread replaces and
    // frees the text would read freed memory.
    const juce::String names[] = { juce::String::repeatedString ("Left", 40), juce::String::repeatedString ("Right", 60) };
    juce::MemoryBlock blocks[2];
    for (int i = 0; i < 2; ++i)
        blocks[i] = stateBlockOf ("<QEL-Vesk-X version=\"5\" presetName=\"" + names[i] + "\"/>");

    std::atomic<bool> done { false };
    std::thread hostThread ([&]
    {
        // Alternates between the two names 3000 times; the loop ends on an odd index, so names[1]
        // is the one left at the end.
        for (int i = 0; i < 3000; ++i)
            processor.setStateInformation (blocks[i % 2].getData(), (int) blocks[i % 2].getSize());
        done = true;
    });

    int wrong = 0;
    while (! done.load())
    {
        const auto seen = processor.getProgramNameInternal();
        // "Default" is the name before the first restore lands.
        if (seen != names[0] && seen != names[1] && seen != "Default")
            ++wrong;
    }
    hostThread.join();

    EXPECT_EQ (wrong, 0);
    EXPECT_EQ (processor.getProgramNameInternal(), names[1]);
}

namespace
{
    // Every parameter change the processor tells its host about, with the processor's index.
    struct HostNotifications : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
        {
            changes.emplace_back (index, newValue);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        // Appended in the order the calls arrive.
        std::vector<std::pair<int, float>> changes;
    };

    // A setting far from the defaults, with the noise LFO (whose random sequence a width change
    // restarts) modulating the time, and drive, model and ping-pong, which are not smoothed.
    void setUpForPlayback (QelAudioProcessor& processor)
    {
        // drive, veskMode and optionPingPong are not smoothed, so if a load set them again the
        // output would change at once.
        const std::pair<const char*, float> settings[] = {
            { "drive", 0.8f },        { "filterCutoff", 0.3f }, { "filterResonance", 0.6f }, { "veskMode", 0.5f },
            { "optionPingPong", 1.0f }, { "lfowaveform", 1.0f }, { "timeDepth", 0.6f },    { "timeWidth", 0.7f },
            { "feedbackL", 0.7f },    { "feedbackLink", 0.0f }, { "feedbackR", 0.4f },      { "timeSync", 0.0f },
            { "timeLink", 0.0f },     { "timeL", 0.3f },        { "timeR", 0.45f },         { "dryWet", 0.6f },
            { "volume", 0.8f },       { "loFiBitDepth", 0.7f },
        };
        for (auto& [id, normalised] : settings)
            processor.params->getParameter (id)->setValueNotifyingHost (normalised);

        // Stereo in and out at 44100 Hz in blocks of 256, in real-time mode.
        processor.setPlayConfigDetails (2, 2, 44100.0, 256);
        processor.prepareToPlay (44100.0, 256);
        processor.setNonRealtime (false);
    }

    RenderedSignal renderSine (QelAudioProcessor& processor)
    {
        // -12 dBFS, a little over two seconds in blocks of 256.
        const auto sine = [] (int i) { return 0.25f * std::sin (static_cast<float> (i) * 0.0627f); };
        // 400 blocks of 256 samples is 102400 samples, about 2.32 s at 44100 Hz, with the same
        // sine on both channels.
        return RenderedSignal::render (processor, 400 * 256, 256, sine, sine);
    }
}

TEST_F (DocumentsState, LoadOfTheCurrentStateWhileAnotherThreadProcessesChangesNoOutputSample)
{
    QelAudioProcessor reference;
    setUpForPlayback (reference);
    // The reference renders the same settings with no loads running, so it is the output that any
    // load must not change.
    const auto expected = renderSine (reference);

    setUpForPlayback (processor);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    std::atomic<bool> done { false };
    RenderedSignal rendered;
    std::thread audioThread ([&]
    {
        rendered = renderSine (processor);
        done = true;
    });
    int loads = 0;
    while (! done.load())
    {
        // Restores the processor's own current state over and over while the other thread renders.
        processor.setStateInformation (state.getData(), (int) state.getSize());
        ++loads;
    }
    audioThread.join();

    ASSERT_EQ (rendered.left.size(), expected.left.size());
    int differing = 0;
    for (size_t i = 0; i < expected.left.size(); ++i)
        if (rendered.left[i] != expected.left[i] || rendered.right[i] != expected.right[i])
            ++differing;
    // Any restarted LFO, reset smoothing or parameter written again would show up as differing
    // samples.
    EXPECT_EQ (differing, 0) << "samples changed by " << loads << " loads";
    // At least one load must have happened during the render for the comparison to mean anything.
    EXPECT_GT (loads, 0);
}

TEST_F (DocumentsState, LoadSetsEachChangedParameterOnceToItsEndValueAndTellsTheHostNothingElse)
{
    set ("drive", 0.2f);
    set ("timeL", 0.7f);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    set ("volume", 0.1f);
    set ("timeSync", 0.0f);
    set ("lfowaveform", 0.4f);

    HostNotifications host;
    processor.addListener (&host);
    const auto indexOf = [] (const char* id) { return Params::layoutOrder().indexOf (id); };

    // Only volume, timeSync and lfowaveform differ from the saved block, so only those three are
    // reported, each once with its saved value.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    const std::vector<std::pair<int, float>> restored { { indexOf ("volume"), 0.5f },
                                                        { indexOf ("timeSync"), 1.0f },
                                                        { indexOf ("lfowaveform"), 0.0f } };
    // Sorted, because the order in which the host is told is not part of the contract.
    auto sorted = host.changes;
    std::sort (sorted.begin(), sorted.end());
    auto expected = restored;
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (sorted, expected);

    host.changes.clear();
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    // Restoring the state the processor already has must tell the host about nothing.
    EXPECT_TRUE (host.changes.empty()) << host.changes.size() << " changes for a load of the current state";

    // A document without values: only the parameters away from their defaults go back to them.
    host.changes.clear();
    applyText ("<QEL-Vesk-X version=\"5\"/>");
    sorted = host.changes;
    std::sort (sorted.begin(), sorted.end());
    // drive and timeL are the only parameters away from their defaults, so a document without
    // values reports only those two, each back at 0.5.
    expected = { { indexOf ("drive"), 0.5f }, { indexOf ("timeL"), 0.5f } };
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (sorted, expected);

    processor.removeListener (&host);
}
