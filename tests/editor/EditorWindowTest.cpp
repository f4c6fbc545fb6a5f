/*
 * Tests how the editor window takes its size from the stored "scale" setting and keeps that
 * setting in step with what it shows. Opening clamps the stored value and writes it back. Resizing
 * scales the panel by width / 912 and stores the new scale. Reopening and the reset button return
 * to an exact size. Each test works through the fixture's openEditor, closeEditor, panel and
 * storedScale helpers.
 */
#include "editor/EditorFixture.h"

namespace
{
    struct OpeningRow
    {
        const char* stored; // nullptr: no "scale" key
        int width, height;
        float storedAfterOpening;
    };

    // The absent row must stay first: each later row sets the key and nothing removes it. Below
    // 0.1, and for "abc", the window opens at 0.1, 91 x 56 (912 x 0.1 = 91.2). "10" is held at 6,
    // and "nan" falls back to 1.
    const OpeningRow openingRows[] = {
        { nullptr, 912, 560, 1.0f },
        { "1.25", 1140, 700, 1.25f },
        { "10", 5472, 3360, 6.0f },
        { "0.05", 91, 56, 0.1f },
        { "abc", 91, 56, 0.1f },
        { "nan", 912, 560, 1.0f },
    };
}

class EditorWindow : public EditorFixture
{
};

TEST_F (EditorWindow, OpensAtTheStoredScaleWithinItsLimitsAndStoresWhatItShows)
{
    for (const auto& row : openingRows)
    {
        SCOPED_TRACE (row.stored == nullptr ? "absent" : row.stored);
        // The editor is closed before the property is written, so the next open reads the new
        // value.
        closeEditor();
        if (row.stored != nullptr)
            processor->properties->setProperty ("scale", row.stored);

        openEditor();
        EXPECT_EQ (editor->getWidth(), row.width);
        EXPECT_EQ (editor->getHeight(), row.height);
        EXPECT_EQ (storedScale(), row.storedAfterOpening);
        // The panel keeps the design bounds and is scaled only through its transform.
        EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (0, 0, 912, 560));

        // The transform follows the pixel width, not the stored scale: 91 / 912 is about 0.0998
        // while 0.1 is stored.
        const auto scale = (float) row.width / 912.0f;
        EXPECT_EQ (panel().getTransform(), juce::AffineTransform::scale (scale, scale));
    }
}

// Another instance (or deliverable) stored its scale after this instance read the settings file:
// the editor opens at what the file holds now, and its first layout does not undo it.
TEST_F (EditorWindow, OpensAtTheScaleAnotherInstanceStoredLast)
{
    QelProperties otherInstance ("QEL-Vesk-X", "qelvesk", nullptr, 0);
    otherInstance.setScale (2.0f);

    openEditor();
    EXPECT_EQ (editor->getWidth(), 1824);
    EXPECT_EQ (editor->getHeight(), 1120);

    // A fresh reader sees what the file holds now, not the opening editor's copy.
    QelProperties afterwards ("QEL-Vesk-X", "qelvesk", nullptr, 0);
    EXPECT_EQ (afterwards.getScale(), 2.0f) << "the opening editor wrote its stale scale back";
}

TEST_F (EditorWindow, IsResizableWithinFixedLimitsAndAspectRatio)
{
    openEditor();
    EXPECT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 182);
    EXPECT_EQ (constrainer->getMinimumHeight(), 112);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2000);
    EXPECT_EQ (constrainer->getMaximumHeight(), 2000);
    // The ratio is computed in float and then widened, so it must match the constrainer's value
    // exactly.
    EXPECT_EQ (constrainer->getFixedAspectRatio(), (double) (912.0f / 560.0f));

    // The limits hold from the first resize on.
    juce::Rectangle<int> bounds (0, 0, 4000, 4000);
    // Only the bottom and right edges stretch, as when a host resizes from the corner; 4000 x 4000
    // must come back within the 2000 maximum.
    constrainer->checkBounds (bounds, editor->getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true),
                              false, false, true, true);
    EXPECT_LE (bounds.getWidth(), 2000);
    EXPECT_LE (bounds.getHeight(), 2000);
}

