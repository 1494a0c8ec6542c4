#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The dark toolbar button of the generation views: an icon left of a one- or two-line label
    ("Play\nSelected"), with an optional pulsing orange outline that draws attention to it (the
    right panel pulses its play button while a selection plays). The row buttons and the right
    panel's toolbar use it; the delete and export buttons derive from it.

    The icon is decoded from embedded image data through the process-wide image cache, keyed by
    the data's address, so buttons with the same artwork share one image. The pulse timer (33 ms)
    runs only while pulsing. Message thread only.
*/
class IconTextButton : public juce::TextButton,
                       public juce::Timer
{
public:
    /** iconData may be null or undecodable: the button then shows its label alone (still placed
        right of where the icon would be). */
    IconTextButton (const juce::String& text, const void* iconData, int iconDataSize);
    ~IconTextButton() override;

    /** Starts (33 ms timer) or stops the pulse; stopping resets it so the next pulse starts dim.
        Nothing when the state does not change. Repaints. */
    void setPulsing (bool shouldPulse);
    bool isPulsing() const noexcept { return pulsing; }

    /** Replaces the icon with the image decoded from other embedded data, and repaints. */
    void setIconImageData (const void* data, int size);

    const juce::Image& getIcon() const noexcept { return icon; }
    float getPulsePhase() const noexcept { return pulsePhase; }
    float getPulseDirection() const noexcept { return pulseDirection; }

    /** The alpha of the pulse ring now: pulsePhase × 0.55 + 0.35, within 0..1. */
    float getPulseAlpha() const noexcept;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void timerCallback() override;

protected:
    juce::Image icon;

private:
    bool pulsing = false;
    float pulsePhase = 0.0f;
    float pulseDirection = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconTextButton)
};

/** Where drawIconAndText puts the icon and the label inside a bounds of that size. */
struct IconTextLayout
{
    juce::Rectangle<float> iconArea;   // s × s, s = 0.6 × height; empty when the label takes its place
    juce::Rectangle<int> textArea;
    float textWidth = 0.0f;   // the widest line
};

/** The layout of an icon and a label drawn centred together: icon side s = 0.6 × height, the
    widest line of the label measured in a plain 12 font, block start x0 = max((width − (s + 3 +
    widest)) / 2, 2), the label right of a 3 px gap. A label that does not fit beside the icon
    (s + 3 + widest > width − 4) gives the icon up and is centred alone (x0 = max((width −
    widest) / 2, 2)). Only the bounds' size counts. Message thread (measures text). */
IconTextLayout layoutIconAndText (juce::Rectangle<float> bounds, const juce::String& text);

/** Draws the icon (centred in its square, only ever scaled down; nothing when invalid or when the label takes its place) and the
    label (0xffe8e8e8, centred-left, at most two lines) as one block; the bounds are taken as
    starting at the origin. Shared by the icon text button and the right panel's delete button. */
void drawIconAndText (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::Image& icon, const juce::String& text);
