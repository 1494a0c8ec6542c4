/*
 * Turns an analysis's scale name into a reference to table intervals, major as fallback.
 */
#include "algorithms/MelodyVariationYAnalysis.h"

#include "theory/MusicTables.h"

const std::vector<int>& getScaleIntervals (const MelodyInputAnalysis& analysis)
{
    if (const auto* intervals = scaleIntervalTable.find (analysis.scaleName))
        return *intervals;
    return majorScaleIntervals;
}
