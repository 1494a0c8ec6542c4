/*
 * Places the panel's widgets for the current size. resized() first settles how tall the toolbar
 * block is, then fills it from the top with one or two rows of toggles and one or two rows of
 * buttons, and gives the remaining height to the host hint and the table. Sizes are clamped to
 * what is left, so a small panel yields zero-sized components instead of negative ones. It must
 * run again when the hint's visibility or the test controls setting changes, as both alter the
 * arrangement.
 */
#include "ui/generations/RightPanel.h"

#include "core/SettingsManager.h"

namespace
{
    constexpr int margin = 8;
    constexpr int rowHeight = 32;
    constexpr int gap = 4;
    constexpr int testButtonWidth = 50;
    constexpr int testButtonCost = testButtonWidth + 8;
    constexpr int oneToggleRowMinWidth = 680;
    constexpr int oneButtonRowMinWidth = 520;
    constexpr int favouritesWidth = 32;
    constexpr int toggleWidth = 36, toggleHeight = 18;
    constexpr int labelHeight = 28;
    constexpr int playBothLabelWidth = 50;
    constexpr int homeIconSide = 18;
    constexpr int hintHeight = 30;

    /** Lays components out left to right in a row, each at most what is left of it. */
    struct RowCursor
    {
        int x, y, height, right;

        // The cursor moves on by the width really given plus the gap. Once the row is full, x lies
        // past right, and the inner jmax turns the negative remainder into 0.
        void place (juce::Component& c, int width)
        {
            const auto w = juce::jlimit (0, juce::jmax (0, right - x), width);
            c.setBounds (x, y, w, height);
            x += w + gap;
        }

        void placeRest (juce::Component& c) { place (c, right - x); }
    };

    // The width is cut at the slot's right edge and the height at the slot's own. In a slot 32
    // high, a toggle 18 high starts 7 below the top.
    juce::Rectangle<int> centredIn (juce::Rectangle<int> slot, int x, int width, int height)
    {
        const auto w = juce::jlimit (0, juce::jmax (0, slot.getRight() - x), width);
        const auto h = juce::jmin (height, slot.getHeight());
        return { x, slot.getY() + (slot.getHeight() - h) / 2, w, h };
    }
}

void RightPanel::layOutToggleSlot (ReceiverToggle& toggle, juce::Label& label, juce::Rectangle<int> slot)
{
    const auto t = centredIn (slot, slot.getX(), toggleWidth, toggleHeight);
    toggle.setBounds (t);
    const auto labelX = t.getRight() + 1;
    label.setBounds (centredIn (slot, labelX, slot.getRight() - labelX, labelHeight));
}

// Needs 36 + 1 + 50 + 1 + 18 = 106 pixels for toggle, label and icon. The single toggle row starts
// at a width of 680, which gives slots of at least 113, so the icon fits there.
void RightPanel::layOutPlayBothSlot (juce::Rectangle<int> slot)
{
    const auto t = centredIn (slot, slot.getX(), toggleWidth, toggleHeight);
    playBothToggle.setBounds (t);
    const auto l = centredIn (slot, t.getRight() + 1, playBothLabelWidth, labelHeight);
    playBothLabel.setBounds (l);
    playBothIcon.setBounds (centredIn (slot, l.getRight() + 1, homeIconSide, homeIconSide));
}

