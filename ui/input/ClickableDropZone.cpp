/*
 * Draws one input's drop zone and handles the mouse on it. The text is the whole state: empty
 * means the dashed prompt, anything else the filled box with the clear mark. A press near the
 * right end just calls onClear, and the owner then empties the zone through clearText(). The
 * drawing, the tooltip and the press test share the same geometry, so they have to change
 * together.
 */
#include "ui/input/ClickableDropZone.h"

namespace
{
    constexpr juce::uint32 accent = 0xffff8c00, idleOutline = 0xff3a3a3a, mutedText = 0xffe0e0e0,
                           loadedText = 0xffe8e8e8, loadedFill = 0xff2a2a2a, hoveredFill = 0xff353535;
}

void ClickableDropZone::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void ClickableDropZone::clearText()
{
    text.clear();
    repaint();
}

juce::Rectangle<int> ClickableDropZone::getTextArea() const noexcept
{
    // Room for the "×" and a margin on its left, so a long name never runs under it.
    const auto innerWidth = juce::jmax (0, getWidth() - 2 - 16);
    return { 9, 1, juce::jmax (0, innerWidth - 20), getHeight() - 2 };
}

// For a zone 200 wide and 30 high this gives x 179, y 5, width 16 and height 20, while the text
// area ends at x 171.
juce::Rectangle<int> ClickableDropZone::getClearArea() const noexcept
{
    const auto innerWidth = getWidth() - 2;
    const auto m = juce::jmin (innerWidth, clearStripWidth);
    return { innerWidth + 1 - m + 4, 5, juce::jmax (0, m - 8), juce::jmax (0, getHeight() - 10) };
}

void ClickableDropZone::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void ClickableDropZone::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void ClickableDropZone::mouseDown (const juce::MouseEvent& e)
{
    // The strip spans the full height and is a little wider than the drawn mark: at width 200 it
    // takes presses from x 177 on. The text is left as it is here.
    if (text.isNotEmpty() && e.x > getWidth() - clearStripWidth && onClear)
        onClear();
}

juce::String ClickableDropZone::getTooltip()
{
    // The font size must match the one paint() uses for the text, or the tooltip would appear for
    // names that fit.
    const auto cut = juce::Font (11.0f).getStringWidthFloat (text) > (float) getTextArea().getWidth();
    return cut ? text : juce::String();
}

void ClickableDropZone::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> r (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f);
    constexpr float corner = 4.0f;

    if (dragHighlight)
    {
        g.setColour (juce::Colour (accent).withAlpha (0.2f));
        g.fillRoundedRectangle (r, corner);
    }

    if (text.isEmpty())
    {
        juce::Path outline;
        outline.addRoundedRectangle (r, corner);
        const float dashes[] = { 4.0f, 4.0f };
        juce::Path dashed;
        // The dashes are turned into a path of their own, which is why they are filled below and
        // not stroked.
        juce::PathStrokeType (dragHighlight ? 2.0f : 1.0f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (juce::Colour (hovered || dragHighlight ? accent : idleOutline));
        g.fillPath (dashed);

        g.setColour (juce::Colour (dragHighlight ? accent : mutedText));
        g.setFont (juce::Font (11.0f));
        g.drawText ("Drop MIDI file", r.toNearestInt(), juce::Justification::centred, false);
        return;
    }

    // This opaque fill covers the drag tint drawn above, so a loaded zone shows a drag by its
    // thicker accent outline.
    g.setColour (juce::Colour (hovered && ! dragHighlight ? hoveredFill : loadedFill));
    g.fillRoundedRectangle (r, corner);
    g.setColour (juce::Colour (dragHighlight ? accent : idleOutline));
    g.drawRoundedRectangle (r, corner, dragHighlight ? 2.0f : 1.0f);

    g.setColour (juce::Colour (loadedText));
    g.setFont (juce::Font (11.0f));
    // The last argument allows an ellipsis when the name is too long; getTooltip() then offers the
    // whole of it.
    g.drawText (text, getTextArea(), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (mutedText));
    g.drawText (juce::String (juce::CharPointer_UTF8 ("\xc3\x97")), getClearArea(), juce::Justification::centred, false);
}
