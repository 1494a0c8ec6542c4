/*
 * Supplies the title and text of the page and answers a request to regenerate in place with a log
 * line that names both ids.
 */
#include "ui/input/AlgorithmPanelStandIn.h"

#include "core/PluginLogger.h"

AlgorithmPanelStandIn::AlgorithmPanelStandIn()
    : StandInPage ("Pro", "Choose algorithms, set and vary their parameters,\n"
                          "and generate or regenerate variations.\nNot available yet.")
{
}

void AlgorithmPanelStandIn::regenerateInPlace (const juce::String& algorithmId, const juce::String& generationId)
{
    PluginLogger::getInstance().info ("Regenerate in-place not available yet: " + algorithmId + " " + generationId);
}
