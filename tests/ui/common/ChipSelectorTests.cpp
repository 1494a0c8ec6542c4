// Chip selectors: selection, layout, look and mouse behaviour.

#include "tests/ui/common/GuiTestSupport.h"
#include "ui/common/ChipSelector.h"

#include <gtest/gtest.h>

using guitest::colourNear;

namespace
{
    // Exercises ChipSelector without a window. Each test builds a selector, gives it bounds where
    // layout or pixels matter, and checks its getters, the bounds of its chips or an image made by
    // guitest::paint. Presses are handed straight to a chip's own mouse handlers, and ChangeLog
    // records what reaches onChange. The shared list has four texts, so its valid indexes run from
    // 0 to 3.
    const juce::StringArray counts { "1", "2", "3", "4" };

    struct ChangeLog
    {
        std::vector<std::pair<int, juce::String>> calls;

        void attach (ChipSelector& selector)
        {
            // The callback captures this log by pointer, so the log must stay alive and in place
            // for as long as the selector can fire.
            selector.onChange = [this] (int index, juce::String text) { calls.emplace_back (index, text); };
        }
    };
}

TEST (ChipSelector, constructor_selectsTheInitialIndexWithoutFiringOnChange)
{
    ChipSelector selector (counts, 2, 30);

    EXPECT_EQ (selector.getNumChips(), 4);
    EXPECT_EQ (selector.getSelectedIndex(), 2);
    EXPECT_EQ (selector.getSelectedText(), "3");
    for (int i = 0; i < 4; ++i)
    {
        // Checks both sides at once: chip 2 must be lit and the other three must not be.
        EXPECT_EQ (selector.getChip (i)->isSelected(), i == 2);
        EXPECT_TRUE (selector.getChip (i)->isVisible());
        EXPECT_EQ (selector.getChip (i)->getParentComponent(), &selector);
    }
}

TEST (ChipSelector, constructor_outOfRangeInitialIndexHighlightsNothingYetSelectsTheFirstText)
{
    // The values sit just below the range 0 to 3, just above it, and far beyond it.
    for (const int initial : { -1, 4, 99 })
    {
        ChipSelector selector (counts, initial, 30);
        // Index 0 here is a fallback, so getSelectedIndex alone cannot tell "first chip chosen"
        // from "no chip lit".
        EXPECT_EQ (selector.getSelectedIndex(), 0) << initial;
        EXPECT_EQ (selector.getSelectedText(), "1") << initial;

        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE (selector.getChip (i)->isSelected()) << initial;
    }
}

TEST (ChipSelector, mouseDown_selectsOnPressAndRepeatsOnChangeForTheSelectedChip)
{
    ChipSelector selector (counts, 0, 30);
    selector.setBounds (0, 0, 200, 24);
    ChangeLog log;
    log.attach (selector);

    auto* third = selector.getChip (2);
    third->mouseDown (guitest::mouseAt (*third, 5, 5));
    EXPECT_EQ (selector.getSelectedIndex(), 2) << "a chip fires on mouse-down";
    EXPECT_TRUE (third->isSelected());
    EXPECT_FALSE (selector.getChip (0)->isSelected());

    // The chip is already selected by now, so the next press changes no selection and tests only
    // whether the callback repeats.
    third->mouseUp (guitest::mouseAt (*third, 5, 5));
    third->mouseDown (guitest::mouseAt (*third, 5, 5));

    const std::vector<std::pair<int, juce::String>> expected { { 2, "3" }, { 2, "3" } };
    EXPECT_EQ (log.calls, expected) << "the release fires nothing; the second press fires again";
}

TEST (ChipSelector, setSelectedIndex_ignoresOutOfRangeIndexes)
{
    ChipSelector selector (counts, 1, 30);
    ChangeLog log;
    log.attach (selector);

    // -1 and 4 are the nearest invalid indexes on either side of 0 to 3.
    selector.setSelectedIndex (-1);
    selector.setSelectedIndex (4);
    selector.setChipTooltip (7, "ignored");
    // The last valid index shows that the tooltip setter does work, so the ignored call above is
    // down to its range.
    selector.setChipTooltip (3, "Four variations");

    EXPECT_TRUE (log.calls.empty());
    EXPECT_EQ (selector.getSelectedIndex(), 1);
    EXPECT_EQ (selector.getChip (3)->getTooltip(), "Four variations");
}

TEST (ChipSelector, resized_placesChipsInRowsAndColumnsWithTwoPixelGaps)
{
    const juce::StringArray six { "a", "b", "c", "d", "e", "f" };

    const struct
    {
        const char* name;
        // Zero columns means one row. Zero chipHeight means a derived height: the selector's own
        // height in a single row (24 if that is zero too), or the chip width when columns are set,
        // which makes the chips square.
        int columns, chipHeight, selectorHeight, chipWidth;
        // The fifth chip shows the wrapping. With three columns, index 4 falls in row 1, column 1:
        // x = 1 * (50 + 2) = 52 and y = 1 * (24 + 2) = 26.
        juce::Rectangle<int> chip4;
    } cases[] = {
        { "one row, own height", 0, 0, 30, 40, { 4 * 42, 0, 40, 30 } },
        { "one row, zero height", 0, 0, 0, 40, { 4 * 42, 0, 40, 24 } },
        { "one row, set height", 0, 15, 30, 40, { 4 * 42, 0, 40, 15 } },
        { "three columns of 24", 3, 24, 0, 50, { 1 * 52, 26, 50, 24 } },
        { "two columns, square chips", 2, 0, 0, 20, { 0, 2 * 22, 20, 20 } },
        { "four columns of 15", 4, 15, 99, 30, { 0, 17, 30, 15 } },
    };

    for (const auto& c : cases)
    {
        ChipSelector selector (six, 0, c.chipWidth);
        selector.columns = c.columns;
        selector.chipHeight = c.chipHeight;
        selector.setBounds (0, 0, 300, c.selectorHeight);
        // Lays out again from the fields set above; setBounds calls resized by itself only when
        // the size changes.
        selector.resized();

        EXPECT_EQ (selector.getChip (0)->getBounds().getTopLeft(), juce::Point<int> (0, 0)) << c.name;
        EXPECT_EQ (selector.getChip (4)->getBounds(), c.chip4) << c.name;
    }
}

