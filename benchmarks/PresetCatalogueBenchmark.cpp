#include "engine/documents/PresetDocument.h"
#include "engine/plugin/PluginProcessor.h"
#include "presets/browser/QelPresetBrowserComponent.h"
#include "presets/catalogue/FavoritesFile.h"
#include "presets/WindowManagerAtoms.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

// The preset browser's work on the message thread with very large inputs: saving a tags field
// of many distinct tags, opening the browser over a folder that holds such a preset (every tag
// becomes a chip), and a star click while the favourites file holds many lines. The browser
// takes scan results over only while it is on screen, so these need a display: run them under
// xvfb-run, as the browser tests.
namespace
{
    // `count` distinct lower-case tags of three or four characters, so that 180,000 of them still
    // fit into one preset file (the reader takes files up to 1 MiB).
    juce::StringArray distinctTags (int count)
    {
        static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        juce::StringArray tags;
        tags.ensureStorageAllocated (count);
        for (int i = 0; i < count; ++i)
        {
            std::string tag;
            for (int n = i; n > 0 || tag.size() < 3; n /= 36)
                tag.insert (tag.begin(), digits[n % 36]);
            tags.add (tag);
        }
        return tags;
    }

    juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(),
                                 juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                                 position.toFloat(), now, 1, false);
    }

    void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); }

    // A processor under a temporary HOME (its settings and preset folder are the benchmark's own,
    // the factory bank included) and a desktop window holding the browser as the toolbar shows it.
    struct OpenBrowser
    {
        OpenBrowser()
        {
            createWindowManagerAtoms();
            window.setBounds (0, 0, 1000, 600);
            window.setOpaque (true);
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);
        }

        // False without a display: the browser would never take a scan over.
        bool canRun (benchmark::State& state)
        {
            if (window.getPeer() != nullptr)
                return true;
            state.SkipWithError ("needs a display: run under xvfb-run");
            return false;
        }

        ~OpenBrowser()
        {
            browser.reset();
            window.removeFromDesktop();
        }

        juce::File presetRoot() { return juce::File (processor.getDefaultPresetDirectory()); }

        // Builds the browser, scans the folder, takes the results over and paints the first
        // frame. The take-over is called here rather than waited for, so the time is work and
        // not the timer's period.
        QelPresetBrowserComponent& open()
        {
            browser.reset();
            browser = std::make_unique<QelPresetBrowserComponent> (window, processor, *processor.properties,
                                                                   processor.getDefaultPresetDirectory());
            browser->stopTimer();
            window.addAndMakeVisible (*browser);
            browser->resized();
            browser->readAllPresets (false);
            browser->presetsNeedReading = false;
            while (! browser->presetList->loaded)
                pump();
            browser->timerCallback();
            // Selecting the current program fills the name field and the info panel through a
            // change message.
            if (browser->presetList->getSelectedRecord().fullPath.isNotEmpty())
                while (browser->nameEditor.isEmpty())
                    pump();
            if (auto* peer = window.getPeer())
                peer->performAnyPendingRepaintsNow();
            return *browser;
        }

        TempHome home;
        juce::ScopedJuceInitialiser_GUI gui;
        QelAudioProcessor processor;
        juce::Component window;
        std::unique_ptr<QelPresetBrowserComponent> browser;
    };

    juce::File writePreset (const juce::File& file, const juce::String& tags)
    {
        file.getParentDirectory().createDirectory();
        juce::XmlElement element (PresetDocument::tagName);
        element.setAttribute ("version", 5);
        if (tags.isNotEmpty())
            element.setAttribute ("tags", tags);
        PresetDocument::writeFile (file, PresetDocument::toFileText (element));
        return file;
    }
}

