#include "generator/GenerationManager.h"

#include <juce_events/juce_events.h>

void GenerationManager::addGeneration (const Generation& generation)
{
    JUCE_ASSERT_MESSAGE_THREAD
    generations.add (generation);
    count.store (generations.size());
}

void GenerationManager::addGenerations (const juce::Array<Generation>& newGenerations)
{
    JUCE_ASSERT_MESSAGE_THREAD
    generations.addArray (newGenerations);
    count.store (generations.size());
}
