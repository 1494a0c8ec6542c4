#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The chord-fit tab's drop zone of one input: a dashed outline with "Drop MIDI file" while
    nothing is loaded, else a filled box with what is loaded (a file name or "Recording") and a
    "×" at its right end that clears the input. The tab highlights it while a MIDI file is dragged
    over it (the tab itself is the drop target). Message thread only.
*/
class ClickableDropZone : public juce::Component,
                          public juce::TooltipClient
{
public:
    ClickableDropZone() = default;

    /** Called when the user clicks the "×" of a loaded zone. */
    std::function<void()> onClear;

    /** Written by the tab while a MIDI file is dragged over this zone; the tab repaints. */
    bool dragHighlight = false;

    void setText (const juce::String& newText);
    void clearText();
    const juce::String& getText() const noexcept { return text; }

    /** Width of the strip at the right end where a press clears a loaded zone. */
    static constexpr int clearStripWidth = 24;

    /** Where the text and the "×" are drawn, in the zone's coordinates. */
    juce::Rectangle<int> getTextArea() const noexcept;
    juce::Rectangle<int> getClearArea() const noexcept;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** What is loaded, whole, when the zone shortens it; else nothing. */
    juce::String getTooltip() override;

private:
    juce::String text;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickableDropZone)
};
