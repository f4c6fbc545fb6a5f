// A star click in the browser, clicked as a user clicks it, in preset folders that are shared,
// read-only, gone, or hold a favourites file that cannot be read: the click is saved, or it says
// that it was not and the star shows what is stored.
#include "BrowserFixture.h"
#include "presets/catalogue/FavoritesFile.h"
#include "support/RunUnprivileged.h"

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
    const juce::String notSavedMessage { "The favourites could not be saved." };

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    void chmod (const juce::File& file, mode_t mode)
    {
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0) << file.getFullPathName();
    }

    // Clicks the star of the named preset's row.
    void clickStar (QelPresetBrowserComponent& browser, const juce::String& name)
    {
        const auto row = BrowserFixture::rowOf (*browser.presetList, name);
        ASSERT_GE (row, 0) << name;
        BrowserFixture::clickCell (*browser.presetList, row, 1);
    }

    bool isMarked (const QelPresetBrowserComponent& browser, const juce::String& name)
    {
        const auto* all = findByName (browser.presetList->allPresets, name);
        const auto* shown = findByName (browser.presetList->shownPresets, name);
        EXPECT_TRUE (all != nullptr && shown != nullptr) << name;
        EXPECT_TRUE (all == nullptr || shown == nullptr || all->isFavorite == shown->isFavorite) << name;
        return all != nullptr && all->isFavorite;
    }

    bool showsNotSaved (QelPresetBrowserComponent& browser)
    {
        return BrowserFixture::isShowingMessage (browser) && browser.messageDialog->message == notSavedMessage;
    }

    // Makes every write of the favourites file fail while it lives: its lock cannot be opened
    // (a folder stands where the lock file goes), or the write is cut short (the file size
    // limit, as on a full disk; SIGXFSZ ignored, so the write fails instead of the process).
    class FavouritesFault
    {
    public:
        enum Kind
        {
            lockCannotBeOpened,
            writeCutShort
        };

        FavouritesFault (Kind kindToUse, const juce::File& favourites)
            : kind (kindToUse), lockFile (FavoritesFile::lockFileFor (favourites))
        {
            if (kind == lockCannotBeOpened)
            {
                lockFile.deleteFile();
                EXPECT_TRUE (lockFile.createDirectory());
                return;
            }
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            EXPECT_EQ (::getrlimit (RLIMIT_FSIZE, &previousLimit), 0);
            const rlimit limit { 8, previousLimit.rlim_max };
            EXPECT_EQ (::setrlimit (RLIMIT_FSIZE, &limit), 0);
        }

        ~FavouritesFault()
        {
            if (kind == lockCannotBeOpened)
            {
                lockFile.deleteRecursively();
                return;
            }
            ::setrlimit (RLIMIT_FSIZE, &previousLimit);
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        Kind kind;
        juce::File lockFile;
        rlimit previousLimit {};
        void (*previousHandler) (int) = SIG_DFL;

        JUCE_DECLARE_NON_COPYABLE (FavouritesFault)
    };

    // The keys in the favourites file, sorted (a CR LF line end reads as an empty line between).
    juce::StringArray storedKeys (const juce::File& favourites)
    {
        auto lines = FavoritesFile::readLines (favourites);
        lines.removeEmptyStrings();
        lines.sort (false);
        return lines;
    }

    juce::StringArray sorted (juce::StringArray keys)
    {
        keys.sort (false);
        return keys;
    }

    // Runs a click as a second user (the tests run as root, which any permission lets through).
    bool asAnotherUser (const std::function<void()>& click)
    {
        return ::geteuid() == 0 && runUnprivileged (click);
    }
}

