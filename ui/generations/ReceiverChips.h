#pragma once

#include "registry/SharedRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>
#include <vector>

/** One routing chip: where a generation can be sent. Also the chips of a table group header. */
struct ReceiverChipEntry
{
    juce::String key;                // trimmed receiver uuid; empty for Master
    juce::String label;              // receiver name as registered; "Master (track)" on a row
    int number = 0;                  // 0 for Master, else registry slot + 1
    juce::Rectangle<float> bounds;   // in the owner's coordinates
};

/** The one- or two-character text of a chip: "MA" for Master, the slot number for an empty or
    "Receiver", "Receiver ?", "Receiver ??" name (any case), else the name's first two letters. */
juce::String receiverChipLabel (const juce::String& label, int number);

/** True for an empty name, "Disconnected" or "Receiver " followed by digits (case-sensitive):
    the names group titles replace with the slot number. */
bool isGenericReceiverName (const juce::String& name);

/** The receiver's trimmed name, or its slot + 1 when the name is generic. */
juce::String receiverDisplayLabel (const ReceiverInfo& receiver);

/** The small block of routing chips of a generation row in receiver mode: Master and one chip
    per registered receiver, three to a row. A click on another chip selects it and calls
    onChange with its key. Chips are laid out when painted and when the targets change.
    Message thread only.
*/
class ReceiverChips : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    ReceiverChips() = default;

    std::function<void (const juce::String& key)> onChange;

    /** Master first, then one chip per receiver in list order; repaints. */
    void setTargets (const juce::Array<ReceiverInfo>& receivers);

    /** The chip drawn as selected (empty = Master); repaints when it changed. */
    void setSelectedTarget (const juce::String& key);
    const juce::String& getSelectedTarget() const noexcept { return selectedKey; }

    /** The receiver uuids any generation targets; repaints when they changed. */
    void setUsedTargets (const std::set<juce::String>& targets);

    /** 0 without entries, else min(entries, 3) × 22 + 6. */
    int getPreferredWidth() const noexcept;

    const std::vector<ReceiverChipEntry>& getEntries() const noexcept { return entries; }

    /** Places the chips for the current height: 20 × 20, 2 px apart, three per row. */
    void layoutChips();

    /** The index of the chip containing the point, or -1. */
    int hitTestChip (juce::Point<float> position) const;

    /** The tooltip a chip shows. */
    static juce::String tooltipFor (const ReceiverChipEntry& entry);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void updateTooltip (juce::Point<float> position);

    std::vector<ReceiverChipEntry> entries;
    juce::String selectedKey;
    std::set<juce::String> usedTargets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReceiverChips)
};
