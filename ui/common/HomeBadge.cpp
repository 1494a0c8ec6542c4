/*
 * Shows a yes/no state that it polls through isLit. The timer stores the answer in lit, and paint
 * reads only that stored value, so the callback is never run from painting and a change appears at
 * the next tick.
 */
#include "ui/common/HomeBadge.h"

#include "ui/common/Painters.h"
#include "ui/common/Palette.h"

HomeBadge::HomeBadge()
{
    setTooltip ("Master Panel.\nThis is the Master (left panel). When the '+ Master' toggle in the top-right of the "
                "right panel is on, this icon lights up and the Master track plays together with the selected "
                "generation. Turn '+ Master' off to hear the generation alone.");
    startTimer (timerIntervalMs);
}

HomeBadge::~HomeBadge()
{
    stopTimer();
}

void HomeBadge::timerCallback()
{
    const auto nowLit = isLit ? isLit() : false;

    if (nowLit != lit)
    {
        lit = nowLit;
        repaint();
    }
}

void HomeBadge::paint (juce::Graphics& g)
{
    drawHomeIcon (g, getLocalBounds().toFloat(), lit ? Palette::accent() : juce::Colour (0x40e8e8e8), 1.4f);
}
