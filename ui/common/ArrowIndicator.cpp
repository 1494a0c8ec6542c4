/*
 * Draws a fixed 16 pixel arrow around the component's centre, whatever the component's size.
 */
#include "ui/common/ArrowIndicator.h"

#include "ui/common/Palette.h"

ArrowIndicator::ArrowIndicator()
{
    setTooltip ("First record notes (upper part), then configure generation (lower part) and click 'Generate' "
                "to create variations (in right panel)");
}

void ArrowIndicator::paint (juce::Graphics& g)
{
    const auto cx = getWidth() / 2;
    const auto cy = getHeight() / 2;

    g.setColour (juce::Colour (Palette::argb::grey));
    g.fillRect (cx - 1, cy - 8, 2, 8);

    // The base of the head lies on the centre line, where the shaft ends, and its tip is 8 pixels
    // lower.
    juce::Path head;
    head.addTriangle ((float) (cx - 6), (float) cy, (float) (cx + 6), (float) cy, (float) cx, (float) (cy + 8));
    g.fillPath (head);
}
