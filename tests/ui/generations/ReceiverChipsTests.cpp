/*
 * Exercises the strip of small routing chips: how labels are derived from receiver names, where
 * the chips sit, and how they answer the mouse and paint. The chip tests set a size, pass receiver
 * descriptions to setTargets, and read the result back through getEntries, the tooltip, the
 * selected key or pixels of a painted image. Mouse positions come from the bounds in the entries,
 * so setTargets has to run before a test can aim at a chip.
 */
#include "tests/ui/generations/GuiTestSupport.h"
#include "ui/generations/ReceiverChips.h"

#include <gtest/gtest.h>

namespace
{
    // Slots count from 0 while the number shown to the user counts from 1, so slot 3 is expected
    // to appear as 4.
    ReceiverInfo receiver (int slot, const juce::String& uuid, const juce::String& name)
    {
        ReceiverInfo info;
        info.slotIndex = slot;
        info.uuid = uuid;
        info.name = name;
        return info;
    }

    // Gives each receiver its own key and name: i = 1 yields slot 1, "uuid-1" and "R1". A count of
    // 0 yields an empty list, which still leaves the Master chip.
    juce::Array<ReceiverInfo> receivers (int count)
    {
        juce::Array<ReceiverInfo> list;
        for (int i = 0; i < count; ++i)
            list.add (receiver (i, "uuid-" + juce::String (i), "R" + juce::String (i)));
        return list;
    }
}

