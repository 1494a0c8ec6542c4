#pragma once

#include "ui/input/StandInPage.h"

class PianoRoll;

/** The "Pro" page until the algorithm panel exists: it paints what will be there (algorithm
    cards, parameter rows, variation count, Generate) and takes the calls the editor and the left
    panel already make. Message thread only. */
class AlgorithmPanelStandIn : public StandInPage
{
public:
    AlgorithmPanelStandIn();

    /** The left panel's input roll; not owned. */
    PianoRoll* inputRoll = nullptr;

    /** Regenerating a generation in place comes with the algorithm panel: logged, nothing else. */
    void regenerateInPlace (const juce::String& algorithmId, const juce::String& generationId);

    /** The page is always this high. */
    static constexpr int pageHeight = 402;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlgorithmPanelStandIn)
};
