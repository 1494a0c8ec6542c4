/*
 * Draws an acid figure at random from those not yet used, and works out how far a cycled motif
 * carries the pitch.
 */
#include "theory/PatternLibraries.h"

const MotifPatternEntry& pickAcidPatternExcluding (SeededRandom& random, const juce::StringArray& excludedNames)
{
    const auto& library = getAcidPatternLibrary();
    jassert (! library.empty());

    // Holds indices into the library rather than copies, so the returned reference stays valid
    // after this list is gone.
    std::vector<size_t> allowed;
    allowed.reserve (library.size());

    for (size_t i = 0; i < library.size(); ++i)
        if (! excludedNames.contains (library[i].name, false))
            allowed.push_back (i);

    // Everything excluded: repeating a figure beats producing none.
    if (allowed.empty())
        return library[(size_t) random.nextInt (0, (int) library.size() - 1)];

    return library[allowed[(size_t) random.nextInt (0, (int) allowed.size() - 1)]];
}

int motifDrift (const MotifPatternEntry& motif, int noteCount)
{
    if (noteCount <= 1 || motif.steps == nullptr || motif.count <= 0)
        return 0;

    const int stepsTaken = noteCount - 1;
    int sumOfAllSteps = 0;
    int sumOfRemainder = 0;

    for (int i = 0; i < motif.count; ++i)
    {
        sumOfAllSteps += motif.steps[i];
        if (i < stepsTaken % motif.count)
            sumOfRemainder += motif.steps[i];
    }

    // Steps 2, -1, 3 over 6 notes: 5 steps are taken, one full cycle (4) plus the first two steps
    // (1), so 5.
    return (stepsTaken / motif.count) * sumOfAllSteps + sumOfRemainder;
}