void RightPanel::resized()
{
    const auto aw = juce::jmax (getWidth() - 2 * margin, 0);
    const auto ah = juce::jmax (getHeight() - 2 * margin, 0);
    const auto showTest = SettingsManager::getInstance().getShowTestControls();
    const auto tw = showTest ? aw - testButtonCost : aw;

    // Rows are 32 high with gaps of 4, and 2 pixels are spare: two rows make 70, three make 106,
    // and a second button row adds 36. Toggles wrap by the width without the test button and
    // buttons by the full width, since the test button shares only the first row.
    const auto th = juce::jmin (ah, (tw >= oneToggleRowMinWidth ? 70 : 106) + (aw < oneButtonRowMinWidth ? 36 : 0));
    const auto blockBottom = margin + th;
    // The height a row may still use. In a panel 60 high with one toggle row, the block ends at 52
    // and the buttons start at 44, so they are 8 high.
    auto restBelow = [blockBottom] (int y) { return juce::jmax (0, blockBottom - y); };

    // First row, with the test button at its right end.
    const auto r1 = juce::jmin (th, rowHeight);
    auto c = aw;
    if (showTest)
    {
        const auto testW = juce::jmin (aw, testButtonWidth);
        testButton.setBounds (margin + aw - testW, margin, testW, r1);
        testButton.setVisible (true);
        c = juce::jmax (0, aw - testW - 8);
    }
    else
    {
        testButton.setVisible (false);
    }

    // Takes x by reference and advances it, so consecutive calls give adjacent slots.
    auto slotAt = [] (int& x, int y, int width, int height, int right) {
        const auto w = juce::jlimit (0, juce::jmax (0, right - x), width);
        juce::Rectangle<int> slot (x, y, w, height);
        x += w;
        return slot;
    };

    auto lastRowBottom = margin + r1;
    const auto right = margin + c;
    if (tw >= oneToggleRowMinWidth)
    {
        int x = margin;
        // Whole division can leave up to 5 pixels unused at the right: 784 gives slots of 130 with
        // 4 left over.
        const auto w = c / 6;
        layOutToggleSlot (receiverToggle, receiverLabel, slotAt (x, margin, w, r1, right));
        layOutToggleSlot (dawSyncToggle, dawSyncLabel, slotAt (x, margin, w, r1, right));
        layOutToggleSlot (liveModeToggle, liveModeLabel, slotAt (x, margin, w, r1, right));
        layOutPlayBothSlot (slotAt (x, margin, w, r1, right));
        layOutToggleSlot (groupBySourceToggle, groupBySourceLabel, slotAt (x, margin, w, r1, right));
        layOutToggleSlot (groupByReceiverToggle, groupByReceiverLabel, slotAt (x, margin, w, r1, right));
    }
    else
    {
        const auto w = c / 3;
        int x = margin;
        layOutToggleSlot (receiverToggle, receiverLabel, slotAt (x, margin, w, r1, right));
        layOutToggleSlot (dawSyncToggle, dawSyncLabel, slotAt (x, margin, w, r1, right));
        layOutToggleSlot (liveModeToggle, liveModeLabel, slotAt (x, margin, w, r1, right));

        const auto y2 = margin + r1 + gap;
        const auto r2 = juce::jmin (restBelow (y2), rowHeight);
        x = margin;
        layOutPlayBothSlot (slotAt (x, y2, w, r2, right));
        layOutToggleSlot (groupBySourceToggle, groupBySourceLabel, slotAt (x, y2, w, r2, right));
        layOutToggleSlot (groupByReceiverToggle, groupByReceiverLabel, slotAt (x, y2, w, r2, right));
        lastRowBottom = y2 + r2;
    }

    // Buttons.
    const auto buttonsRight = margin + aw;
    const auto yA = lastRowBottom + gap;
    RowCursor rowA { margin, yA, juce::jmin (restBelow (yA), rowHeight), buttonsRight };
    if (aw >= oneButtonRowMinWidth)
    {
        // 60 is the favourites button (32) plus seven gaps of 4; the other seven buttons share the
        // rest. With aw at 784, w is 103 and the export button takes the last 106, rounding
        // included.
        const auto w = juce::jmax ((aw - 60) / 7, 50);
        rowA.place (playSelectedButton, w);
        rowA.place (stopAllButton, w);
        rowA.place (favouritesButton, favouritesWidth);
        rowA.place (selectAllButton, w);
        rowA.place (deselectAllButton, w);
        rowA.place (deleteAllButton, w);
        rowA.place (deleteSelectedButton, w);
        rowA.placeRest (exportButton);
    }
    else
    {
        // 48 is the favourites button plus four gaps. On a panel narrower than that w can be
        // negative, which place() turns into 0.
        const auto w = (aw - 48) / 4;
        rowA.place (playSelectedButton, w);
        rowA.place (stopAllButton, w);
        rowA.place (favouritesButton, favouritesWidth);
        rowA.place (selectAllButton, w);
        rowA.placeRest (deselectAllButton);

        const auto yB = yA + rowA.height + gap;
        RowCursor rowB { margin, yB, juce::jmin (restBelow (yB), rowHeight), buttonsRight };
        const auto w2 = (aw - 8) / 3;
        rowB.place (deleteAllButton, w2);
        rowB.place (deleteSelectedButton, w2);
        rowB.placeRest (exportButton);
    }

    // Below the toolbar block: the host hint, then the table.
    const auto areaBottom = margin + ah;
    auto y = blockBottom + gap;
    // A hidden hint takes no height, so the table then starts right below the toolbar block.
    if (logicHintLabel.isVisible())
    {
        const auto h = juce::jmin (juce::jmax (0, areaBottom - y), hintHeight);
        logicHintLabel.setBounds (margin, y, aw, h);
        y += h + gap;
    }
    generationsTable.setBounds (margin, y, aw, juce::jmax (0, areaBottom - y));
}
