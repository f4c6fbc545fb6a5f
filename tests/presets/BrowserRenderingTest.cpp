#include "BrowserFixture.h"

#include "engine/documents/PresetFileConstants.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

namespace browser_rendering
{
    // The editor makes its look-and-feel the framework default while it is open; the browser is
    // drawn under it.
    struct EditorLookAndFeelAsDefault
    {
        EditorLookAndFeelAsDefault() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        ~EditorLookAndFeelAsDefault() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        QelLookAndFeel look;
    };

    // Font height per point of the embedded Roboto faces: sizes are em sizes.
    constexpr float robotoHeightPerPoint = 1.171875f;

    bool near (juce::Colour actual, juce::uint32 expected, int tolerance)
    {
        const juce::Colour e (expected);
        return std::abs ((int) actual.getRed() - (int) e.getRed()) <= tolerance
               && std::abs ((int) actual.getGreen() - (int) e.getGreen()) <= tolerance
               && std::abs ((int) actual.getBlue() - (int) e.getBlue()) <= tolerance;
    }

    juce::String hex (juce::Colour c) { return c.toDisplayString (true); }

    // Rows of the area that hold a pixel close to the colour.
    int inkRows (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 ink, int tolerance)
    {
        int rows = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            bool any = false;
            for (int x = area.getX(); x < area.getRight() && ! any; ++x)
                any = near (image.getPixelAt (x, y), ink, tolerance);
            rows += any ? 1 : 0;
        }
        return rows;
    }

    // The first column of the area that holds a pixel close to the colour, or -1.
    int firstInkColumn (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 ink, int tolerance)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (near (image.getPixelAt (x, y), ink, tolerance))
                    return x;
        return -1;
    }

    FilterComponent* chipFor (QelFilterView& view, const juce::String& value)
    {
        for (auto* chip : view.filterList->chips)
            if (chip->value == value)
                return chip;
        return nullptr;
    }

    juce::Rectangle<int> boundsIn (const juce::Component& component, const juce::Component& ancestor)
    {
        return ancestor.getLocalArea (&component, component.getLocalBounds());
    }
}

TEST (BrowserRendering, ColumnsRowsAndHeaderTakeTheirDesignSizesTimesTheZoom)
{
    using namespace browser_rendering;
    struct Case
    {
        float zoom;
        int listWidth;
        int created[4]; // before the first layout
        int laidOut[4]; // in a list box listWidth wide
        int rowHeight, headerHeight;
    };
    const Case cases[] {
        { 0.75f, 800, { 30, 300, 90, 150 }, { 30, 370, 200, 400 }, 24, 37 },
        { 0.75f, 300, { 30, 300, 90, 150 }, { 30, 195, 112, 225 }, 24, 37 },
        { 1.5f, 1000, { 60, 600, 180, 300 }, { 60, 440, 250, 500 }, 48, 75 },
        // Wide lists meet the maximum widths 0.41 x (70, 1000, 500, 800).
        { 0.41f, 2000, { 16, 164, 49, 82 }, { 16, 410, 205, 328 }, 13, 20 },
    };

    PresetFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.zoom);
        QelPresetListBox list (folder.path(), c.zoom);
        auto& header = list.table.getHeader();
        for (int id = 1; id <= 4; ++id)
            EXPECT_EQ (header.getColumnWidth (id), c.created[id - 1]) << "column " << id;

        list.setSize (c.listWidth, 400);
        for (int id = 1; id <= 4; ++id)
            EXPECT_EQ (header.getColumnWidth (id), c.laidOut[id - 1]) << "column " << id;
        EXPECT_EQ (list.table.getRowHeight(), c.rowHeight);
        EXPECT_EQ (list.table.getHeaderHeight(), c.headerHeight);
        EXPECT_EQ (list.table.getViewport()->getScrollBarThickness(), (int) (20.0f * c.zoom));
    }
}