// Another user's favourites file that this user may not read, or one beyond the size read: either
// may hold favourites of other users and instances, so a click never writes over it (nor moves it
// aside), and says that it was not saved.
TEST (StarClick, AFavouritesFileThatCannotBeReadIsLeftByteForByte)
{
    struct Case
    {
        const char* name;
        bool asAnotherUser;
        std::function<void (const juce::File& favourites)> make;
    } cases[] = {
        { "a file over the size read", false,
          [] (const juce::File& favourites)
          {
              juce::MemoryOutputStream text;
              text << "User  Echo";
              for (int i = 0; text.getDataSize() <= static_cast<size_t> (FavoritesFile::maximumBytes); ++i)
                  text << "\r\nOther  Preset " << i;
              ASSERT_TRUE (favourites.replaceWithData (text.getData(), text.getDataSize()));
          } },
        { "another user's file this user may not read", true,
          [] (const juce::File& favourites)
          {
              ASSERT_TRUE (FavoritesFile::write (favourites, { "User  Echo", "Other  Lead" }));
              chmod (favourites, 0600);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BrowserFixture fixture;
        fixture.writeUserPreset ("User/Echo.qelvesk");
        fixture.writeUserPreset ("User/Pad.qelvesk");
        chmod (fixture.root, 0777); // a preset folder both users may write
        const auto favourites = fixture.root.getChildFile (FavoritesFile::fileName);
        c.make (favourites);
        const auto before = contentOf (favourites);
        const auto lockFileName = FavoritesFile::lockFileFor (favourites).getFileName();
        auto listingBefore = fixture.listing();
        listingBefore.removeString (lockFileName);

        auto& browser = fixture.open();
        const auto click = [&] { clickStar (browser, "Pad"); };
        if (! c.asAnotherUser)
            click();
        else if (! asAnotherUser (click))
            GTEST_SKIP() << "cannot run as a second user";

        EXPECT_TRUE (contentOf (favourites) == before) << "the favourites file was written over";
        auto listingAfter = fixture.listing();
        listingAfter.removeString (lockFileName);
        EXPECT_EQ (listingAfter, listingBefore) << "a file was moved aside or left behind";
        EXPECT_TRUE (showsNotSaved (browser));
        EXPECT_FALSE (isMarked (browser, "Pad")) << "the star shows the click, not what is stored";
    }
}

// The first user who marks a favourite makes the lock file (mode 0644); a second user may only
// read it, which is all a lock needs.
TEST (StarClick, InAFolderSharedByTwoUsersTheOtherUsersLockFileDoesNotStopTheClick)
{
    BrowserFixture fixture;
    fixture.writeUserPreset ("User/Echo.qelvesk");
    fixture.writeUserPreset ("User/Pad.qelvesk");
    chmod (fixture.root, 0777);
    auto& browser = fixture.open();

    clickStar (browser, "Echo"); // this user makes the lock file
    const auto lockFile = FavoritesFile::lockFileFor (fixture.root.getChildFile (FavoritesFile::fileName));
    ASSERT_TRUE (lockFile.existsAsFile());
    struct stat info {};
    ASSERT_EQ (::stat (lockFile.getFullPathName().toRawUTF8(), &info), 0);
    ASSERT_EQ (info.st_mode & 0777, 0644u);

    if (! asAnotherUser ([&] { clickStar (browser, "Pad"); }))
        GTEST_SKIP() << "cannot run as a second user";

    EXPECT_FALSE (BrowserFixture::isShowingMessage (browser));
    const auto lines = FavoritesFile::readLines (fixture.root.getChildFile (FavoritesFile::fileName));
    EXPECT_TRUE (lines.contains ("User  Echo"));
    EXPECT_TRUE (lines.contains ("User  Pad"));
    EXPECT_TRUE (isMarked (browser, "Pad"));
}

// A click that could not be saved says so, like every other writer of the browser, and the star
// shows what is stored; a preset folder that has gone is not made again.
TEST (StarClick, AClickThatCannotBeSavedSaysSoAndCreatesNothing)
{
    struct Case
    {
        const char* name;
        bool asAnotherUser;
        std::function<void (const juce::File& root)> prepare;
    } cases[] = {
        { "a preset folder removed while the browser is open", false,
          [] (const juce::File& root) { ASSERT_TRUE (root.deleteRecursively()); } },
        { "a preset folder this user may not write", true, [] (const juce::File& root) { chmod (root, 0555); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BrowserFixture fixture;
        fixture.writeUserPreset ("User/Echo.qelvesk");
        auto& browser = fixture.open();
        const auto before = fixture.listing();
        const auto outsideBefore = fixture.filesOutsidePresetFolder();

        c.prepare (fixture.root);
        const auto folderRemains = fixture.root.exists();
        const auto click = [&] { clickStar (browser, "Echo"); };
        if (! c.asAnotherUser)
            click();
        else if (! asAnotherUser (click))
            GTEST_SKIP() << "cannot run as a second user";

        EXPECT_TRUE (showsNotSaved (browser));
        EXPECT_FALSE (isMarked (browser, "Echo")) << "the star shows the click, not what is stored";
        EXPECT_EQ (fixture.root.exists(), folderRemains) << "the preset folder was made again";
        EXPECT_EQ (fixture.filesOutsidePresetFolder(), outsideBefore);
        if (! folderRemains)
            continue;

        EXPECT_EQ (fixture.listing(), before);

        // Once the folder may be written, the same click is kept.
        chmod (fixture.root, 0755);
        EXPECT_TRUE (BrowserFixture::answer (browser.messageDialog.get(), "OK"));
        clickStar (browser, "Echo");
        EXPECT_FALSE (BrowserFixture::isShowingMessage (browser));
        EXPECT_TRUE (isMarked (browser, "Echo"));
        EXPECT_EQ (FavoritesFile::readLines (fixture.root.getChildFile (FavoritesFile::fileName)),
                   juce::StringArray ("User  Echo"));
    }
}

// A rename changes a favourite's key, so the favourites file is rewritten; when it cannot be, the
// rename stands and the user hears that the favourites were not saved.
TEST (StarClick, ARenameWhoseFavouriteCannotBeSavedSaysSo)
{
    BrowserFixture fixture;
    fixture.writeUserPreset ("User/Echo.qelvesk");
    auto& browser = fixture.open();
    clickStar (browser, "Echo");
    ASSERT_TRUE (isMarked (browser, "Echo"));

    // Another instance has since left more than is read.
    const auto favourites = fixture.root.getChildFile (FavoritesFile::fileName);
    juce::MemoryOutputStream text;
    text << "User  Echo";
    for (int i = 0; text.getDataSize() <= static_cast<size_t> (FavoritesFile::maximumBytes); ++i)
        text << "\r\nOther  Preset " << i;
    ASSERT_TRUE (favourites.replaceWithData (text.getData(), text.getDataSize()));
    const auto before = contentOf (favourites);

    BrowserFixture::selectByName (browser, "Echo");
    BrowserFixture::type (browser.nameEditor, "Echo Two");
    BrowserFixture::press (*browser.saveButton);

    EXPECT_TRUE (fixture.root.getChildFile ("User/Echo Two.qelvesk").existsAsFile());
    EXPECT_TRUE (contentOf (favourites) == before);
    EXPECT_TRUE (showsNotSaved (browser));
    EXPECT_TRUE (isMarked (browser, "Echo Two")) << "the renamed favourite keeps its star";
}

// A renamed favourite whose favourites write fails keeps its star, through a rescan too, and the
// next write that succeeds stores it under its new name beside the other favourites: the failure
// never makes a later write drop it.
TEST (StarClick, ARenamedFavouriteWhoseWriteFailsKeepsItsStarAndTheNextWriteStoresIt)
{
    struct Case
    {
        const char* name;
        FavouritesFault::Kind fault;
        bool twoFavourites;
    } cases[] = {
        { "lock cannot be opened, two favourites", FavouritesFault::lockCannotBeOpened, true },
        { "lock cannot be opened, one favourite", FavouritesFault::lockCannotBeOpened, false },
        { "write cut short, two favourites", FavouritesFault::writeCutShort, true },
        { "write cut short, one favourite", FavouritesFault::writeCutShort, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BrowserFixture fixture;
        fixture.writeUserPreset ("User/My Distant Echo.qelvesk");
        fixture.writeUserPreset ("User/My Other.qelvesk");
        fixture.writeUserPreset ("User/My Plain.qelvesk");
        const auto favourites = fixture.root.getChildFile (FavoritesFile::fileName);
        juce::StringArray stored { "User  My Distant Echo" };
        if (c.twoFavourites)
            stored.add ("User  My Other");
        ASSERT_TRUE (FavoritesFile::write (favourites, stored));
        auto& browser = fixture.open();
        ASSERT_TRUE (isMarked (browser, "My Distant Echo"));

        BrowserFixture::selectByName (browser, "My Distant Echo");
        browser.nameEditor.grabKeyboardFocus();
        browser.nameEditor.moveCaretToEnd();
        browser.nameEditor.insertTextAtCaret ("X");
        BrowserFixture::pump();
        {
            const FavouritesFault fault (c.fault, favourites);
            BrowserFixture::press (*browser.saveButton);
        }

        ASSERT_TRUE (fixture.root.getChildFile ("User/My Distant EchoX.qelvesk").existsAsFile());
        EXPECT_TRUE (showsNotSaved (browser));
        EXPECT_EQ (storedKeys (favourites), sorted (stored)) << "the file stays as it was";
        EXPECT_TRUE (isMarked (browser, "My Distant EchoX")) << "the renamed preset keeps its star";
        EXPECT_EQ (isMarked (browser, "My Other"), c.twoFavourites);

        EXPECT_TRUE (BrowserFixture::answer (browser.messageDialog.get(), "OK"));
        BrowserFixture::click (browser.reloadButton);
        ASSERT_TRUE (BrowserFixture::waitForScan (browser));
        EXPECT_TRUE (isMarked (browser, "My Distant EchoX")) << "a rescan keeps the star";

        // The fault has gone: the next write, a star click, stores every favourite.
        clickStar (browser, "My Plain");
        EXPECT_FALSE (BrowserFixture::isShowingMessage (browser));
        juce::StringArray expected { "User  My Distant EchoX", "User  My Plain" };
        if (c.twoFavourites)
            expected.add ("User  My Other");
        EXPECT_EQ (storedKeys (favourites), sorted (expected));
        EXPECT_TRUE (isMarked (browser, "My Distant EchoX"));
        EXPECT_EQ (isMarked (browser, "My Other"), c.twoFavourites);
    }
}

// A star click that could not be stored takes only its own star back: a renamed favourite still
// waiting to be stored keeps its star.
TEST (StarClick, AFailedClickAfterAFailedRenameTakesBackOnlyItsOwnStar)
{
    BrowserFixture fixture;
    fixture.writeUserPreset ("User/Echo.qelvesk");
    fixture.writeUserPreset ("User/My Plain.qelvesk");
    const auto favourites = fixture.root.getChildFile (FavoritesFile::fileName);
    ASSERT_TRUE (FavoritesFile::write (favourites, { "User  Echo" }));
    auto& browser = fixture.open();

    const FavouritesFault fault (FavouritesFault::lockCannotBeOpened, favourites);
    BrowserFixture::selectByName (browser, "Echo");
    BrowserFixture::type (browser.nameEditor, "Echo Two");
    BrowserFixture::press (*browser.saveButton);
    ASSERT_TRUE (fixture.root.getChildFile ("User/Echo Two.qelvesk").existsAsFile());
    EXPECT_TRUE (BrowserFixture::answer (browser.messageDialog.get(), "OK"));

    clickStar (browser, "My Plain");
    EXPECT_TRUE (showsNotSaved (browser));
    EXPECT_FALSE (isMarked (browser, "My Plain")) << "the click was not stored";
    EXPECT_TRUE (isMarked (browser, "Echo Two")) << "the rename is still to be stored";
    EXPECT_EQ (FavoritesFile::readLines (favourites), juce::StringArray ("User  Echo"));
}
