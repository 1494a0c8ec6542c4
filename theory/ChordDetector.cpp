/*
 * Detects chords by proposing possible change points, scoring them and building segments between
 * those that survive. Two independent passes over the sorted notes supply the ticks, which are
 * merged, scored one by one against a shared note index, and thinned out before neighbouring
 * segments with the same chord are joined. The MIDI file entry point only gathers notes from the
 * tracks and passes them to the same detection.
 */
#include "theory/ChordDetector.h"

#include "core/PluginLogger.h"
#include "theory/ChordArticulation.h"
#include "theory/ChordBoundaryScoring.h"
#include "theory/ChordSegmentAssembly.h"
#include "theory/ChordSegmentationPasses.h"

#include <algorithm>
#include <cmath>

namespace
{
    void logResult (const std::vector<ChordSegment>& segments, const ArticulationStats& stats)
    {
        auto& logger = PluginLogger::getInstance();
        // Leaves before the line is put together, so the text costs nothing when debug logging is
        // off.
        if (! logger.isDebugEnabled())
            return;

        auto line = "[ChordDetector] " + juce::String ((int) segments.size()) + " segments"
                    + (stats.staccato ? " (staccato, D/G=" : " (sustained, D/G=")
                    + formatTwoDecimals (stats.durationGapRatio) + "):";
        for (const auto& segment : segments)
            line << formatChordSegment (segment);
        logger.debug (line);
    }

    void logUnsupportedTimeFormat (int ppq)
    {
        PluginLogger::getInstance().info ("[ChordDetector] Unsupported time format " + juce::String (ppq)
                                          + " (no ticks per quarter note): no chords detected");
    }
}

std::vector<ChordSegment> detectChordSegments (const std::vector<MidiNote>& notes, int ppq, int totalLengthTicks)
{
    // A single note makes no chord; this also guarantees that sorted.front() below exists.
    if (notes.size() < 2)
        return {};

    // Every beat-relative step divides by ppq.
    if (ppq <= 0)
    {
        logUnsupportedTimeFormat (ppq);
        return {};
    }

    const auto sorted = copyNotesForChordDetection (notes);

    // Without a usable length the phrase ends where its last note ends. Notes are sorted by start,
    // so the latest end can belong to any of them and all are looked at.
    if (totalLengthTicks < 1)
    {
        totalLengthTicks = sorted.front().endTick;
        for (const auto& n : sorted)
            totalLengthTicks = std::max (totalLengthTicks, n.endTick);
    }

    const auto passA = collectBoundaryCandidates (groupOnsetsIntoSegments (sorted, ppq));
    const auto passB = collectBoundaryCandidates (clusterChromaSegments (sorted, ppq));
    const auto candidateTicks = mergeBoundaryCandidates (passA, passB, ppq);
    const auto stats = analyzeArticulation (sorted, ppq);

    // Built once and shared by all candidates; building it inside the loop would repeat the work
    // for each tick.
    const DetectorNoteIndex index (stats.notes);
    auto sortedA = passA;
    auto sortedB = passB;
    // computeBoundaryFeatures does a binary search in these lists and needs them ascending.
    std::sort (sortedA.begin(), sortedA.end());
    std::sort (sortedB.begin(), sortedB.end());

    std::vector<BoundaryCandidate> candidates;
    candidates.reserve (candidateTicks.size());
    for (int tick : candidateTicks)
    {
        BoundaryCandidate candidate;
        candidate.tick = tick;
        candidate.features = computeBoundaryFeatures (tick, index, stats.medianOnsetPolyphony, sortedA, sortedB, ppq);
        const auto score = boundaryScore (candidate.features, stats);
        candidate.logit = score.logit;
        candidate.probability = score.probability;
        candidates.push_back (candidate);
    }

    const auto kept = selectBoundaries (std::move (candidates), ppq);
    auto segments = mergeSameChordSegments (buildSegmentsFromBoundaries (kept, stats, totalLengthTicks), stats, ppq);

    // The outer segments are stretched to cover the whole length, so silence before the first note
    // and after the last belongs to the nearest chord.
    if (! segments.empty())
    {
        segments.front().startTick = 0;
        segments.back().endTick = totalLengthTicks;
    }

    logResult (segments, stats);
    return segments;
}

std::vector<ChordSegment> detectChordsInMidiFile (const juce::MidiFile& file)
{
    const int ppq = file.getTimeFormat();
    // JUCE reports SMPTE time formats as negative numbers. They are refused before the loop, where
    // ppq also serves as a note length.
    if (ppq <= 0)
    {
        logUnsupportedTimeFormat (ppq);
        return {};
    }

    std::vector<MidiNote> notes;
    int totalLengthTicks = 0;

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        // A copy, because matching the pairs modifies the sequence and the file is const.
        juce::MidiMessageSequence track (*file.getTrack (t));
        // Links each note-on to its note-off. Without this the noteOffObject pointers read below
        // could not be relied on.
        track.updateMatchedPairs();

        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto* event = track.getEventPointer (i);
            const auto& message = event->message;
            if (! message.isNoteOn())
                continue;

            MidiNote note;
            // The low four bits of the status byte hold the channel counted from 0, so 9 here is
            // MIDI channel 10, the General MIDI drum channel.
            note.channel = message.getRawData()[0] & 0x0f;
            if (note.channel == 9)
                continue;   // drums carry no harmony

            note.pitch = message.getNoteNumber();
            note.startTick = truncateMidiTimeToTick (message.getTimeStamp());
            // Both ends are converted to ticks before subtracting, so start plus duration lands
            // exactly on the converted note-off. A note that is never released gets the length of
            // one quarter note.
            note.durationTicks = event->noteOffObject != nullptr
                                     ? truncateMidiTimeToTick (event->noteOffObject->message.getTimeStamp()) - note.startTick
                                     : ppq;
            note.velocity = message.getVelocity();
            // Drum notes were skipped above, so they do not lengthen the phrase.
            totalLengthTicks = std::max (totalLengthTicks, note.startTick + note.durationTicks);
            notes.push_back (note);
        }
    }

    if (notes.empty())
        return {};

    return detectChordSegments (notes, ppq, totalLengthTicks);
}
