/*
 * Turns MIDI notes into the detector's own sorted records and measures from them how a phrase is
 * played. The copy comes first, and its output feeds the analysis, which derives the typical
 * number of notes sounding at an onset and the ratio of note length to onset spacing.
 */
#include "theory/ChordArticulation.h"

#include "theory/DetectorNoteIndex.h"

#include <algorithm>

std::vector<DetectorNote> copyNotesForChordDetection (const std::vector<MidiNote>& notes)
{
    std::vector<DetectorNote> result;
    result.reserve (notes.size());

    for (const auto& note : notes)
    {
        DetectorNote copy;
        copy.pitch = note.pitch;
        // A hand-built note may carry a negative pitch; its class still has to index twelve bins.
        copy.pitchClass = ((note.pitch % 12) + 12) % 12;
        copy.startTick = note.startTick;
        copy.endTick = note.startTick + note.durationTicks;
        copy.velocity = note.velocity;
        result.push_back (copy);
    }

    std::stable_sort (result.begin(), result.end(),
                      [] (const DetectorNote& a, const DetectorNote& b) { return a.startTick < b.startTick; });
    return result;
}

ArticulationStats analyzeArticulation (const std::vector<DetectorNote>& notes, int ppq)
{
    ArticulationStats stats;
    stats.notes = notes;

    const DetectorNoteIndex index (notes);
    std::vector<int> soundingAtOnset;
    soundingAtOnset.reserve (notes.size());
    // Each note contributes one entry, so a three-note chord weighs three times as much as a
    // single note.
    for (const auto& n : notes)
        soundingAtOnset.push_back (index.countSoundingAt (n.startTick));

    std::sort (soundingAtOnset.begin(), soundingAtOnset.end());
    // With an even count this takes the upper middle value: 1, 2, 3, 4 gives 3.
    stats.medianOnsetPolyphony = soundingAtOnset.empty() ? 3 : soundingAtOnset[soundingAtOnset.size() / 2];

    float durationSum = 0.0f;
    for (const auto& n : notes)
        durationSum += (float) (n.endTick - n.startTick);
    const float meanDuration = notes.empty() ? 0.0f : durationSum / (float) notes.size();

    std::vector<int> onsets;
    onsets.reserve (notes.size());
    for (const auto& n : notes)
        onsets.push_back (n.startTick);
    std::sort (onsets.begin(), onsets.end());
    // Chord notes that start together must count as one onset, or their zero gaps would shrink the
    // mean.
    onsets.erase (std::unique (onsets.begin(), onsets.end()), onsets.end());

    float meanGap = (float) ppq;
    if (onsets.size() >= 2)
    {
        float gapSum = 0.0f;
        for (size_t i = 1; i < onsets.size(); ++i)
            gapSum += (float) (onsets[i] - onsets[i - 1]);
        meanGap = gapSum / (float) (onsets.size() - 1);
    }

    // Notes of 240 ticks starting every 480 give 0.5, which is staccato. The guard avoids dividing
    // by zero when ppq is 0 and there are fewer than two onsets.
    stats.durationGapRatio = meanGap > 0.0f ? meanDuration / meanGap : 1.0f;
    stats.staccato = stats.durationGapRatio < 0.7f;
    return stats;
}