TEST (ReceiverChipLabel, receiverChipLabel_followsTheNamingRules)
{
    struct Case
    {
        const char* name;
        int number;
        const char* label;
    };
    // The label is the first two characters of the trimmed name in capitals. It falls back to the
    // number when the name is blank, is just "receiver" in any case, or has one or two characters
    // after that word. The number passed in wins over digits in the name: "Receiver 12" with
    // number 1 gives "1".
    const Case cases[] {
        { "Master (track)", 0, "MA" },
        { "Receiver 123", 5, "RE" },   // three characters after "Receiver ": not generic for a chip
        { " Lead Synth ", 2, "LE" },
        { "Bass Synth", 1, "BA" },
        { "drums", 1, "DR" },
        { "Pad 2", 3, "PA" },
        { "x", 1, "X" },
        { "808", 2, "80" },
        { "Receiver 4", 4, "4" },
        { "receiver x", 2, "2" },
        { "RECEIVER", 3, "3" },
        { "   ", 5, "5" },
        { "Receiver 12", 1, "1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (receiverChipLabel (c.name, c.number), juce::String (c.label)) << c.name;
}

TEST (ReceiverChipLabel, isGenericReceiverName_groupTitlesUseTheStricterRule)
{
    struct Case
    {
        const char* name;
        bool generic;
        const char* display;
    };
    // Here only digits may follow "Receiver ", however many: "Receiver 123" is generic, while
    // "Receiver 7a" and the bare word, which a chip would replace by a number, keep their text.
    const Case cases[] {
        { "Receiver 123", true, "5" },
        { "receiver x", false, "receiver x" },
        { "Disconnected", true, "5" },
        { "", true, "5" },
        { "Receiver", false, "Receiver" },
        { "  Receiver 7  ", true, "5" },
        { "Receiver 7a", false, "Receiver 7a" },
        { " Lead Synth ", false, "Lead Synth" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isGenericReceiverName (c.name), c.generic) << c.name;
        // Slot 4 is displayed as number 5, hence the "5" in each generic row.
        EXPECT_EQ (receiverDisplayLabel (receiver (4, "u", c.name)), juce::String (c.display)) << c.name;
    }
}

TEST (ReceiverChips, setTargets_MasterFirstThenReceiversWithTrimmedKeysAndSlotNumbers)
{
    ReceiverChips chips;
    chips.setSize (80, 45);
    chips.setTargets ({ receiver (3, " uuid-a ", "Lead") });

    // Stops the test here if an entry is missing, because the lines below index both.
    ASSERT_EQ (chips.getEntries().size(), 2u);
    EXPECT_EQ (chips.getEntries()[0].key, juce::String());
    EXPECT_EQ (chips.getEntries()[0].label, juce::String ("Master (track)"));
    EXPECT_EQ (chips.getEntries()[0].number, 0);
    EXPECT_EQ (chips.getEntries()[1].key, juce::String ("uuid-a"));
    EXPECT_EQ (chips.getEntries()[1].number, 4);
}

TEST (ReceiverChips, layoutChips_oneRowUpToThreeChipsTwoRowsCentredFromFour)
{
    struct Case
    {
        int receiverCount;
        int height;
        float top;
        int preferredWidth;
    };
    // Chips are 20 px with 2 px gaps and 4 px side margins: one chip needs 4 + 20 + 4 = 28, three
    // need 72. Five receivers plus Master fill two rows 42 px high, so the top is (50 - 42) / 2 =
    // 4; a single row gives (45 - 20) / 2 = 12.5.
    const Case cases[] {
        { 0, 45, 12.5f, 28 },
        { 2, 45, 12.5f, 72 },
        { 5, 50, 4.0f, 72 },
    };

    for (const auto& c : cases)
    {
        ReceiverChips chips;
        chips.setSize (80, c.height);
        chips.setTargets (receivers (c.receiverCount));

        EXPECT_EQ (chips.getPreferredWidth(), c.preferredWidth);
        const auto& entries = chips.getEntries();
        EXPECT_FLOAT_EQ (entries[0].bounds.getY(), c.top);

        for (size_t i = 0; i < entries.size(); ++i)
        {
            // Columns and rows repeat every 22 px. Entry 4 of the six is column 1, row 1, so it
            // starts at x = 26, y = 26.
            EXPECT_FLOAT_EQ (entries[i].bounds.getX(), 4.0f + (float) (i % 3) * 22.0f);
            EXPECT_FLOAT_EQ (entries[i].bounds.getY(), c.top + (float) (i / 3) * 22.0f);
            EXPECT_FLOAT_EQ (entries[i].bounds.getWidth(), 20.0f);
        }
    }

    // Without a setTargets call there is no Master chip either, so the width is 0 and not 28.
    ReceiverChips empty;
    EXPECT_EQ (empty.getPreferredWidth(), 0);
}

TEST (ReceiverChips, mouseMove_theTooltipNamesTheChipsTarget)
{
    ReceiverChips chips;
    chips.setSize (80, 45);
    chips.setTargets ({ receiver (1, "a", " Lead Synth "), receiver (3, "b", "Receiver 4"), receiver (4, "c", "Receiver 123") });
    const auto& e = chips.getEntries();

    struct Case
    {
        size_t index;
        const char* tooltip;
    };
    // The tooltip follows the chip's looser naming rule: "Receiver 4" becomes a number, but
    // "Receiver 123" keeps its name although the group titles treat it as generic.
    const Case cases[] {
        { 0, "Route to Master" },
        { 1, "Route to Lead Synth" },
        { 2, "Route to Receiver #4" },
        { 3, "Route to Receiver 123" },
    };

    for (const auto& c : cases)
    {
        chips.mouseMove (guitest::mouseEvent (chips, e[c.index].bounds.getCentre()));
        EXPECT_EQ (chips.getTooltip(), juce::String (c.tooltip));
    }

    // x = 2 is left of the first column at 4, so the tooltip left by the last chip must be
    // cleared.
    chips.mouseMove (guitest::mouseEvent (chips, { 2.0f, 2.0f }));
    EXPECT_TRUE (chips.getTooltip().isEmpty());
}

TEST (ReceiverChips, mouseDown_anotherChipSelectsAndReportsItTheSelectedOneDoesNothing)
{
    ReceiverChips chips;
    chips.setSize (80, 45);
    chips.setTargets (receivers (2));
    juce::StringArray changes;
    chips.onChange = [&] (const juce::String& key) { changes.add (key); };

    const auto& e = chips.getEntries();
    chips.mouseDown (guitest::mouseEvent (chips, e[0].bounds.getCentre()));   // Master is already selected
    EXPECT_TRUE (changes.isEmpty());

    // Entry 2 is the second receiver because Master takes index 0. The repeated press would show
    // up as a second string in changes.
    chips.mouseDown (guitest::mouseEvent (chips, e[2].bounds.getCentre()));
    chips.mouseDown (guitest::mouseEvent (chips, e[2].bounds.getCentre()));
    chips.mouseDown (guitest::mouseEvent (chips, { 70.0f, 2.0f }));   // outside every chip
    EXPECT_EQ (changes, juce::StringArray ("uuid-1"));
    EXPECT_EQ (chips.getSelectedTarget(), juce::String ("uuid-1"));
}

TEST (ReceiverChips, paint_theSelectedChipIsOrangeTheOthersDarkADashBeforeAnyTargets)
{
    ReceiverChips chips;
    chips.setSize (80, 45);

    auto image = guitest::paintToImage (chips);
    // Counts painted pixels in a window around the centre of the 80 x 45 area, which avoids
    // depending on the exact shape of the glyph.
    int inked = 0;   // the "-" in the middle
    for (int y = 15; y < 30; ++y)
        for (int x = 30; x < 50; ++x)
            inked += image.getPixelAt (x, y).isTransparent() ? 0 : 1;
    EXPECT_GT (inked, 0);
    EXPECT_TRUE (image.getPixelAt (5, 5).isTransparent());

    chips.setTargets (receivers (2));
    chips.setSelectedTarget ("uuid-0");
    image = guitest::paintToImage (chips);
    const auto& e = chips.getEntries();

    // Corners of the chips, inside the rounding, away from the content.
    EXPECT_EQ (guitest::argbAt (image, (int) e[1].bounds.getX() + 2, (int) e[1].bounds.getBottom() - 3), 0xffff8c00u);
    // Master spans x 4 to 24 and y 12.5 to 32.5, so the sampled pixel is (6, 29). It is dark here
    // because the selection has moved to "uuid-0".
    EXPECT_EQ (guitest::argbAt (image, (int) e[0].bounds.getX() + 2, (int) e[0].bounds.getBottom() - 3), 0xff2a2a2au);

    // A selected key no chip carries leaves every chip unselected.
    chips.setSelectedTarget ("gone");
    image = guitest::paintToImage (chips);
    for (const auto& entry : e)
        EXPECT_EQ (guitest::argbAt (image, (int) entry.bounds.getX() + 2, (int) entry.bounds.getBottom() - 3), 0xff2a2a2au);
}