// The browser's save with the tags field holding this many distinct tags, typed with commas:
// the tags are normalised and written, the file read back, the favourites file rewritten, the
// info panel refilled and the preset loaded again.
static void BM_BrowserSaveWithDistinctTags (benchmark::State& state)
{
    OpenBrowser bench;
    if (! bench.canRun (state))
        return;
    const auto file = writePreset (bench.presetRoot().getChildFile ("User/Many.qelvesk"), {});
    const auto typed = distinctTags ((int) state.range (0)).joinIntoString (", ");
    bench.processor.loadPreset (file.getFullPathName());
    auto& browser = bench.open();

    for (auto _ : state)
    {
        state.PauseTiming();
        browser.presetInfo->tagsEditor.setText (typed, false);
        browser.presetInfo->tagsChanged = true;
        const auto press = mouseAt (*browser.saveButton, browser.saveButton->getLocalBounds().getCentre());
        state.ResumeTiming();

        juce::Component& button = *browser.saveButton; // the mouse reaches a button through its component
        button.mouseDown (press);
        button.mouseUp (press);
    }

    juce::StringArray savedTags;
    if (const auto saved = PresetDocument::readFile (file))
        savedTags.addTokens (saved->getStringAttribute ("tags"), " ", {});
    if (savedTags.size() != state.range (0))
        state.SkipWithError ("the tags were not saved");
}
BENCHMARK (BM_BrowserSaveWithDistinctTags)
    ->Arg (20000)
    ->Arg (180000)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

// Building and opening the browser over the preset folder (the factory bank plus one preset
// with this many distinct tags): the scan, one chip per tag, the first frame.
static void BM_BrowserOpenWithAPresetOfDistinctTags (benchmark::State& state)
{
    OpenBrowser bench;
    if (! bench.canRun (state))
        return;
    const auto tags = distinctTags ((int) state.range (0)).joinIntoString (" ");
    writePreset (bench.presetRoot().getChildFile ("User/Many.qelvesk"), tags);

    for (auto _ : state)
    {
        auto& browser = bench.open();
        benchmark::DoNotOptimize (browser.tagFilterView->filterList->chips.size());
        state.PauseTiming();
        bench.browser.reset();
        state.ResumeTiming();
    }

    if (bench.browser == nullptr)
        bench.open();
    if (bench.browser->tagFilterView->filterList->chips.size() < state.range (0))
        state.SkipWithError ("the tags did not become chips");
}
BENCHMARK (BM_BrowserOpenWithAPresetOfDistinctTags)
    ->Arg (20000)
    ->Arg (180000)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

// A click on a preset's star while the favourites file holds this many lines, other instances'
// marks that match no preset here (each short enough that the whole file stays within what is
// read): the file is read, merged with this instance's change and written again.
static void BM_BrowserStarClickWithLongFavouritesFile (benchmark::State& state)
{
    OpenBrowser bench;
    if (! bench.canRun (state))
        return;
    const auto lines = (int) state.range (0);
    {
        juce::StringArray keys;
        keys.ensureStorageAllocated (lines);
        for (auto& tag : distinctTags (lines))
            keys.add ("  k" + tag);
        bench.presetRoot().createDirectory();
        const auto text = keys.joinIntoString ("\r\n");
        bench.presetRoot().getChildFile ("favorite.txt").replaceWithText (text, false, false, "\r\n");
    }
    writePreset (bench.presetRoot().getChildFile ("User/Echo.qelvesk"), {});
    auto& browser = bench.open();
    auto& list = *browser.presetList;

    int row = -1;
    for (int i = 0; i < list.shownPresets.size() && row < 0; ++i)
        if (list.shownPresets.getReference (i).name == "Echo")
            row = i;
    list.table.scrollToEnsureRowIsOnscreen (row);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto* rowComponent = list.table.getComponentForRowNumber (row);
        const auto star = list.table.getHeader().getColumnPosition (0);
        const auto click = mouseAt (*rowComponent, { star.getCentreX(), rowComponent->getHeight() / 2 });
        state.ResumeTiming();

        rowComponent->mouseDown (click);
        rowComponent->mouseUp (click);
    }

    int kept = 0;
    for (const auto& line : FavoritesFile::readLines (bench.presetRoot().getChildFile ("favorite.txt")))
        kept += line.isNotEmpty() ? 1 : 0;
    if (kept < lines)
        state.SkipWithError ("the other instances' marks were lost");
}
BENCHMARK (BM_BrowserStarClickWithLongFavouritesFile)
    ->Arg (50000)
    ->Arg (400000)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
