/*
 * Tests PresetDocument's text functions directly: the plain-document check, parseText, the UTF-8
 * check, readInteger and the state block writer and reader. Inputs that must be accepted and
 * inputs that must be refused are kept in tables. For every document text the plain check and the
 * parser must agree: accepted text parses to an element, and refused text gives nullptr.
 */
#include "engine/documents/PresetDocument.h"

#include <gtest/gtest.h>

namespace
{
    bool isPlain (const juce::String& text)
    {
        // Passes the UTF-8 byte count rather than the character count; "é", for example, is one
        // character but two bytes.
        return PresetDocument::isPlainDocument (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
}

TEST (DocumentsParsing, PlainDocumentsOfEveryKindWeMeetAreAccepted)
{
    juce::XmlElement written ("QEL-Vesk-X");
    // Quotes, ampersand, angle brackets, apostrophe, a tab, a control character and a four-byte
    // character all need escaping or careful output, so the framework's own output must pass.
    written.setAttribute ("presetName", juce::String::fromUTF8 ("A & \"B\" <c> 'd' \xc3\xa9\t\x01 \xf0\x9f\x8e\xb8"));
    written.createNewChildElement ("midimap")->createNewChildElement ("map")->setAttribute ("param", "drive");

    // The three formats the framework writes, plus hand-written texts with comments, processing
    // instructions, CDATA, character references, text after the root, and nesting of exactly
    // maximumNestingDepth (one outer tag plus maximumNestingDepth - 1 inside it).
    const juce::String cases[] = {
        written.toString(),
        written.toString (juce::XmlElement::TextFormat().singleLine()),
        written.toString (juce::XmlElement::TextFormat().withoutHeader()),
        "<!-- before --><?xml version='1.0'?>\n<?other stuff?><QEL-Vesk-X a = 'x'><!-- <b> --><![CDATA[<c></c>]]>text &lt;&#65;&#x42;</QEL-Vesk-X >",
        "<QEL-Vesk-X/>trailing things the parser never reads: <a><?x?>text",
        "<a>" + juce::String::repeatedString ("<a>", PresetDocument::maximumNestingDepth - 1)
            + juce::String::repeatedString ("</a>", PresetDocument::maximumNestingDepth),
    };
    for (const auto& text : cases)
    {
        EXPECT_TRUE (isPlain (text)) << text;
        EXPECT_NE (PresetDocument::parseText (text), nullptr) << text;
    }
}

TEST (DocumentsParsing, TextsTheParserCannotBeTrustedWithAreRefused)
{
    juce::MemoryOutputStream manyAttributes;
    manyAttributes << "<a";
    // The loop runs from 0 to maximumAttributes inclusive, giving one attribute more than the
    // limit.
    for (int i = 0; i <= PresetDocument::maximumAttributes; ++i)
        manyAttributes << " b" << i << "=''";
    manyAttributes << "/>";

    // The nesting case here opens one outer tag plus maximumNestingDepth inner ones, one level
    // over the limit that the accepted table reaches exactly.
    const juce::String cases[] = {
        "",
        "just text",
        "<a b=\"1\"",                                         // unterminated tag
        "<a><b></b>",                                         // unclosed element
        "<a><?x?>text</a>",                                   // the parser would loop forever
        "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><a>&e;</a>",    // entity definitions
        "<a b\"<c><c><c>\"/>",                                // quote without '=' hides elements from naive scans
        "<a b=\"<\"/>",
        "<a b='1'c='2'/>",
        "<a>&unknown;</a>",
        "<a>&amp</a>",
        "<a>&#x110000;</a>",
        "<a>&#0;</a>",
        "<a>&#123456789012345;</a>",
        "<a><!-- unterminated </a>",
        "<a><![CDATA[ unterminated </a>",
        "<\xc3\xa9/>",
        "< a/>",
        "<a></ a>",
        "<a>" + juce::String::repeatedString ("<a>", PresetDocument::maximumNestingDepth)
            + juce::String::repeatedString ("</a>", PresetDocument::maximumNestingDepth + 1),
        manyAttributes.toString(),
    };
    for (const auto& text : cases)
    {
        EXPECT_FALSE (isPlain (text)) << text;
        // Refused text must give nullptr from parseText too, not just fail the plain check.
        EXPECT_EQ (PresetDocument::parseText (text), nullptr) << text;
    }
}

// A file name whose bytes decode to a lone surrogate (ED A0 80) becomes the program name, and a
// folder of that kind a stored path: the framework writes the character as a numeric reference.
// Presets, state blocks and the settings file carrying one must read back as they were written.
TEST (DocumentsParsing, ALoneSurrogateWrittenByTheFrameworkIsReadBack)
{
    const juce::String name (juce::CharPointer_UTF8 ("Echo \xed\xa0\x80 \xed\xbf\xbf"));
    juce::XmlElement written (PresetDocument::tagName);
    written.setAttribute (PresetDocument::presetNameAttribute, name);

    for (const auto& text : { written.toString(), written.toString (juce::XmlElement::TextFormat().singleLine()) })
    {
        // Shows that the framework wrote the character as a numeric reference, in both formats, so
        // the reader really meets one.
        ASSERT_TRUE (text.contains ("&#55296;")) << text;
        const auto read = PresetDocument::parseText (text);
        ASSERT_NE (read, nullptr) << text;
        EXPECT_EQ (read->getStringAttribute (PresetDocument::presetNameAttribute), name);
    }

    juce::MemoryBlock state;
    // The same element must also survive the binary state block form, not only plain text.
    PresetDocument::writeStateBlock (written, state);
    const auto restored = PresetDocument::readStateBlock (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStringAttribute (PresetDocument::presetNameAttribute), name);

    // Accepting references to lone surrogates must not widen acceptance: references past the
    // Unicode range, or to zero, are still refused.
    for (const char* outOfRange : { "<a>&#x110000;</a>", "<a>&#1114112;</a>", "<a>&#0;</a>" })
        EXPECT_EQ (PresetDocument::parseText (outOfRange), nullptr) << outOfRange;
}

TEST (DocumentsParsing, OnlyWellFormedUtf8IsAccepted)
{
    struct Case
    {
        const char* bytes;
        bool wellFormed;
    };
    const Case cases[] = {
        { "plain", true },
        { "\xc3\xa9", true },
        { "\xe2\x82\xac", true },
        { "\xf0\x9f\x8e\xb8", true },
        { "\xf4\x8f\xbf\xbf", true },
        { "\xff", false },
        { "\xc3", false },
        { "\xc0\xaf", false },
        { "\xe0\x80\xaf", false },
        { "\xed\xa0\x80", false },
        { "\xf4\x90\x80\x80", false },
        { "\xf0\x9f\x8e", false },
        { "\x80", false },
        { "\xe2\x82\x41", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetDocument::isWellFormedUtf8 (c.bytes, std::strlen (c.bytes)), c.wellFormed) << c.bytes;
}

TEST (DocumentsParsing, IntegersReadLikeDocumentsStoreThem)
{
    struct Case
    {
        const char* text;
        juce::int64 value;
    };
    // Leading white space is skipped, one sign is allowed, and reading stops at the first
    // non-digit; text with no digits, or a space between the sign and the digits as in "- 3",
    // gives 0.
    const Case cases[] = { { "5", 5 }, { "  +12x", 12 }, { "\t-1", -1 }, { "abc", 0 }, { "", 0 }, { "- 3", 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (PresetDocument::readInteger (c.text), c.value) << c.text;

    // Numbers too large for 32 bits stay large instead of wrapping into the controller range.
    EXPECT_GT (PresetDocument::readInteger ("4294967296"), 255);
    EXPECT_GT (PresetDocument::readInteger ("99999999999999999999999999"), 255);
    EXPECT_LT (PresetDocument::readInteger ("-99999999999999999999999999"), 0);
}
