# JUCE 7.0.5's TextEditor wraps a word longer than a line by laying out the whole rest of the
# word again for every line it breaks off, and it stores the length of a word in 16 bits. A
# preset description that is one run without blanks (up to a mebibyte) then freezes the browser
# for minutes, and in a word of more than 65,535 characters the caret, a selection and typed text
# land in the wrong place. The mend is made in a copy of the TextEditor source in the build
# folder, compiled in place of the original through a copy of the module's source; the installed
# JUCE files stay as they are. It also lays the text out once instead of twice to find its size.
# Nothing the TextEditor shows or does changes otherwise: the same lines wrap at the same places.
#
# Each piece of text to patch must be found exactly once (qel_patch_once), so that a JUCE update
# cannot drop the mend silently.

set (qel_gui_basics_dir "${JUCE_MODULES_DIR}/juce_gui_basics")
set (qel_gui_basics_source "${qel_gui_basics_dir}/juce_gui_basics.cpp")
get_target_property (qel_gui_basics_sources juce_gui_basics INTERFACE_SOURCES)
if (NOT qel_gui_basics_source IN_LIST qel_gui_basics_sources)
    message (FATAL_ERROR "juce_gui_basics is no longer compiled from ${qel_gui_basics_source}; adapt cmake/PatchedJuceTextEditor.cmake.")
endif()

file (READ "${qel_gui_basics_dir}/widgets/juce_TextEditor.cpp" qel_text_editor)
string (REPLACE "\r\n" "\n" qel_text_editor "${qel_text_editor}")
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
              "${qel_gui_basics_dir}/widgets/juce_TextEditor.cpp" "${qel_gui_basics_source}")

# Word lengths are counted in full; the casts cut them to 16 bits.
qel_patch_once (qel_text_editor [[
                        lastAtom.numChars = (uint16) (lastAtom.numChars + first.numChars);
]] [[
                        lastAtom.numChars = lastAtom.numChars + first.numChars;
]] "TextEditor: length of a joined word")
qel_patch_once (qel_text_editor [[
                secondAtom.numChars = (uint16) secondAtom.atomText.length();
]] [[
                secondAtom.numChars = secondAtom.atomText.length();
]] "TextEditor: length of the second half of a split word")
qel_patch_once (qel_text_editor [[
                atom.numChars = (uint16) (indexToBreakAt - index);
]] [[
                atom.numChars = indexToBreakAt - index;
]] "TextEditor: length of the first half of a split word")
qel_patch_once (qel_text_editor [[
            atom.numChars = (uint16) numChars;
            atoms.add (atom);
]] [[
            atom.numChars = (int) numChars;
            atoms.add (atom);
]] "TextEditor: length of a new word")

