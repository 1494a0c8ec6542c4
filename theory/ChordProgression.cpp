/*
 * Sorts a copy of the onsets, walks them once to count clusters and those that hold several notes,
 * and answers by the share of the latter; an empty list or exactly half answers no.
 */
#include "theory/ChordProgression.h"

#include <algorithm>

bool isChordProgression (const std::vector<MidiNote>& notes, int ppq)
{
    if (ppq <= 0)
        return false;

    std::vector<int> onsets;
    onsets.reserve (notes.size());
    for (const auto& note : notes)
        onsets.push_back (note.startTick);
    std::sort (onsets.begin(), onsets.end());

    const juce::int64 window = ppq / 8;
    // Far enough back that an onset at 0 opens a cluster: at 480 ticks the window is 60 and the
    // anchor -120. The empty cluster before it is not counted.
    juce::int64 anchor = -2 * window;
    int clusterSize = 0;
    int clusters = 0;
    int chordClusters = 0;

    for (int start : onsets)
    {
        // Measured from the cluster's first onset, so dense runs cannot chain into one cluster.
        if ((juce::int64) start - anchor > window)
        {
            if (clusterSize >= 1)
            {
                ++clusters;
                if (clusterSize >= 2)
                    ++chordClusters;
            }
            anchor = start;
            clusterSize = 1;
        }
        else
        {
            ++clusterSize;
        }
    }

    if (clusterSize >= 1)
    {
        ++clusters;
        if (clusterSize >= 3)
            ++chordClusters;
    }

    const float ratio = clusters > 0 ? (float) chordClusters / (float) clusters : 0.0f;
    return ratio > 0.5f;
}
