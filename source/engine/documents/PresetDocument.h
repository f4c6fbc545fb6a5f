#pragma once

#include "engine/plugin/Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The preset element "QEL-Vesk-X" and its two containers: the preset file (the framework's
// default XML text form) and the host state block (the framework's binary XML form).
//
// Preset files and state blocks are outside input: they may be truncated, oversized, random or
// made to hurt. Every reader here bounds what it reads, and hands the framework's parser only
// well-formed UTF-8 in the plain document grammar (isPlainDocument), so hostile input gives
// "no element" instead of a crash, a hang or unbounded memory.
namespace PresetDocument
{
    const juce::String tagName { "QEL-Vesk-X" };
    const juce::String midiMapTag { "midimap" };
    const juce::String mapTag { "map" };
    const juce::String versionAttribute { "version" };
    const juce::String presetNameAttribute { "presetName" };
    const juce::String paramAttribute { "param" };
    const juce::String controllerNumberAttribute { "controllernumber" };

    constexpr int currentVersion = 5;

    // Our documents are a few kilobytes and three levels deep; anything far beyond is not ours.
    constexpr int maximumTextBytes = 1 << 20;
    constexpr int maximumNestingDepth = 64;
    // The framework keeps every distinct attribute name in a sorted global pool, so a text with
    // very many distinct names costs time quadratic in their number; ours carry a few hundred.
    constexpr int maximumAttributes = 8192;

    //==============================================================================
    // The element of the processor's parameters (every parameter with an id, in the processor's
    // order, as normalised values) and the controller map entries 0 to 255 in ascending order.
    // The caller holds the map's lock while this runs.
    std::unique_ptr<juce::XmlElement> createElement (juce::AudioProcessor& processor,
                                                     const juce::String& programName,
                                                     const juce::HashMap<int, juce::String>& midiMap);

    // True when the element is a preset element (tag compared ignoring case).
    bool isPresetElement (const juce::XmlElement* element);

    // Gives every parameter the element's value, or its default where the element has none, and
    // converts documents of versions 1 to 4 (rewriting the element's "veskMode" attribute on the
    // way). Each parameter goes straight to its end value: it is set, and its change notification
    // sent, once and only when that value differs from its current one. Returns the program name
    // the element carries ("Default" without "presetName").
    juce::String applyParameters (juce::AudioProcessor& processor, Params& params, juce::XmlElement& element);

    // Adds or replaces the controller map entries of the element's first "midimap" child (tag
    // compared ignoring case). Controller numbers outside 0 to 255 are skipped; the map is never
    // emptied first. The caller holds the map's lock. Returns true when a "midimap" was found.
    bool mergeMidiMap (const juce::XmlElement& element, juce::HashMap<int, juce::String>& midiMap);

    //==============================================================================
    // The preset file's text: the framework's default text form (declaration, attributes
    // wrapped at 60, CR LF).
    juce::String toFileText (const juce::XmlElement& element);

    // Writes the text (line ends as CR LF) as the target's whole new content through the checked
    // writer (CheckedFileWriter::replace): when any step fails the target keeps its old bytes and
    // the answer is false. Shared by every writer of the preset folder's files and the themes.
    bool writeFile (const juce::File& target, const juce::String& text);

    // The bytes of a document file: a regular file of 1 to maximumTextBytes bytes. False for
    // anything else (missing, unreadable, empty, a folder, a pipe or device, too large); a pipe or
    // a device is never opened (FileBytes).
    bool readFileBytes (const juce::File& file, juce::MemoryBlock& data);

    // Reads a preset file (readFileBytes) and parses it as an XML document; nullptr when it cannot
    // be read or is malformed.
    std::unique_ptr<juce::XmlElement> readFile (const juce::File& file);

    //==============================================================================
    // The state block: magic 0x21324356, the text length, single-line XML text and a zero byte.
    void writeStateBlock (const juce::XmlElement& element, juce::MemoryBlock& destination);

    // Reads a state block; nullptr for a block of 8 bytes or fewer, another magic number, a
    // length of 0, text beyond maximumTextBytes or text that parseText refuses. A stored length
    // beyond the data (the length is unsigned) is read up to the end of the data.
    std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes);

    //==============================================================================
    // Parses document text with the limits above; nullptr when refused or malformed.
    std::unique_ptr<juce::XmlElement> parseText (const juce::String& text);

    // True when the text is a plain XML document of the kind presets are: optional declaration,
    // comments and processing instructions before one root element; below it only elements
    // with quoted attributes, text, comments, CDATA and the predefined and numeric character
    // entities (code points 1 to 0x10FFFF, lone surrogates included: the framework writes
    // those); names of ASCII letters, digits and "_-:."; at most maximumNestingDepth levels and
    // maximumAttributes attributes. Anything after the root element is ignored, as the parser
    // ignores it.
    //
    // The framework's parser trusts its input: it recurses once per nesting level, keeps
    // parsing after an error, and loops forever on a processing instruction followed by text
    // inside an element. A text that passes here is parsed without any error, with exactly the
    // nesting counted here, so none of that can happen.
    bool isPlainDocument (const char* text, size_t numBytes);

    // True when the bytes are well-formed UTF-8 (no broken, overlong or surrogate sequences).
    bool isWellFormedUtf8 (const char* text, size_t numBytes);

    // A decimal integer as documents store it: leading blanks, an optional sign, then digits up to
    // the first other character; no digits read as 0. Saturates instead of wrapping.
    juce::int64 readInteger (const juce::String& text);
}