TEST (BrowserRendering, PaintsRowsStarsHeaderChipsButtonsInfoPanelAndDialogInTheirColours)
{
    using namespace browser_rendering;
    EditorLookAndFeelAsDefault editorLook;
    BrowserFixture fixture;
    fixture.writeUserPreset ("User/A1.qelvesk", { { "author", "Ann" } });
    fixture.writeUserPreset ("User/A2.qelvesk");
    fixture.writeUserPreset ("User/A3.qelvesk");
    auto& browser = fixture.open();
    auto& list = *browser.presetList;
    ASSERT_FLOAT_EQ (browser.scale, 0.75f);

    // Only the three user presets, the first a favourite, the third selected, the name header
    // sorted forwards; the "User" chip selected, the first tag chip not.
    auto* userChip = chipFor (*browser.soundbankFilterView, "User");
    ASSERT_NE (userChip, nullptr);
    userChip->mouseUp (BrowserFixture::mouseAt (*userChip, { 2, 2 }));
    BrowserFixture::pump (50);
    ASSERT_EQ (list.getNumRows(), 3);
    list.table.getHeader().setSortColumnId (2, true);
    BrowserFixture::pump (50);
    BrowserFixture::clickCell (list, 0, 1);
    BrowserFixture::selectByName (browser, "A3");
    ASSERT_TRUE (list.shownPresets[0].isFavorite);

    const auto image = browser.createComponentSnapshot (browser.getLocalBounds(), true, 1.0f);
    const auto listArea = boundsIn (list, browser);
    auto& header = list.table.getHeader();
    const auto headerHeight = 37;
    const auto rowHeight = 24;
    ASSERT_EQ (list.table.getHeaderHeight(), headerHeight);
    ASSERT_EQ (list.table.getRowHeight(), rowHeight);

    const auto column = [&] (int id) { return header.getColumnPosition (header.getIndexOfColumnId (id, true)).translated (listArea.getX(), 0); };
    const auto rowTop = [&] (int row) { return headerHeight + row * rowHeight; };
    // A point of a row's SOUNDBANK cell right of its text (the column reaches beyond the list).
    const auto rowBackground = [&] (int row) { return juce::Point<int> (listArea.getRight() - 5, rowTop (row) + 2); };

    auto* tagChip = browser.tagFilterView->filterList->chips.getFirst();
    ASSERT_NE (tagChip, nullptr);
    const auto userChipArea = boundsIn (*userChip, browser);
    const auto tagChipArea = boundsIn (*tagChip, browser);
    const auto reloadArea = boundsIn (browser.reloadButton, browser);

    struct Probe
    {
        const char* what;
        juce::Point<int> at;
        juce::uint32 colour;
        int tolerance;
    };
    const Probe probes[] {
        { "browser background", { 600, 580 - 40 }, 0xff181818, 0 },
        { "even row", rowBackground (0), 0xff1f1f1f, 0 },
        { "odd row", rowBackground (1), 0xff1a1a1a, 0 },
        { "selected row", rowBackground (2), 0xff3b3f40, 0 },
        // The star sits 5 px in from the cell's left edge, its centre 12 px further.
        { "favourite star", { column (1).getX() + 5 + 12, rowTop (0) + 12 }, 0xff0ba9e3, 0 },
        { "other star at 0.8 over the odd row", { column (1).getX() + 5 + 12, rowTop (1) + 12 }, 0xff4a4a4a, 1 },
        { "header background", { column (3).getX() + 5, headerHeight / 2 }, 0xff181818, 0 },
        { "sort triangle of NAME", { column (2).getRight() - 20 - 9, headerHeight / 2 }, 0xffcccccc, 0 },
        { "selected chip", userChipArea.getTopLeft() + juce::Point<int> (2, 2), 0xffcccccc, 0 },
        { "chip not selected: 0x33aaaaaa over the background", tagChipArea.getTopLeft() + juce::Point<int> (2, 2), 0xff353535, 1 },
        { "text button: 0xaaaaaa 80 % towards 0x121212", reloadArea.getTopLeft() + juce::Point<int> (3, 3), 0xff303030, 1 },
        { "info panel", { 3, 40 }, 0xff202020, 0 },
    };
    for (const auto& p : probes)
        EXPECT_TRUE (near (image.getPixelAt (p.at.x, p.at.y), p.colour, p.tolerance))
            << p.what << " at " << p.at.toString() << ": " << hex (image.getPixelAt (p.at.x, p.at.y)) << ", expected "
            << hex (juce::Colour (p.colour));

    // An info field's own background, 0x66121212, drawn over white.
    {
        auto& field = browser.presetInfo->soundbankEditor;
        juce::Image fieldImage (juce::Image::ARGB, field.getWidth(), field.getHeight(), true);
        {
            juce::Graphics g (fieldImage);
            g.fillAll (juce::Colours::white);
            field.paintEntireComponent (g, false);
        }
        const auto pixel = fieldImage.getPixelAt (field.getWidth() - 3, field.getHeight() - 3);
        EXPECT_TRUE (near (pixel, 0xffa0a0a0, 1)) << "info field: " << hex (pixel);
    }

    // Texts: header titles start 20 px into their column in 0xcccccc; cell texts 20 px into the
    // cell in 0xcccccc; a selected chip's text is 0x121212, an unselected one's 0xcccccc.
    const juce::Rectangle<int> nameHeader (column (2).getX(), 0, 60, headerHeight);
    EXPECT_NEAR (firstInkColumn (image, nameHeader, 0xffcccccc, 24) - column (2).getX(), 21, 1) << "the N's stem";
    const juce::Rectangle<int> nameCell (column (2).getX(), rowTop (0), 60, rowHeight);
    EXPECT_NEAR (firstInkColumn (image, nameCell, 0xffcccccc, 24) - column (2).getX(), 21, 1);
    EXPECT_GT (inkRows (image, userChipArea.reduced (2), 0xff121212, 8), 5);
    EXPECT_GT (inkRows (image, tagChipArea.reduced (2), 0xffcccccc, 24), 5);

    // Chip geometry: 32 x 0.75 high; text width + 40 x 0.75 wide; rows one 1-pixel gap apart.
    EXPECT_EQ (userChip->getHeight(), 24);
    EXPECT_EQ (userChip->getWidth(), (int) ((float) QelLookAndFeelBase::getFont (14.25f, juce::Font::plain, "default").getStringWidth ("User") + 30.0f));
    auto& tagChips = browser.tagFilterView->filterList->chips;
    ASSERT_GE (tagChips.size(), 2);
    if (tagChips[1]->getY() == tagChips[0]->getY())
    {
        EXPECT_EQ (tagChips[1]->getX(), tagChips[0]->getRight() + 1);
    }

    // The delete dialog: 450 x 225 centred; buttons 2.4 x the font height (40) high, each half
    // the box wide less one pixel; a 0x66000000 veil over the browser, the box 0x121212.
    BrowserFixture::press (*browser.deleteButton);
    ASSERT_NE (browser.deleteDialog, nullptr);
    auto& dialog = *browser.deleteDialog;
    EXPECT_EQ (dialog.dialogBounds, juce::Rectangle<int> (275, 187, 450, 225));
    ASSERT_EQ (dialog.buttons.size(), 2);
    EXPECT_EQ (dialog.buttons[0]->getBounds(), juce::Rectangle<int> (275, 372, 224, 40));
    EXPECT_EQ (dialog.buttons[1]->getBounds(), juce::Rectangle<int> (500, 372, 224, 40));
    const auto withDialog = browser.createComponentSnapshot (browser.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (near (withDialog.getPixelAt (600, 540), 0xff0e0e0e, 1)) << hex (withDialog.getPixelAt (600, 540));
    EXPECT_TRUE (near (withDialog.getPixelAt (280, 192), 0xff121212, 0)) << hex (withDialog.getPixelAt (280, 192));
    EXPECT_TRUE (BrowserFixture::answer (browser.deleteDialog.get(), "CANCEL"));
}

TEST (BrowserRendering, EveryBrowserTextHasItsPointSize)
{
    using namespace browser_rendering;
    EditorLookAndFeelAsDefault editorLook;
    for (const auto zoom : { 0.75f, 1.5f })
    {
        SCOPED_TRACE (zoom);
        BrowserFixture fixture;
        fixture.processor->properties->setProperty (browserScaleProperty, juce::String (zoom));
        fixture.writeUserPreset ("User/Echo.qelvesk");
        auto& browser = fixture.open();
        ASSERT_FLOAT_EQ (browser.scale, zoom);
        ASSERT_NE (browser.tagFilterView->filterList->chips.getFirst(), nullptr);

        // 19 points times the zoom, 15 points in popup menus; Roboto Medium everywhere.
        const std::pair<const char*, juce::Font> fonts[] {
            { "browser", browser.font },
            { "list", browser.presetList->font },
            { "search field", browser.searchField->getFont() },
            { "chips", browser.tagFilterView->filterList->chips.getFirst()->font },
            { "info panel labels", browser.presetInfo->authorLabel.getFont() },
            { "info panel fields", browser.presetInfo->descriptionEditor.getFont() },
        };
        for (const auto& [what, font] : fonts)
        {
            EXPECT_FLOAT_EQ (font.getHeight(), 19.0f * zoom * robotoHeightPerPoint) << what;
            EXPECT_EQ (font.getTypefacePtr()->getName() + " " + font.getTypefacePtr()->getStyle(), "Roboto Medium") << what;
        }
        EXPECT_FLOAT_EQ (browser.browserLookAndFeel.getPopupMenuFont().getHeight(), 15.0f * robotoHeightPerPoint);

        // The dialog's buttons are 2.4 times the font's height high: 40 px at zoom 0.75.
        BrowserFixture::selectByName (browser, "Echo");
        BrowserFixture::press (*browser.deleteButton);
        ASSERT_NE (browser.deleteDialog, nullptr);
        EXPECT_EQ (browser.deleteDialog->buttons[0]->getHeight(), zoom == 0.75f ? 40 : 80);

        // Ink: a capital's height in Roboto is 1456 / 2048 em, 20.3 px for the list's text at
        // zoom 1.5 (19 x 1.5 points).
        if (zoom == 1.5f)
        {
            EXPECT_TRUE (BrowserFixture::answer (browser.deleteDialog.get(), "CANCEL"));
            auto& list = *browser.presetList;
            const auto row = BrowserFixture::rowOf (list, "Echo");
            list.table.scrollToEnsureRowIsOnscreen (row);
            auto* rowComponent = list.table.getComponentForRowNumber (row);
            ASSERT_NE (rowComponent, nullptr);
            const auto image = rowComponent->createComponentSnapshot (rowComponent->getLocalBounds(), true, 1.0f);
            const auto& header = list.table.getHeader();
            const auto nameColumn = header.getColumnPosition (header.getIndexOfColumnId (2, true));
            const juce::Rectangle<int> text (nameColumn.getX() + 20, 0, 14, image.getHeight()); // the E's stem
            const auto rows = inkRows (image, text, 0xffcccccc, 73); // half covered or more
            EXPECT_GE (rows, 19);
            EXPECT_LE (rows, 21);
        }
    }
}
