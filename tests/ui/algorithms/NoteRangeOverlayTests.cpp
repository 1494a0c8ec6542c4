/*
 * Drives the note range overlay with synthetic mouse events and direct onClick calls, then checks
 * its notes, its preset index and the values handed to its done callback. OverlayProbe shows the
 * overlay over a 600 by 500 parent and paints it before any input, because painting records the
 * areas that a drag has to hit. The last test opens the overlay from an algorithm panel and
 * follows a preset choice into the button text and the stored JSON.
 */
#include "tests/ui/algorithms/AlgorithmPanelFixture.h"
#include "tests/ui/input/GuiTestSupport.h"
#include "ui/algorithms/NoteRangeOverlay.h"
#include "ui/generations/CommonWidgets.h"

#include <gtest/gtest.h>

namespace
{
    struct OverlayProbe
    {
        explicit OverlayProbe (std::vector<NoteRangePreset> presets = { { "Bass", 36, 59 }, { "Mid", 48, 71 }, { "High", 60, 83 } })
            : overlay (
                48, 72, 1, nullptr, [this] (int l, int h, int p) { done.push_back ({ l, h, p }); }, presets)
        {
            parent.setSize (600, 500);
            overlay.showOver (&parent);
            guitest::paint (overlay);   // records the bar and the handles
        }

        // Maps a note to a point on the bar, with note 12 at the bottom and 120 at the top. With
        // the panel at y 60 the bar runs from 150 to 380, so note 48 lands at 380 - 36 / 108 *
        // 230, about 303.
        juce::Point<float> handleCentre (int note)
        {
            const auto panel = overlay.panelBounds();
            const auto barTop = panel.getY() + 90, barHeight = 230;
            return { (float) (panel.getX() + 20 + 120), (float) barTop + barHeight - (float) (note - 12) / 108.0f * barHeight };
        }

        void drag (juce::Point<float> from, juce::Point<float> to)
        {
            overlay.mouseDown (guitest::makeMouseEvent (overlay, from));
            overlay.mouseDrag (guitest::makeMouseEvent (overlay, to));
            overlay.mouseUp (guitest::makeMouseEvent (overlay, to));
        }

        juce::Component parent;
        std::vector<std::array<int, 3>> done;
        // Declared last so that it is destroyed first, while its parent and the vector its
        // callback fills still exist.
        NoteRangeOverlay overlay;
    };
}

TEST (NoteRangeOverlay, dragsKeepAnOctaveApartAndClampToTheBar)
{
    OverlayProbe probe;
    probe.drag (probe.handleCentre (48), probe.handleCentre (100));   // low above high
    // The drag aims at 100, but low stops twelve semitones under high: 72 - 12 = 60.
    EXPECT_EQ (probe.overlay.getLowNote(), 60);
    // The presets are 0 to 2, so 3 marks a range that no preset button stands for.
    EXPECT_EQ (probe.overlay.getPresetIndex(), 3);
    EXPECT_FALSE (probe.overlay.getPresetButton (1)->getToggleState());

    guitest::paint (probe.overlay);
    // Note 200 maps to y of about -20, above the bar, so high stops at the bar's top note.
    probe.drag (probe.handleCentre (72), probe.handleCentre (200));   // high beyond the top
    EXPECT_EQ (probe.overlay.getHighNote(), 120);

    probe.overlay.getDoneButton().onClick();
    ASSERT_EQ (probe.done.size(), 1u);
    EXPECT_EQ (probe.done[0], (std::array<int, 3> { 60, 120, 3 }));
    EXPECT_EQ (probe.overlay.getParentComponent(), nullptr);
}

TEST (NoteRangeOverlay, closeDiscardsAndAClickOutsideApplies)
{
    {
        OverlayProbe probe;
        probe.overlay.getCloseButton().onClick();
        EXPECT_TRUE (probe.done.empty());
        EXPECT_EQ (probe.overlay.getParentComponent(), nullptr);
    }
    {
        OverlayProbe probe;
        probe.overlay.getPresetButton (2)->onClick();
        // The panel starts at (160, 60), so this press lands outside it and applies the range
        // without a release.
        probe.overlay.mouseDown (guitest::makeMouseEvent (probe.overlay, { 2.0f, 2.0f }));
        ASSERT_EQ (probe.done.size(), 1u);
        EXPECT_EQ (probe.done[0], (std::array<int, 3> { 60, 83, 2 }));
    }
}

TEST (NoteRangeOverlay, layoutCentresThePanelAndSplitsThePresetRow)
{
    OverlayProbe probe;
    // (600 - 80 - 280) / 2 + 40 = 160; (500 - 80 - 380) / 2 + 40 = 60.
    EXPECT_EQ (probe.overlay.panelBounds(), juce::Rectangle<int> (160, 60, 280, 380));
    EXPECT_EQ (probe.overlay.getPresetButton (0)->getWidth(), 76);
    EXPECT_EQ (midiNoteName (0), "C-2");
    EXPECT_EQ (midiNoteName (127), "G8");
}

using AlgorithmPanelNoteRange = AlgorithmPanelFixture;

TEST_F (AlgorithmPanelNoteRange, choosingHighStoresTheRangeAndRelabelsTheButton)
{
    juce::Component window;
    window.setSize (800, 700);
    auto& p = makePanel();
    window.addAndMakeVisible (p);

    p.noteRangeButton.onClick();
    ASSERT_NE (p.noteRangeOverlay, nullptr);
    EXPECT_EQ (p.noteRangeOverlay->getParentComponent(), &window);
    p.noteRangeOverlay->getPresetButton (2)->onClick();
    p.noteRangeOverlay->getDoneButton().onClick();

    EXPECT_EQ (p.noteRangeButton.getButtonText(), "C3 - B4");
    const auto stored = readConfigJson()["algorithms"]["chord2melody"];
    EXPECT_EQ ((int) stored["lowNote"], 60);
    EXPECT_EQ ((int) stored["highNote"], 83);
    EXPECT_EQ ((int) stored["noteRangePreset"], 2);
    // The window does not own the panel, so it lets go of it before leaving scope.
    window.removeAllChildren();
}