TEST_F (EditorWindow, WidthSetsTheScaleOfThePanelAndTheStoredScale)
{
    struct Row
    {
        int width;
        float scale;
        float stored;
    };
    // Calling setSize directly skips the constrainer, so a width of 50 still scales the panel by
    // 50 / 912, while the stored scale stops at 0.1.
    const Row rows[] = { { 1824, 2.0f, 2.0f }, { 456, 0.5f, 0.5f }, { 912, 1.0f, 1.0f }, { 50, 50.0f / 912.0f, 0.1f } };

    openEditor();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.width);
        // The height follows the aspect ratio, e.g. 1824 x 560 / 912 = 1120.
        editor->setSize (row.width, juce::roundToInt (row.width * 560.0 / 912.0));
        EXPECT_EQ (panel().getTransform(), juce::AffineTransform::scale (row.scale, row.scale));
        EXPECT_EQ (storedScale(), row.stored);
    }
}

TEST_F (EditorWindow, AZeroWidthIsIgnored)
{
    openEditor();
    editor->setSize (1824, 1120);
    editor->setSize (0, 0);
    EXPECT_EQ (storedScale(), 2.0f);
    EXPECT_EQ (panel().getTransform(), juce::AffineTransform::scale (2.0f, 2.0f));
}

// The stored scale is single precision: truncating 912 x scale back to pixels lost one pixel for
// most widths, so the window shrank every time it was opened again.
TEST_F (EditorWindow, EveryWidthSurvivesStoringItsScale)
{
    // This covers every width between the constrainer's limits. ASSERT stops at the first width
    // that does not round-trip.
    for (int width = 182; width <= 2000; ++width)
    {
        processor->properties->setScale ((float) width / 912.0f);
        const auto size = QelVeskAudioProcessorEditor::windowSizeForScale (processor->properties->getScale());
        ASSERT_EQ (size.getWidth(), width);
    }
}

TEST_F (EditorWindow, ReopensAtTheSizeItWasClosedAt)
{
    for (const int width : { 1000, 1234, 777, 1999 })
    {
        SCOPED_TRACE (width);
        openEditor();
        // For 777 the height is round(477.1) = 477; opening twice more checks that the width does
        // not drift.
        editor->setSize (width, juce::roundToInt (width * 560.0 / 912.0));
        openEditor();
        EXPECT_EQ (editor->getWidth(), width);
        openEditor();
        EXPECT_EQ (editor->getWidth(), width);
    }
}

TEST_F (EditorWindow, TheInvisibleResetButtonReturnsToTheDesignSize)
{
    openEditor();
    editor->setSize (1824, 1120);
    auto& reset = *panel().defaultScaleButton;
    EXPECT_EQ (reset.getAlpha(), 0.0f);
    EXPECT_EQ (reset.getName(), "defaultScaleButton");

    reset.triggerClick();
    // The resize after the click lands on the message thread, so it is polled for rather than read
    // at once.
    EXPECT_TRUE (waitForMessageThread ([this] { return editor->getWidth() == 912; }));
    EXPECT_EQ (editor->getHeight(), 560);
    EXPECT_EQ (storedScale(), 1.0f);
    EXPECT_TRUE (panel().getTransform().isIdentity());
}

TEST_F (EditorWindow, ProcessorOffersTheEditor)
{
    EXPECT_TRUE (processor->hasEditor());
    openEditor();
    EXPECT_EQ (processor->getActiveEditor(), editor.get());
    // The editor's look and feel is installed as the default and also reaches the panel.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), editor->lookAndFeel.get());
    EXPECT_EQ (&panel().getLookAndFeel(), editor->lookAndFeel.get());
    closeEditor();
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
}
