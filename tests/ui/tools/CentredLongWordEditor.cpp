// A word-wrapped TextEditor whose text is one word longer than a line, laid out and painted with
// every vertical justification. Any justification but top makes the layout ask for the next
// piece of the word again after its end; that must read nothing past the word. Run under
// valgrind (cmake/Tests.cmake), which fails the test on any invalid read.
#include <juce_gui_basics/juce_gui_basics.h>

int main()
{
    const juce::ScopedJuceInitialiser_GUI gui;

    // A few lines' worth: the text must end above the editor's bottom, or the layout never looks
    // for its vertical offset.
    const juce::String oneLongWord = juce::String::repeatedString ("abcdefghij", 15);
    for (const auto justification :
         { juce::Justification::centred, juce::Justification::bottomLeft, juce::Justification::topLeft })
    {
        juce::TextEditor editor;
        editor.setMultiLine (true, true);
        editor.setJustification (justification);
        editor.setSize (160, 600);
        editor.setText (oneLongWord, false);
        editor.setText (oneLongWord + " " + oneLongWord, false);

        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);

        // Wrapped into lines, and (where the height has no offset in it) ending well above the
        // bottom: else the layout meant was not tried.
        const auto lines = (float) editor.getTextHeight() / editor.getFont().getHeight();
        if (lines < 4.0f
            || (justification == juce::Justification::topLeft && editor.getTextHeight() > editor.getHeight() / 2))
            return 2;
    }
    return 0;
}
