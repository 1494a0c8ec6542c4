#pragma once

#include "generator/Generation.h"

#include <atomic>

/** The generation history of one generator instance, oldest first.

    Only the part the algorithm run pipeline needs is here so far: the list, a way to add to it and
    a count that any thread can read. The history's full behaviour (cap, favourites, deletion with
    undo, selection) comes later.

    Adding happens on the message thread; getNumGenerations may be called from any thread (the run
    workers number their generations with it).
*/
class GenerationManager
{
public:
    GenerationManager() = default;

    /** Message thread. */
    void addGeneration (const Generation& generation);
    void addGenerations (const juce::Array<Generation>& newGenerations);

    /** Message thread. */
    const juce::Array<Generation>& getGenerations() const noexcept { return generations; }

    /** Any thread: one consistent value, no lock. */
    int getNumGenerations() const noexcept { return count.load(); }

private:
    juce::Array<Generation> generations;
    std::atomic<int> count { 0 };

    JUCE_DECLARE_NON_COPYABLE (GenerationManager)
};
