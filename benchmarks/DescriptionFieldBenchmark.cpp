/*
 * Measures how long the preset browser's info panel takes to show, and then to edit, a description
 * made of one unbroken run of letters and digits. OpenBrowser writes one user preset with that
 * description into the processor's default preset folder, opens the browser in a desktop window
 * and waits for its scan. Each benchmark then drives selection, focus or key presses through it
 * and paints the info panel into an offscreen image to finish each step.
 */
#include "engine/documents/PresetDocument.h"
#include "engine/plugin/PluginProcessor.h"
#include "presets/browser/QelPresetBrowserComponent.h"
#include "support/TempHome.h"

#include "presets/WindowManagerAtoms.h"
#undef KeyPress // X11's event number, not the framework's class

#include <benchmark/benchmark.h>

#include <cstdlib>

// The description field of the browser's info panel with a description that has no blanks at
// all: one run as long as the document reader takes (the rows "mebibyte": the whole preset file
// is a mebibyte), or shorter runs to compare. The browser sits on a window of the display (run
// under xvfb-run), as the toolbar shows it.
namespace
{
    // Sentinel length: the constructor replaces it with the largest description that keeps the
    // whole preset file text within PresetDocument::maximumTextBytes.
    constexpr int longestDescription = -1;

    juce::String runWithoutBlanks (int length)
    {
        const juce::String letters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        // Whole copies of the 62-character alphabet plus a prefix for the remainder give exactly
        // `length` characters: 100 gives one copy and then the first 38 characters.
        return juce::String::repeatedString (letters, length / letters.length())
               + letters.substring (0, length % letters.length());
    }

    class OpenBrowser
    {
    public:
        explicit OpenBrowser (int descriptionLength)
        {
            createWindowManagerAtoms();
            root = juce::File (processor.getDefaultPresetDirectory());
            preset = root.getChildFile ("User/Long.qelvesk");
            preset.getParentDirectory().createDirectory();

            juce::XmlElement element (PresetDocument::tagName);
            element.setAttribute ("version", PresetDocument::currentVersion);
            // The empty attribute is set first so the measured text already holds the attribute's
            // name and quotes; what is left to fill is the description itself, one byte per ASCII
            // letter or digit.
            element.setAttribute ("description", juce::String());
            if (descriptionLength == longestDescription)
                descriptionLength = PresetDocument::maximumTextBytes
                                    - (int) PresetDocument::toFileText (element).getNumBytesAsUTF8();
            element.setAttribute ("description", runWithoutBlanks (descriptionLength));
            PresetDocument::writeFile (preset, PresetDocument::toFileText (element));

            window.setBounds (0, 0, 1000, 600);
            window.setOpaque (true);
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);

            browser = std::make_unique<QelPresetBrowserComponent> (window, processor, *processor.properties,
                                                                   processor.getDefaultPresetDirectory());
            window.addAndMakeVisible (*browser);
            browser->resized();
            browser->readAllPresets (false);
            // readAllPresets starts a scan; messages are pumped until scanPending clears or the
            // 30-second limit passes, so the preset is normally in the list before any benchmark
            // selects it.
            runUntil ([this] { return ! browser->scanPending.load(); });
        }

        ~OpenBrowser()
        {
            browser.reset();
            window.removeFromDesktop();
        }

        static bool canShowWindows (benchmark::State& state)
        {
            const auto* display = std::getenv ("DISPLAY");
            if (display != nullptr && *display != 0)
                return true;
            state.SkipWithError ("needs an X display: run under xvfb-run");
            return false;
        }

        // A click on the preset's row: the selection reaches the info panel, which is then painted.
        void selectPreset()
        {
            auto& list = *browser->presetList;
            // The row is found by matching the preset's full path, since its position in the list
            // is not known in advance.
            for (int row = 0; row < list.shownPresets.size(); ++row)
                if (list.shownPresets[row].fullPath == preset.getFullPathName())
                    list.table.selectRow (row);
            list.dispatchPendingMessages();
        }

        void deselect()
        {
            browser->presetList->table.deselectAllRows();
            browser->presetList->dispatchPendingMessages();
            paintInfoPanel();
        }

        void paintInfoPanel()
        {
            auto& panel = *browser->presetInfo;
            juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
            juce::Graphics g (image);
            panel.paintEntireComponent (g, false);
            // Reading one pixel makes the painted image an observable result, so the paint cannot
            // be dropped as unused.
            benchmark::DoNotOptimize (image.getPixelAt (1, 1));
        }

        juce::TextEditor& field() { return browser->presetInfo->descriptionEditor; }

        template <typename Condition>
        static void runUntil (Condition condition)
        {
            // The loop pumps messages in 5 ms slices and returns when the condition holds or 30
            // seconds pass, without telling the caller which.
            const auto end = juce::Time::getMillisecondCounter() + 30000;
            while (! condition() && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        // Members are built in this order and destroyed in reverse, so the home and the GUI
        // initialiser exist before the processor is constructed, and the browser, reset first in
        // the destructor, goes before the processor it was given.
        TempHome home;
        juce::ScopedJuceInitialiser_GUI juce;
        QelAudioProcessor processor;
        juce::File root, preset;
        juce::Component window;
        std::unique_ptr<QelPresetBrowserComponent> browser;
    };
}

// Selecting a preset whose description is one run without blanks, until the info panel has
// been painted once.
static void BM_DescriptionWithoutBlanksShown (benchmark::State& state, int length)
{
    if (! OpenBrowser::canShowWindows (state))
        return;
    OpenBrowser open (length);

    for (auto _ : state)
    {
        // Deselecting and painting the emptied panel is untimed, so each timed iteration starts
        // from no selection and measures one select plus one paint.
        state.PauseTiming();
        open.deselect();
        state.ResumeTiming();

        open.selectPreset();
        open.paintInfoPanel();
    }
    state.counters["characters"] = open.field().getText().length();
}
BENCHMARK_CAPTURE (BM_DescriptionWithoutBlanksShown, mebibyte, longestDescription)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DescriptionWithoutBlanksShown, 100k, 100000)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DescriptionWithoutBlanksShown, 50k, 50000)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DescriptionWithoutBlanksShown, 20k, 20000)->Unit (benchmark::kMillisecond);

// One key typed into the middle of that description, until the field has been painted again.
static void BM_DescriptionWithoutBlanksKeyTyped (benchmark::State& state, int length)
{
    if (! OpenBrowser::canShowWindows (state))
        return;
    OpenBrowser open (length);
    open.selectPreset();
    auto& field = open.field();
    // Focus and a caret halfway through make each key press insert in the middle of the long text
    // rather than at its end.
    field.grabKeyboardFocus();
    field.setCaretPosition (field.getText().length() / 2);
    open.paintInfoPanel();

    for (auto _ : state)
    {
        // Each iteration inserts one more 'k', so after n iterations the text is n characters
        // longer, and the counter below includes them.
        field.keyPressed (juce::KeyPress ('k', {}, 'k'));
        open.paintInfoPanel();
    }
    state.counters["characters"] = field.getText().length();
}
BENCHMARK_CAPTURE (BM_DescriptionWithoutBlanksKeyTyped, mebibyte, longestDescription)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DescriptionWithoutBlanksKeyTyped, 100k, 100000)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DescriptionWithoutBlanksKeyTyped, 50k, 50000)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_DescriptionWithoutBlanksKeyTyped, 20k, 20000)->Unit (benchmark::kMillisecond);
