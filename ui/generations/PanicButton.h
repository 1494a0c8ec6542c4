#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The right panel's "Stop\nAll" button: a heartbeat trace, red while pressed, left of a
    two-line label, centred together. Message thread only.
*/
class PanicButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Where the trace starts (x0 of the icon): max(2, (w − (0.6 h + 3 + widest line)) / 2). */
    float getIconStartX() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanicButton)
};