# Wrapping a long word: the iterator keeps its place in the word instead of copying the rest of
# it for every line, and lays out only as much of the rest as can reach the end of the line.
qel_patch_once (qel_text_editor [[
                longAtom = *atom;
                longAtom.numChars = 0;
                atom = &longAtom;
]] [[
                longAtom = *atom;
                longAtom.numChars = 0;
                longAtomSource = atom->atomText;
                longAtomRest = longAtomSource.getCharPointer();
                longAtomRestLength = atom->numChars;
                atom = &longAtom;
]] "TextEditor: start of a long word")
qel_patch_once (qel_text_editor [[
    TextAtom longAtom;

    bool chunkLongAtom (bool shouldStartNewLine)
    {
        const auto numRemaining = longAtom.atomText.length() - longAtom.numChars;

        if (numRemaining <= 0)
            return false;

        longAtom.atomText = longAtom.atomText.substring (longAtom.numChars);
        indexInText += longAtom.numChars;

        GlyphArrangement g;
        g.addLineOfText (currentSection->font, atom->getText (passwordCharacter), 0.0f, 0.0f);

        int split;
        for (split = 0; split < g.getNumGlyphs(); ++split)
            if (shouldWrap (g.getGlyph (split).getRight()))
                break;

        const auto numChars = jmax (1, split);
        longAtom.numChars = (uint16) numChars;
        longAtom.width = g.getGlyph (numChars - 1).getRight();
]] [[
    TextAtom longAtom;                        // the long word's piece on the current line
    String longAtomSource;                    // the whole word, which keeps longAtomRest valid
    String::CharPointerType longAtomRest { nullptr }; // the current piece and the rest after it
    int longAtomRestLength = 0;
    Array<int> longAtomGlyphs;
    Array<float> longAtomXOffsets;            // glyph i's right edge is at i + 1

    bool chunkLongAtom (bool shouldStartNewLine)
    {
        // Nothing is moved once the word is used up: callers ask again after the end (the
        // vertical offset of any justification but top does), and stepping the pointer over the
        // piece once more would read past the end of the word.
        const auto numRemaining = longAtomRestLength - longAtom.numChars;

        if (numRemaining <= 0)
            return false;

        longAtomRest += longAtom.numChars;
        longAtomRestLength = numRemaining;
        indexInText += longAtom.numChars;

        // The start of the rest laid out is long enough when a glyph beyond the line's end is
        // not its last one (the last one's width may still change with the character after
        // it), or when it is the whole rest: the line then breaks where a layout of the whole
        // rest would break it. The atom keeps the characters laid out beyond the piece, as it
        // kept the whole rest before; only the first numChars of them are drawn.
        int split = 0;

        for (auto numToLayOut = jmin (numRemaining, longAtom.numChars + 16);;
             numToLayOut = jmin (numRemaining, numToLayOut * 2))
        {
            longAtom.atomText = String (longAtomRest, (size_t) numToLayOut);
            longAtomGlyphs.clearQuick();
            longAtomXOffsets.clearQuick();
            currentSection->font.getGlyphPositions (longAtom.getText (passwordCharacter), longAtomGlyphs, longAtomXOffsets);

            for (split = 0; split < longAtomGlyphs.size(); ++split)
                if (shouldWrap (longAtomXOffsets.getUnchecked (split + 1)))
                    break;

            if (split < longAtomGlyphs.size() - 1 || numToLayOut == numRemaining)
                break;
        }

        const auto numChars = jmax (1, split);
        longAtom.numChars = numChars;
        longAtom.width = longAtomXOffsets[numChars];
]] "TextEditor: wrapping a long word")

# Laying the text out once gives both its height and its right edge; the editor went over all of
# it twice for every change of text or width.
qel_patch_once (qel_text_editor [[
    int getTextRight()
    {
        float maxWidth = 0.0f;

        while (next())
            maxWidth = jmax (maxWidth, atomRight);

        return roundToInt (maxWidth);
    }
]] [[
    int getTextRight()
    {
        float maxWidth = 0.0f;

        while (next())
            maxWidth = jmax (maxWidth, atomRight);

        return roundToInt (maxWidth);
    }

    // What getTextRight() and getTotalTextHeight() give, from one pass over the text.
    Point<int> getTextRightAndHeight()
    {
        float maxWidth = 0.0f;

        while (next())
            maxWidth = jmax (maxWidth, atomRight);

        auto height = lineY + lineHeight + getYOffset();

        if (atom != nullptr && atom->isNewLine())
            height += lineHeight;

        return { roundToInt (maxWidth), roundToInt (height) };
    }
]] "TextEditor: size of the text in one pass")
qel_patch_once (qel_text_editor [[
        const auto textBottom = Iterator (*this).getTotalTextHeight() + topIndent;
        const auto textRight = jmax (viewport->getMaximumVisibleWidth(),
                                     Iterator (*this).getTextRight() + leftIndent + rightEdgeSpace);
]] [[
        const auto textSize = Iterator (*this).getTextRightAndHeight();
        const auto textBottom = textSize.y + topIndent;
        const auto textRight = jmax (viewport->getMaximumVisibleWidth(),
                                     textSize.x + leftIndent + rightEdgeSpace);
]] "TextEditor: layout in one pass")

set (qel_patched_gui_basics_dir "${CMAKE_BINARY_DIR}/juce-patched/juce_gui_basics")
qel_write_if_changed ("${qel_patched_gui_basics_dir}/widgets/juce_TextEditor.cpp" "${qel_text_editor}")

# The module's source, its includes made absolute, with the patched TextEditor in place of the
# original.
file (READ "${qel_gui_basics_source}" qel_gui_basics_text)
string (REPLACE "\r\n" "\n" qel_gui_basics_text "${qel_gui_basics_text}")
string (REGEX REPLACE "#include \"([^\"]+)\"" "#include \"${qel_gui_basics_dir}/\\1\"" qel_gui_basics_text
        "${qel_gui_basics_text}")
qel_patch_once (qel_gui_basics_text "
#include \"${qel_gui_basics_dir}/widgets/juce_TextEditor.cpp\"
" "
#include \"${qel_patched_gui_basics_dir}/widgets/juce_TextEditor.cpp\"
" "juce_gui_basics: the TextEditor it compiles")
qel_write_if_changed ("${qel_patched_gui_basics_dir}/juce_gui_basics.cpp" "${qel_gui_basics_text}")

list (REMOVE_ITEM qel_gui_basics_sources "${qel_gui_basics_source}")
list (APPEND qel_gui_basics_sources "${qel_patched_gui_basics_dir}/juce_gui_basics.cpp")
set_property (TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES "${qel_gui_basics_sources}")
# It stays JUCE's code, compiled without warnings like JUCE's own module sources.
set_source_files_properties ("${qel_patched_gui_basics_dir}/juce_gui_basics.cpp" PROPERTIES
    SKIP_PRECOMPILE_HEADERS ON COMPILE_OPTIONS -w)