TEST (ChipSelector, paint_selectedChipIsAccentFilledWithWhiteText)
{
    ChipSelector selector (counts, 1, 30);
    selector.setBounds (0, 0, 200, 24);

    const auto image = guitest::paint (selector);
    // Chip 1 at x 32..61: fill inset by 1, corner 4.
    EXPECT_TRUE (colourNear (image, 34, 4, 0xffff8c00));
    // Chip 1 starts at x = 1 * (30 + 2) = 32. The image starts out transparent, so a zero pixel
    // means that nothing was drawn in this column.
    EXPECT_EQ (guitest::argbAt (image, 32, 12), 0u) << "1-pixel inset";
    // Chip 0, unselected: dark fill with a lighter rim at 1.5.
    EXPECT_TRUE (colourNear (image, 6, 4, 0xff2a2a2a));
    // The rim is thin and blends with its surroundings, hence the wider tolerance.
    EXPECT_TRUE (colourNear (image, 1, 12, 0xff3a3a3a, 24));

    // The area spans x 34 to 59, inside chip 1. Measured against the accent fill, the farthest
    // colour is the text.
    const auto selectedText = guitest::strongestInk (image, { 34, 3, 26, 18 }, juce::Colour (0xffff8c00));
    EXPECT_TRUE (guitest::isNear (selectedText, juce::Colours::white, 24));
    const auto otherText = guitest::strongestInk (image, { 3, 3, 26, 18 }, juce::Colour (0xff2a2a2a));
    EXPECT_TRUE (guitest::isNear (otherText, juce::Colour (0xffe8e8e8), 24));
}

TEST (ChipSelector, setAccentColour_givesTheSelectorItsOwnSelectionColour)
{
    ChipSelector selector (counts, 0, 30);
    selector.setBounds (0, 0, 200, 24);
    selector.setAccentColour (juce::Colour (0xff3080ff));

    // Chip 0 is the selected one, so this pixel lies in its accent fill.
    EXPECT_TRUE (colourNear (guitest::paint (selector), 4, 4, 0xff3080ff));
    // An unselected chip carries the new colour too, ready for when it is chosen.
    EXPECT_EQ (selector.getChip (3)->getAccentColour().getARGB(), 0xff3080ffu);
}

TEST (ChipSelector, chipFont_shortTextsAreLargerUnlessASizeIsSet)
{
    // Declared before the selector so that it is destroyed after it and outlives every paint.
    guitest::ScopedMelvantaDefault melvanta;
    const juce::StringArray texts { "12", "123", juce::String::fromUTF8 ("\xe2\x99\xaf\xe2\x99\xad"), "Auto" };
    // The index -1 leaves all chips unlit, so both texts measured below stand on the same dark
    // ground.
    ChipSelector selector (texts, -1, 60);

    EXPECT_EQ (selector.getChip (0)->getEffectiveFontSize(), 14.0f);
    EXPECT_EQ (selector.getChip (1)->getEffectiveFontSize(), 11.0f);
    EXPECT_EQ (selector.getChip (2)->getEffectiveFontSize(), 14.0f) << "two code points of three bytes each";
    EXPECT_EQ (selector.getChip (3)->getEffectiveFontSize(), 11.0f);

    // The painted text follows: "12" stands taller than "123".
    selector.setBounds (0, 0, 300, 30);
    auto image = guitest::paint (selector);
    const auto ground = juce::Colour (0xff2a2a2a);
    // Tolerance 60 skips the rim, which differs from the ground by only 16 per channel, and faint
    // glyph edges. Chip 1 starts at 62, so its area begins at 65, as chip 0's begins at 3.
    const auto twoHigh = guitest::inkBounds (image, { 3, 4, 54, 22 }, ground, 60).getHeight();
    const auto threeHigh = guitest::inkBounds (image, { 65, 4, 54, 22 }, ground, 60).getHeight();
    EXPECT_GT (twoHigh, threeHigh);

    // A set size overrides the length rule for short and long texts alike.
    selector.setFontSize (9.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (selector.getChip (i)->getEffectiveFontSize(), 9.0f);
}

TEST (ChipSelector, makeChipSelector_resetChipSelectorReplacesTheOwnedSelector)
{
    auto owned = makeChipSelector (counts, 3, 20);
    // A SafePointer turns null when its component is deleted, so it can be asked about the old
    // selector after the swap.
    juce::Component::SafePointer<ChipSelector> first (owned.get());
    EXPECT_EQ (owned->getSelectedText(), "4");

    resetChipSelector (owned, makeChipSelector ({ "x", "y" }, 0, 20));
    EXPECT_EQ (first.getComponent(), nullptr) << "the old selector is destroyed";
    EXPECT_EQ (owned->getNumChips(), 2);
}
