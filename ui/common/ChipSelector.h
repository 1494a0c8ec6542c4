#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A row or grid of selectable text chips, one per option, of which one is selected.

    Chips select on mouse-down. Every selection, a repeated one included, calls onChange; the
    constructor's initial selection does not (onChange is still empty then). The chips keep the
    width given to the constructor and are never stretched; see resized for the grid. The widget
    paints itself in fixed colours, whatever the look-and-feel. Message thread only.
*/
class ChipSelector : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    /** One chip: rounded, accent-filled while selected. Its mouse-down is callOnClick. */
    class ChipButton : public juce::Component,
                       public juce::SettableTooltipClient
    {
    public:
        explicit ChipButton (const juce::String& text);

        std::function<void()> onClick;

        const juce::String& getText() const noexcept { return text; }
        bool isSelected() const noexcept { return selected; }
        void setSelected (bool shouldBeSelected);

        /** 0 selects the automatic size: 14 for texts of at most 2 characters, else 11. */
        void setFontSize (float size);
        /** The height the text is drawn at. */
        float getEffectiveFontSize() const;

        void setAccentColour (juce::Colour colour);
        juce::Colour getAccentColour() const noexcept;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        juce::String text;
        bool selected = false;
        float fontSize = 0.0f;
        juce::uint32 accentArgb = 0xffff8c00;
        bool hasAccent = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChipButton)
    };

    /** Selects initialIndex when it is a valid index; otherwise no chip is highlighted, though the
        selected index is 0. */
    ChipSelector (const juce::StringArray& options, int initialIndex, int chipWidth);

    /** Called with the selected index and its text after every selection. */
    std::function<void (int, juce::String)> onChange;

    /** Columns of the grid; 0 puts all chips in one row. Owners set it before layout. */
    int columns = 0;
    /** Height of a chip; 0: the selector's height (24 when that is 0) in one row, square chips in a grid. */
    int chipHeight = 0;

    /** Out-of-range indexes are ignored; otherwise selects and, unless told not to, calls
        onChange, even for the same index. */
    void setSelectedIndex (int index, juce::NotificationType notification = juce::sendNotification);
    int getSelectedIndex() const noexcept { return selectedIndex; }
    /** The selected chip's text, or empty when the selected index is out of range. */
    juce::String getSelectedText() const;

    /** 0 returns every chip to the automatic size. */
    void setFontSize (float size);
    void setChipTooltip (int index, const juce::String& text);
    /** Gives the selector a colour of its own instead of the orange accent. */
    void setAccentColour (juce::Colour colour);

    int getNumChips() const noexcept { return chips.size(); }
    ChipButton* getChip (int index) const noexcept { return chips[index]; }
    int getChipWidth() const noexcept { return chipWidth; }

    /** Chip i at ((i mod c) * (chipWidth + 2), (i div c) * (h + 2)), chipWidth by h. */
    void resized() override;

private:
    juce::OwnedArray<ChipButton> chips;
    int selectedIndex = 0;
    int chipWidth = 0;
    float fontSize = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChipSelector)
};

/** A selector on the heap, for panels that rebuild theirs. */
std::unique_ptr<ChipSelector> makeChipSelector (const juce::StringArray& options, int initialIndex, int chipWidth);

/** Moves a newly made selector into an owning member, destroying the one it held. */
void resetChipSelector (std::unique_ptr<ChipSelector>& target, std::unique_ptr<ChipSelector> source);
