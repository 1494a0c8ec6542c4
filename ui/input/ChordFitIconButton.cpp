/*
 * Keeps one hover flag, repaints when the mouse enters or leaves, and lets paint choose the fill
 * from it.
 */
#include "ui/input/ChordFitIconButton.h"

#include "ui/common/WidgetCallbacks.h"

void ChordFitIconButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void ChordFitIconButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void ChordFitIconButton::mouseDown (const juce::MouseEvent&)
{
    callOnClick (*this);
}

void ChordFitIconButton::paint (juce::Graphics& g)
{
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it sharp. At
    // 26 pixels square the icon gets 17.
    const juce::Rectangle<float> box (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f);
    g.setColour (juce::Colour (hovered ? 0xff353535 : 0xff2a2a2a));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colour (0xff3a3a3a));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    if (icon.isValid())
        g.drawImage (icon, juce::Rectangle<float> (4.0f, 4.0f, (float) getWidth() - 9.0f, (float) getHeight() - 9.0f),
                     juce::RectanglePlacement::centred);
}
