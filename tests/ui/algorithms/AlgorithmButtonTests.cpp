/*
 * Tests an algorithm card by calling its mouse handlers directly and by painting it into an image,
 * without a window. A probe records the card's callbacks, so a test sees what a press did: select,
 * deselect or ask for editing.
 */
#include "tests/ui/input/GuiTestSupport.h"
#include "ui/algorithms/AlgorithmButton.h"

#include <gtest/gtest.h>

namespace
{
    // The callbacks capture this, so a probe has to stay where it was built; each test makes its
    // own on the stack.
    struct CardProbe
    {
        CardProbe()
        {
            card.setSize (65, 65);
            card.onSelectionChanged = [this] (bool selected) { changes.push_back (selected); };
            card.onEditClicked = [this] { ++edits; };
        }

        void pressAt (juce::Point<float> position) { card.mouseDown (guitest::makeMouseEvent (card, position)); }

        AlgorithmButton card { "acidbass", "Acid", "Acid Pattern Generator", "desc.", "A", juce::Colour (0xffec4899) };
        std::vector<bool> changes;
        int edits = 0;
    };

    // Works out to x = 50, y = 15 and holds only for the 65 pixel wide card that the probe sets
    // up.
    const juce::Point<float> badgeCentre { 65.0f - 26.0f + 11.0f, 15.0f };
}

TEST (AlgorithmButton, setSelectedCallsOnlyOnChange)
{
    // A new card is already unselected, so of the three calls only the first setSelected (true) is
    // a change.
    CardProbe probe;
    probe.card.setSelected (false);
    probe.card.setSelected (true);
    probe.card.setSelected (true);
    EXPECT_EQ (probe.changes, std::vector<bool> { true });
}

TEST (AlgorithmButton, badgePressEditsSelectedOrHoveredCardsAndTogglesOtherwise)
{
    {
        CardProbe probe;   // not selected, not hovered: the badge is not there
        probe.pressAt (badgeCentre);
        EXPECT_EQ (probe.edits, 0);
        EXPECT_TRUE (probe.card.isSelected());
    }
    {
        CardProbe probe;
        probe.card.setSelected (true);
        // Drops the entry made by selecting the card, so that the list shows only what the press
        // did.
        probe.changes.clear();
        probe.pressAt (badgeCentre);
        EXPECT_EQ (probe.edits, 1);
        EXPECT_TRUE (probe.card.isSelected());
        EXPECT_TRUE (probe.changes.empty());
    }
    {
        CardProbe probe;
        probe.card.mouseEnter (guitest::makeMouseEvent (probe.card, badgeCentre));
        probe.pressAt (badgeCentre);
        EXPECT_EQ (probe.edits, 1);
        EXPECT_FALSE (probe.card.isSelected());
    }
    {
        CardProbe probe;
        // With the badge switched off the press counts as one on the card itself, and the selected
        // card is deselected.
        probe.card.editBadgeEnabled = false;
        probe.card.setSelected (true);
        probe.pressAt (badgeCentre);
        EXPECT_EQ (probe.edits, 0);
        EXPECT_FALSE (probe.card.isSelected());
    }
}

TEST (AlgorithmButton, paintShowsSelectionOutlineAndBadge)
{
    CardProbe probe;
    const auto unselected = guitest::paint (probe.card);
    // The middle of the top edge, where the outline appears. Unselected it is a dark grey with all
    // channels at 42, far below the red of 180 required once selected.
    EXPECT_EQ (unselected.getPixelAt (32, 1).getARGB(), 0xff2a2a2au);

    probe.card.setSelected (true);
    const auto selected = guitest::paint (probe.card);
    const auto edge = selected.getPixelAt (32, 1);
    EXPECT_GT (edge.getRed(), 180);
    EXPECT_LT (edge.getBlue(), 60);
    // The pencil is white in the middle of the badge.
    const auto badge = selected.getPixelAt ((int) badgeCentre.x, (int) badgeCentre.y);
    EXPECT_GT (badge.getBrightness(), 0.8f);
}
