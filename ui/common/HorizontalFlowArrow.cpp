/*
 * Paints an arrow scaled to the component's width: at 60 x 20 the shaft spans x 2 to 46 and the
 * head 44 to 58, overlapping by 2 pixels so no gap shows.
 */
#include "ui/common/HorizontalFlowArrow.h"

#include "ui/common/Palette.h"

void HorizontalFlowArrow::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto c = getHeight() / 2;

    g.setColour (juce::Colour (Palette::argb::grey));
    g.fillRect (2, c - 1, w - 16, 3);

    juce::Path head;
    head.startNewSubPath ((float) (w - 16), (float) (c - 8));
    head.lineTo ((float) (w - 16), (float) (c + 8));
    head.lineTo ((float) (w - 2), (float) c);
    head.closeSubPath();
    g.fillPath (head);
}
