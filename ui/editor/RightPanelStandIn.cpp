/*
 * Paints a placeholder panel: a heading, the current number of generations and a note on what is
 * unavailable. A timer compares the manager's count with the one last drawn and asks for a repaint
 * when they differ; paint then stores the count it draws, which ends the requests until the next
 * change.
 */
#include "ui/editor/RightPanelStandIn.h"

RightPanelStandIn::RightPanelStandIn (GenerationManager& manager, MelvantaAudioProcessor&)
    : generationManager (manager)
{
    // The count is the one live thing this stand-in shows; polled like the real views' timers.
    startTimer (250);
}

RightPanelStandIn::~RightPanelStandIn()
{
    // Ends the callbacks before the members they read are destroyed.
    stopTimer();
}

void RightPanelStandIn::timerCallback()
{
    if (generationManager.getNumGenerations() != shownCount)
        repaint();
}

void RightPanelStandIn::paint (juce::Graphics& g)
{
    // Read once into the member, so the number, its plural and the timer's next comparison agree.
    shownCount = generationManager.getNumGenerations();

    g.fillAll (juce::Colour (0xff232323));
    g.setColour (juce::Colour (0xff3a3a3a));
    g.drawRect (getLocalBounds(), 1);

    auto area = getLocalBounds().reduced (16);
    g.setColour (juce::Colour (0xffe0e0e0));
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText ("Generations", area.removeFromTop (24), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xffff8c00));
    g.setFont (juce::Font (13.0f));
    g.drawText (juce::String (shownCount) + (shownCount == 1 ? " generation" : " generations"),
                area.removeFromTop (20), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xff8a8a8a));
    g.setFont (juce::Font (12.0f));
    g.drawFittedText ("The generations table with playback, export, delete and selection,\n"
                      "and the Receiver, DAW-Sync, Live Mode and play-both toggles.\n"
                      "Not available yet.",
                      area.removeFromTop (60), juce::Justification::topLeft, 4, 1.0f);
}
