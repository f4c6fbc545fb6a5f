#include "BrowserFixture.h"

#include "engine/documents/QelProperties.h"
#include "support/FactoryBankText.h"
#include "support/FileSizeLimitedChild.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace InterruptedInstallListing
{
    constexpr int largePresetIndex = 20;
    constexpr rlim_t roomForEveryOtherPreset = 16384;

    // The factory bank with one preset grown beyond what a file may hold in the child below.
    std::unique_ptr<juce::XmlElement> bankWithALargePreset()
    {
        auto bank = juce::parseXML (factoryBankTextForTests());
        if (bank != nullptr)
            bank->getChildElement (largePresetIndex)->setAttribute ("padding", juce::String::repeatedString ("x", 2 * static_cast<int> (roomForEveryOtherPreset)));
        return bank;
    }

    // A start in a child process whose files may grow to at most `limit` bytes; answers the
    // child's wait status.
    int startInChild (const juce::String& bankText, rlim_t limit, bool killedAtTheLimit)
    {
        return waitStatusOfChildWithFileSizeLimit (limit, killedAtTheLimit,
                                                   [&]
                                                   {
                                                       QelProperties properties ("QEL-Vesk-X", "qelvesk", bankText.toRawUTF8(),
                                                                                 static_cast<int> (bankText.getNumBytesAsUTF8()));
                                                       return 0;
                                                   });
    }

    juce::StringArray listedNames (const QelPresetListBox& list)
    {
        juce::StringArray names;
        for (const auto& record : list.allPresets)
            names.add (record.name);
        names.sort (false);
        return names;
    }

    // The bank's preset names, or its paths, sorted; without the preset at `leftOut` (if any).
    juce::StringArray bankAttributes (const juce::XmlElement& bank, const char* attribute, int leftOut = -1)
    {
        juce::StringArray values;
        int index = 0;
        for (auto* preset : bank.getChildIterator())
            if (index++ != leftOut)
                values.add (preset->getStringAttribute (attribute));
        values.sort (false);
        return values;
    }
}

TEST (PresetBrowser, ListsNothingAnInstallCutShortLeftAndEveryPresetOnceTheNextStartCompletedIt)
{
    using namespace InterruptedInstallListing;

    BrowserFixture fixture;
    // A preset folder without sub-folders, as at a first start.
    const auto folder = fixture.home.path().getChildFile ("Fresh");
    ASSERT_TRUE (folder.createDirectory());
    fixture.processor->properties->setProperty ("specialPresetsDirectory", folder.getFullPathName());
    fixture.root = folder;

    const auto bank = bankWithALargePreset();
    ASSERT_NE (bank, nullptr);
    const auto bankText = bank->toString();

    // Killed at its first write: the start leaves no whole preset, only what it had begun.
    const auto killed = startInChild (bankText, 0, true);
    ASSERT_TRUE (WIFSIGNALED (killed) && WTERMSIG (killed) == SIGXFSZ) << killed;
    EXPECT_FALSE (fixture.listing().isEmpty());
    auto& browser = fixture.open();
    EXPECT_EQ (listedNames (*browser.presetList), juce::StringArray());

    // The disk fills up part way: every preset but the large one is whole.
    const auto full = startInChild (bankText, roomForEveryOtherPreset, false);
    ASSERT_TRUE (WIFEXITED (full) && WEXITSTATUS (full) == 0) << full;
    browser.readAllPresets (false);
    ASSERT_TRUE (BrowserFixture::waitForScan (browser));
    EXPECT_EQ (listedNames (*browser.presetList), bankAttributes (*bank, "presetName", largePresetIndex));

    // The next start, with room again, completes the library and leaves nothing else behind.
    QelProperties ("QEL-Vesk-X", "qelvesk", bankText.toRawUTF8(), static_cast<int> (bankText.getNumBytesAsUTF8()));
    browser.readAllPresets (false);
    ASSERT_TRUE (BrowserFixture::waitForScan (browser));
    EXPECT_EQ (listedNames (*browser.presetList), bankAttributes (*bank, "presetName"));
    EXPECT_EQ (fixture.listing(), bankAttributes (*bank, "path"));
}
